#pragma once

#include <memory>

// A shared library opened when a caller first needs it, for the picture codecs most processes never use:
// linked in, they (and the libraries they pull in) would be mapped and relocated at every start. The name
// is the SONAME the build linked against, never outside input. A library once opened stays for the life of
// the process, since the function pointers taken from it do.
class PlatformSharedLibrary {
public:
    // Opens `soname` now, every symbol bound at once (RTLD_NOW) and none shared with later libraries
    // (RTLD_LOCAL). isOpen() says whether that worked.
    explicit PlatformSharedLibrary(const char* soname);
    PlatformSharedLibrary(const PlatformSharedLibrary&) = delete;
    PlatformSharedLibrary& operator=(const PlatformSharedLibrary&) = delete;

    bool isOpen() const { return m_handle != nullptr; }

    // Points `fn` at the function `name`; false (and `fn` null) when the library is not open or lacks it.
    template <class Fn> bool resolve(const char* name, Fn*& fn) const {
        void* p = symbol(name);
        fn = reinterpret_cast<Fn*>(p);
        return p != nullptr;
    }

    // A table of a library's functions, every one resolved, or null when the library cannot be opened or
    // lacks one of them (the library is then closed again). `Table::resolveAll(library)` resolves them.
    template <class Table> static const Table* load(const char* soname) {
        auto table = std::make_unique<Table>();
        PlatformSharedLibrary library(soname);
        if (!library.isOpen() || !table->resolveAll(library)) {
            library.close();
            return nullptr;
        }
        return table.release();
    }
    // load, once for the life of the process (a function-local static: thread-safe); every later call gives
    // the first answer.
    template <class Table> static const Table* loadOnce(const char* soname) {
        static const Table* const table = load<Table>(soname);
        return table;
    }

private:
    void* symbol(const char* name) const;
    void close();

    void* m_handle;
};

// For a table of a library's functions, listed once as `LIST(F)` with F(name) for each:
// QV_LIBRARY_FUNCTION(name) declares a member of the name and type the library's header gives the function,
// and `return true LIST(QV_LIBRARY_RESOLVE);` in resolveAll resolves them all by name.
#define QV_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
#define QV_LIBRARY_RESOLVE(name) &&library.resolve(#name, name)
// The table `Name` of the functions LIST names, with its resolveAll.
#define QV_LIBRARY_TABLE(Name, LIST)                                                                         \
    struct Name {                                                                                            \
        LIST(QV_LIBRARY_FUNCTION)                                                                            \
        bool resolveAll(const PlatformSharedLibrary& library) { return true LIST(QV_LIBRARY_RESOLVE); }      \
    }
