#pragma once
// Base of every object that can fail: keeps a diagnostic list of what failed
// where. Nothing reads the list to decide anything; callers act on the codes.
#include "DLError.h"
#include "DLErrorRecord.h"

#include <deque>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
using DLSourceLocation = std::source_location;
#else
// clang 14 (the fuzzing compiler) lacks std::source_location with libstdc++ 12; the builtins give the
// same caller position.
struct DLSourceLocation {
    static constexpr DLSourceLocation current(const char* file = __builtin_FILE(),
                                              int line = __builtin_LINE()) noexcept {
        return DLSourceLocation{file, line};
    }
    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr unsigned line() const noexcept { return static_cast<unsigned>(m_line); }
    const char* m_file;
    int m_line;
};
#endif

class DLErrorHolder {
public:
    // Only the newest records are kept, so a long session cannot grow the list.
    static constexpr int kMaxRecords = 256;

    DLErrorHolder() = default;
    DLErrorHolder(const DLErrorHolder&) = default;
    DLErrorHolder& operator=(const DLErrorHolder&) = default;
    virtual ~DLErrorHolder() = default;

    void addError(int code, const DLString& file, int line);
    void addError(int code, const DLString& description, const DLString& file, int line);
    int clearErrors();
    int getErrorCount() const { return static_cast<int>(m_errors.size()); }
    const DLErrorRecord& getError(int i) const { return m_errors[static_cast<size_t>(i)]; }
    int getLastErrorCode() const { return m_errors.empty() ? 0 : m_errors.back().code; }

    // Records the failure at the caller's source position and returns the code.
    int fail(int code, DLSourceLocation loc = DLSourceLocation::current());
    int fail(int code, const DLString& description, DLSourceLocation loc = DLSourceLocation::current());

private:
    std::deque<DLErrorRecord> m_errors;
};
