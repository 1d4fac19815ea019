#include "PlatformSharedLibrary.h"

#include <dlfcn.h>

PlatformSharedLibrary::PlatformSharedLibrary(const char* soname)
    : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

void* PlatformSharedLibrary::symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void PlatformSharedLibrary::close() {
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}
