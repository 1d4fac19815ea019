#pragma once
// Base of every object that can fail: keeps a diagnostic list of what failed
// where. Nothing reads the list to decide anything; callers act on the codes.
#include "DLError.h"
#include "DLErrorRecord.h"

#include <deque>
#include <memory>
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
    DLErrorHolder(const DLErrorHolder& other) : m_errors(copyOf(other)) {}
    DLErrorHolder& operator=(const DLErrorHolder& other) {
        if (this != &other)
            m_errors = copyOf(other);
        return *this;
    }
    virtual ~DLErrorHolder() = default;

    void addError(int code, const DLString& file, int line);
    void addError(int code, const DLString& description, const DLString& file, int line);
    int clearErrors();
    int getErrorCount() const { return m_errors ? static_cast<int>(m_errors->size()) : 0; }
    const DLErrorRecord& getError(int i) const { return (*m_errors)[static_cast<size_t>(i)]; }
    int getLastErrorCode() const { return m_errors && !m_errors->empty() ? m_errors->back().code : 0; }

    // Records the failure at the caller's source position and returns the code.
    int fail(int code, DLSourceLocation loc = DLSourceLocation::current());
    int fail(int code, const DLString& description, DLSourceLocation loc = DLSourceLocation::current());

private:
    using Records = std::deque<DLErrorRecord>;
    static std::unique_ptr<Records> copyOf(const DLErrorHolder& other) {
        return other.m_errors ? std::make_unique<Records>(*other.m_errors) : nullptr;
    }
    // Made at the first failure: most records never fail, and an empty deque
    // still allocates its map and a block.
    std::unique_ptr<Records> m_errors;
};
