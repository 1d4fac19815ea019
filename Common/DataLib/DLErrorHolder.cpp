#include "DLErrorHolder.h"

#include <cstring>

namespace {
DLString baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return DLString(slash ? slash + 1 : path);
}
} // namespace

void DLErrorHolder::addError(int code, const DLString& file, int line) {
    addError(code, DLString(), file, line);
}

void DLErrorHolder::addError(int code, const DLString& description, const DLString& file, int line) {
    if (!m_errors)
        m_errors = std::make_unique<Records>();
    if (static_cast<int>(m_errors->size()) >= kMaxRecords)
        m_errors->pop_front();
    m_errors->push_back(DLErrorRecord{code, description, file, line});
}

int DLErrorHolder::clearErrors() {
    const int n = getErrorCount();
    m_errors.reset();
    return n;
}

int DLErrorHolder::fail(int code, DLSourceLocation loc) {
    addError(code, baseName(loc.file_name()), static_cast<int>(loc.line()));
    return code;
}

int DLErrorHolder::fail(int code, const DLString& description, DLSourceLocation loc) {
    addError(code, description, baseName(loc.file_name()), static_cast<int>(loc.line()));
    return code;
}
