#pragma once
// UTF-8 <-> UTF-16 conversion shared by the whole library.
// Malformed input never crashes or over-reads: it becomes U+FFFD.
#include <string>
#include <string_view>

class DLUtf {
public:
    // Bad, overlong, surrogate-coded or truncated sequences become U+FFFD,
    // one per maximal bad subpart.
    static std::u16string utf8ToUtf16(std::string_view utf8);
    // A lone surrogate becomes U+FFFD.
    static std::string utf16ToUtf8(std::u16string_view utf16);
    static void appendUtf8(std::string& out, char32_t cp);
};
