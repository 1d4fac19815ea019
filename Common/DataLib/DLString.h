#pragma once
// The library's text value: immutable UTF-16, copies share one buffer.
// Every value is terminated at its own end, so getString() of any value
// (substrings included) is a complete text. Several values may lie in one
// buffer, each with its own terminator (DLStringPack): the buffer goes when
// the last value in it goes.
//
// A secret value (passwords, values of items that get locked) has its
// buffer zeroed when the last reference goes. Copies and substrings share the
// mark, and a text built from a secret one (joined, replaced, copied) is
// secret too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DLString;
class DLStringArena;
class DLStringCompact;
class DLStringPack;

// One argument of DLString::format; built implicitly from the supported types.
struct DLFormatArg {
    enum Kind { Int, Text, Char } kind;
    long long number = 0;
    std::u16string_view text;
    DLFormatArg(int v) : kind(Int), number(v) {}
    DLFormatArg(unsigned v) : kind(Int), number(v) {}
    DLFormatArg(long v) : kind(Int), number(v) {}
    DLFormatArg(unsigned long v) : kind(Int), number(static_cast<long long>(v)) {}
    DLFormatArg(long long v) : kind(Int), number(v) {}
    DLFormatArg(char16_t c) : kind(Char), number(c) {}
    DLFormatArg(const char16_t* s) : kind(Text), text(s ? std::u16string_view(s) : std::u16string_view()) {}
    DLFormatArg(std::u16string_view s) : kind(Text), text(s) {}
    DLFormatArg(const DLString& s);
};

class DLString {
public:
    DLString() = default;
    DLString(const DLString& other);
    DLString(DLString&& other) noexcept;
    DLString& operator=(const DLString& other);
    DLString& operator=(DLString&& other) noexcept;
    DLString(const char16_t* text);
    DLString(const char16_t* text, int length);
    explicit DLString(int value);
    DLString(const char* utf8);
    ~DLString() { release(); }

    static DLString fromUtf8(const char* bytes, size_t n);
    static DLString fromUtf8(std::string_view bytes) { return fromUtf8(bytes.data(), bytes.size()); }
    static DLString fromUtf16(std::u16string_view text);
    // Secret values: a new secret buffer, and the UTF-8 decoder whose
    // temporaries are wiped as well.
    static DLString secret(std::u16string_view text);
    static DLString secretFromUtf8(std::string_view bytes);
    // This value when it is secret (or empty), else a secret copy.
    DLString toSecret() const;
    bool isSecret() const { return m_block && m_block->isSecret(); }

    void release();

    int getLength() const { return m_length; }
    const char16_t* getString() const { return data(); }
    bool isNull() const { return m_block == nullptr; }
    bool isEmpty() const { return m_length == 0; }
    std::u16string_view view() const { return {m_block ? data() : u"", static_cast<size_t>(m_length)}; }
    std::string toUtf8() const;
    char16_t operator[](int i) const { return data()[i]; }

    bool equals(const DLString& other) const;
    bool equals(const char16_t* text) const;
    bool equalsNoCase(const DLString& other) const;
    bool equalsNoCase(const char16_t* text) const;
    int compare(const DLString& other) const;
    int compare(const char16_t* text) const;
    int find(const DLString& needle, int start = 0) const;
    int findNoCase(const DLString& needle, int start = 0) const;
    int reverseFind(const DLString& needle, int start) const;
    uint32_t getHash() const;
    int toInt(int base = 10) const;

    DLString mid(int start, int count = -1) const;
    DLString midCopy(int start, int count = -1) const;
    DLString operator+(const DLString& other) const;
    DLString operator+(const char16_t* text) const;
    DLString& operator+=(const DLString& other);
    DLString& operator+=(const char16_t* text);
    DLString replace(const DLString& oldText, const DLString& newText) const;
    static DLString repeat(int count, char16_t ch);
    DLString getFileName() const;
    DLString getFolder() const;

    // printf-style formatting with type checks: a conversion whose argument is
    // missing or of another type is printed literally, so a format text taken
    // from a language file can never read or write outside the arguments.
    // Supports %d %i %u %x %X %c %s %% with flags (- 0 + space #), width and
    // precision; the result holds at most 1023 characters.
    template <class... Args> static DLString format(const DLString& fmt, const Args&... args) {
        const DLFormatArg list[] = {DLFormatArg(args)..., DLFormatArg(0)};
        return formatList(fmt, list, sizeof...(Args));
    }
    static DLString formatList(const DLString& fmt, const DLFormatArg* args, size_t count);
    // Conversion letters of a format text in order ('%' pairs excluded): the
    // signature that a translated format must share with the built-in one.
    static std::u16string formatSignature(const DLString& fmt);

    bool operator==(const DLString& other) const { return equals(other); }
    bool operator!=(const DLString& other) const { return !equals(other); }
    bool operator<(const DLString& other) const { return compare(other) < 0; }

private:
    friend class DLStringArena;
    friend class DLStringCompact;
    friend class DLStringPack;
    // The header is 8 bytes: most texts are short, and every block of them
    // costs its header.
    struct Block {
        static constexpr uint32_t kSecret = 0x80000000u; // zeroed before it is freed
        uint32_t refs;
        uint32_t bits; // length | kSecret
        char16_t chars[1];
        int length() const { return static_cast<int>(bits & ~kSecret); }
        bool isSecret() const { return (bits & kSecret) != 0; }
    };
    static Block* allocate(int length, bool secret = false);
    static void destroy(Block* block);
    void adopt(Block* block, int length, int end);
    void adopt(Block* block, int length) { adopt(block, length, length); }
    // A value ends at its terminator (m_end in the block) and shares a block
    // only as a tail (see mid), so its units start its length before that.
    const char16_t* data() const { return m_block ? m_block->chars + (m_end - m_length) : nullptr; }
    // A text of plain ASCII bytes becomes out; false (out unchanged) for
    // anything else.
    static bool fromAscii(std::string_view bytes, bool secret, DLString& out);

    Block* m_block = nullptr;
    int m_length = 0;
    int m_end = 0; // index of the terminator in the block; fills what was padding
};

inline DLFormatArg::DLFormatArg(const DLString& s) : kind(Text), text(s.view()) {}
