#include "DLString.h"

#include "DLUtf.h"
#include "PlatformSecure.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
inline char16_t foldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

int textLength(const char16_t* text) {
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n])
        ++n;
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

template <bool NoCase> bool sameUnits(const char16_t* a, const char16_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (NoCase ? foldAscii(a[i]) != foldAscii(b[i]) : a[i] != b[i])
            return false;
    }
    return true;
}

template <bool NoCase> int forwardFind(std::u16string_view hay, std::u16string_view needle, int start) {
    const int L = static_cast<int>(hay.size()), n = static_cast<int>(needle.size());
    if (L == 0 || n == 0 || start > L - 1)
        return -1;
    const int from = start < 0 ? 0 : start;
    if (from > L - n)
        return -1;
    for (int p = from; p <= L - n; ++p) {
        if (sameUnits<NoCase>(hay.data() + p, needle.data(), n))
            return p;
    }
    return -1;
}
} // namespace

DLString::Block* DLString::allocate(int length, bool secret) {
    void* mem = ::operator new(offsetof(Block, chars) + (static_cast<size_t>(length) + 1) * sizeof(char16_t));
    Block* b = static_cast<Block*>(mem);
    b->refs = 1;
    b->bits = static_cast<uint32_t>(length) | (secret ? Block::kSecret : 0u);
    b->chars[length] = 0;
    return b;
}

void DLString::destroy(Block* block) {
    if (block->isSecret())
        PlatformSecure::wipe(block->chars, static_cast<size_t>(block->length()) * sizeof(char16_t));
    ::operator delete(block);
}

void DLString::adopt(Block* block, int length, int end) {
    m_block = block;
    m_length = length;
    m_end = end;
}

void DLString::release() {
    if (m_block && --m_block->refs == 0)
        destroy(m_block);
    m_block = nullptr;
    m_length = 0;
    m_end = 0;
}

DLString::DLString(const DLString& other)
    : m_block(other.m_block), m_length(other.m_length), m_end(other.m_end) {
    if (m_block)
        ++m_block->refs;
}

DLString::DLString(DLString&& other) noexcept
    : m_block(other.m_block), m_length(other.m_length), m_end(other.m_end) {
    other.m_block = nullptr;
    other.m_length = 0;
    other.m_end = 0;
}

DLString& DLString::operator=(const DLString& other) {
    if (this != &other) {
        if (other.m_block)
            ++other.m_block->refs;
        release();
        adopt(other.m_block, other.m_length, other.m_end);
    }
    return *this;
}

DLString& DLString::operator=(DLString&& other) noexcept {
    if (this != &other) {
        release();
        adopt(other.m_block, other.m_length, other.m_end);
        other.m_block = nullptr;
        other.m_length = 0;
        other.m_end = 0;
    }
    return *this;
}

DLString::DLString(const char16_t* text, int length) {
    if (!text || length <= 0)
        return;
    Block* b = allocate(length);
    std::memcpy(b->chars, text, static_cast<size_t>(length) * sizeof(char16_t));
    adopt(b, length);
}

DLString::DLString(const char16_t* text) : DLString(text, textLength(text)) {}

DLString::DLString(int value) {
    const std::string s = std::to_string(value);
    std::u16string u(s.begin(), s.end());
    *this = DLString(u.data(), static_cast<int>(u.size()));
}

DLString::DLString(const char* utf8) {
    if (utf8)
        *this = fromUtf8(utf8, std::strlen(utf8));
}

bool DLString::fromAscii(std::string_view bytes, bool secret, DLString& out) {
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    if (any >= 0x80 || bytes.size() > static_cast<size_t>(INT_MAX))
        return false;
    const int n = static_cast<int>(bytes.size());
    Block* b = allocate(n, secret);
    for (int i = 0; i < n; ++i)
        b->chars[i] = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    out.release();
    out.adopt(b, n);
    return true;
}

DLString DLString::fromUtf8(const char* bytes, size_t n) {
    if (!bytes || n == 0)
        return {};
    // Plain ASCII, the common case, is the same units without a conversion.
    DLString s;
    if (fromAscii(std::string_view(bytes, n), false, s))
        return s;
    return fromUtf16(DLUtf::utf8ToUtf16(std::string_view(bytes, n)));
}

DLString DLString::fromUtf16(std::u16string_view text) {
    if (text.size() > static_cast<size_t>(INT_MAX))
        text = text.substr(0, INT_MAX);
    return DLString(text.data(), static_cast<int>(text.size()));
}

DLString DLString::secret(std::u16string_view text) {
    if (text.empty())
        return {};
    if (text.size() > static_cast<size_t>(INT_MAX))
        text = text.substr(0, INT_MAX);
    const int n = static_cast<int>(text.size());
    Block* b = allocate(n, true);
    std::memcpy(b->chars, text.data(), static_cast<size_t>(n) * sizeof(char16_t));
    DLString s;
    s.adopt(b, n);
    return s;
}

DLString DLString::secretFromUtf8(std::string_view bytes) {
    if (bytes.empty())
        return {};
    DLString ascii;
    if (fromAscii(bytes, true, ascii))
        return ascii;
    std::u16string text = DLUtf::utf8ToUtf16(bytes);
    DLString s = secret(text);
    PlatformSecure::wipe(text.data(), text.capacity() * sizeof(char16_t));
    return s;
}

DLString DLString::toSecret() const {
    if (!m_block || m_block->isSecret())
        return *this;
    return secret(view());
}

std::string DLString::toUtf8() const {
    return DLUtf::utf16ToUtf8(view());
}

bool DLString::equals(const DLString& other) const {
    if (m_length != other.m_length)
        return false;
    if (data() == other.data())
        return true;
    return sameUnits<false>(data(), other.data(), m_length);
}

bool DLString::equals(const char16_t* text) const {
    const int n = textLength(text);
    return n == m_length && sameUnits<false>(data(), text, n);
}

bool DLString::equalsNoCase(const DLString& other) const {
    return m_length == other.m_length && sameUnits<true>(data(), other.data(), m_length);
}

bool DLString::equalsNoCase(const char16_t* text) const {
    const int n = textLength(text);
    return n == m_length && sameUnits<true>(data(), text, n);
}

int DLString::compare(const DLString& other) const {
    const int n = m_length < other.m_length ? m_length : other.m_length;
    const char16_t *a = data(), *b = other.data();
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    if (m_length == other.m_length)
        return 0;
    return m_length < other.m_length ? -1 : 1;
}

int DLString::compare(const char16_t* text) const {
    return compare(DLString(text));
}

int DLString::find(const DLString& needle, int start) const {
    return forwardFind<false>(view(), needle.view(), start);
}

int DLString::findNoCase(const DLString& needle, int start) const {
    return forwardFind<true>(view(), needle.view(), start);
}

int DLString::reverseFind(const DLString& needle, int start) const {
    const int L = m_length, n = needle.m_length;
    if (L == 0 || n == 0)
        return -1;
    if (start == -1 || start > L)
        start = L;
    else if (start < 0)
        start = 0;
    for (int p = start - n; p >= 0; --p) {
        if (sameUnits<false>(data() + p, needle.data(), n))
            return p;
    }
    return -1;
}

uint32_t DLString::getHash() const {
    uint32_t a = 1, b = 0;
    const char16_t* units = data();
    int i = 0;
    while (i < m_length) {
        const int run = (m_length - i) < 5552 ? (m_length - i) : 5552;
        for (int k = 0; k < run; ++k, ++i) {
            a += units[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return b * 65536u + a;
}

int DLString::toInt(int base) const {
    if (m_length == 0 || base < 2 || base > 36)
        return 0;
    const int n = m_length < 258 ? m_length : 258;
    const char16_t* units = data();
    int i = 0;
    while (i < n && (units[i] == u' ' || (units[i] >= u'\t' && units[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < n && (units[i] == u'+' || units[i] == u'-')) {
        negative = units[i] == u'-';
        ++i;
    }
    // Accumulate as a magnitude and saturate at the 32-bit limits.
    long long value = 0;
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < n; ++i) {
        const char16_t c = units[i];
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'z')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'Z')
            d = c - u'A' + 10;
        else
            break;
        if (d >= base)
            break;
        value = value * base + d;
        if (value > limit)
            value = limit;
    }
    return static_cast<int>(negative ? -value : value);
}

DLString DLString::mid(int start, int count) const {
    if (m_length == 0)
        return {};
    if (start < 0)
        start = 0;
    if (start > m_length)
        start = m_length;
    const int rest = m_length - start;
    if (count == -1 || count > rest)
        count = rest;
    if (count <= 0)
        return {};
    if (start + count == m_length) {
        // A tail reaches the terminating zero: share the buffer.
        DLString s;
        ++m_block->refs;
        s.adopt(m_block, count, m_end);
        return s;
    }
    if (m_block->isSecret())
        return secret(std::u16string_view(data() + start, static_cast<size_t>(count)));
    return DLString(data() + start, count);
}

DLString DLString::midCopy(int start, int count) const {
    DLString s = mid(start, count);
    return s.isSecret() ? secret(s.view()) : DLString(s.data(), s.m_length);
}

DLString DLString::operator+(const DLString& other) const {
    if (m_length == 0)
        return other;
    if (other.m_length == 0)
        return *this;
    const long long total = static_cast<long long>(m_length) + other.m_length;
    if (total > INT_MAX)
        throw std::bad_alloc();
    Block* b = allocate(static_cast<int>(total), isSecret() || other.isSecret());
    std::memcpy(b->chars, data(), m_length * sizeof(char16_t));
    std::memcpy(b->chars + m_length, other.data(), other.m_length * sizeof(char16_t));
    DLString s;
    s.adopt(b, static_cast<int>(total));
    return s;
}

DLString DLString::operator+(const char16_t* text) const {
    return *this + DLString(text);
}

DLString& DLString::operator+=(const DLString& other) {
    *this = *this + other;
    return *this;
}

DLString& DLString::operator+=(const char16_t* text) {
    return *this += DLString(text);
}

DLString DLString::replace(const DLString& oldText, const DLString& newText) const {
    if (m_length == 0)
        return {};
    if (oldText.m_length == 0)
        return isSecret() ? secret(view()) : DLString(data(), m_length);
    if (isSecret() || newText.isSecret()) {
        const std::u16string_view src = view();
        size_t pos = 0, hits = 0;
        for (size_t hit; (hit = src.find(oldText.view(), pos)) != std::u16string_view::npos; ++hits)
            pos = hit + static_cast<size_t>(oldText.m_length);
        // Sized once, so that no buffer holding a secret is given back unwiped.
        const long long total = static_cast<long long>(m_length) +
                                static_cast<long long>(hits) * (newText.m_length - oldText.m_length);
        if (total > INT_MAX)
            throw std::bad_alloc();
        Block* b = allocate(static_cast<int>(total), true);
        char16_t* dst = b->chars;
        pos = 0;
        for (size_t hit; (hit = src.find(oldText.view(), pos)) != std::u16string_view::npos;) {
            std::memcpy(dst, src.data() + pos, (hit - pos) * sizeof(char16_t));
            dst += hit - pos;
            if (newText.m_length > 0)
                std::memcpy(dst, newText.data(), static_cast<size_t>(newText.m_length) * sizeof(char16_t));
            dst += newText.m_length;
            pos = hit + static_cast<size_t>(oldText.m_length);
        }
        std::memcpy(dst, src.data() + pos, (src.size() - pos) * sizeof(char16_t));
        DLString s;
        s.adopt(b, static_cast<int>(total));
        return s.m_length ? s : DLString();
    }
    std::u16string out;
    const std::u16string_view src = view(), from = oldText.view(), to = newText.view();
    size_t pos = 0;
    for (;;) {
        const size_t hit = src.find(from, pos);
        if (hit == std::u16string_view::npos)
            break;
        out.append(src.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(src.substr(pos));
    return fromUtf16(out);
}

DLString DLString::repeat(int count, char16_t ch) {
    if (count < 1)
        return {};
    std::u16string s(static_cast<size_t>(count), ch);
    return fromUtf16(s);
}

DLString DLString::getFileName() const {
    const int slash = reverseFind(DLString(u"/"), m_length);
    const int back = reverseFind(DLString(u"\\"), m_length);
    int p = slash > back ? slash : back;
    if (p < 1)
        return *this;
    return mid(p + 1, m_length - p - 1);
}

DLString DLString::getFolder() const {
    const int slash = reverseFind(DLString(u"/"), m_length);
    const int back = reverseFind(DLString(u"\\"), m_length);
    int p = slash > back ? slash : back;
    if (p < 1)
        return {};
    return mid(0, p);
}

namespace {
struct Conversion {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    int width = -1, precision = -1;
    char16_t conv = 0;
    size_t end = 0; // index after the conversion letter
};

// Parses "%[flags][width][.precision][h|l|ll]conv" at fmt[pos] == '%'.
bool parseConversion(std::u16string_view fmt, size_t pos, Conversion& cv) {
    size_t i = pos + 1;
    for (; i < fmt.size(); ++i) {
        const char16_t c = fmt[i];
        if (c == u'-')
            cv.left = true;
        else if (c == u'0')
            cv.zero = true;
        else if (c == u'+')
            cv.plus = true;
        else if (c == u' ')
            cv.space = true;
        else if (c == u'#')
            cv.alt = true;
        else
            break;
    }
    auto number = [&](int& out) {
        if (i >= fmt.size() || fmt[i] < u'0' || fmt[i] > u'9')
            return;
        int v = 0;
        while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
            v = v * 10 + (fmt[i] - u'0');
            if (v > 1023)
                v = 1023; // the result is cut at 1023 characters anyway
            ++i;
        }
        out = v;
    };
    number(cv.width);
    if (i < fmt.size() && fmt[i] == u'.') {
        ++i;
        cv.precision = 0;
        number(cv.precision);
    }
    while (i < fmt.size() && (fmt[i] == u'h' || fmt[i] == u'l'))
        ++i;
    if (i >= fmt.size())
        return false;
    cv.conv = fmt[i];
    cv.end = i + 1;
    switch (cv.conv) {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'c':
    case u's':
        return true;
    default:
        return false;
    }
}

void pad(std::u16string& out, const Conversion& cv, std::u16string_view body,
         std::u16string_view prefix = {}) {
    const int len = static_cast<int>(body.size() + prefix.size());
    const int fill = cv.width > len ? cv.width - len : 0;
    if (cv.left) {
        out.append(prefix).append(body).append(fill, u' ');
    } else if (cv.zero && cv.precision < 0 && cv.conv != u's' && cv.conv != u'c') {
        out.append(prefix).append(fill, u'0').append(body);
    } else {
        out.append(fill, u' ').append(prefix).append(body);
    }
}

void formatInt(std::u16string& out, const Conversion& cv, long long value) {
    std::u16string digits, prefix;
    unsigned long long mag;
    const bool isSigned = cv.conv == u'd' || cv.conv == u'i';
    if (isSigned) {
        const int v = static_cast<int>(value);
        mag = v < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(v))
                    : static_cast<unsigned>(v);
        if (v < 0)
            prefix = u"-";
        else if (cv.plus)
            prefix = u"+";
        else if (cv.space)
            prefix = u" ";
    } else {
        mag = static_cast<unsigned>(value); // 32-bit conversions, as on the original platform
    }
    const unsigned base = (cv.conv == u'x' || cv.conv == u'X') ? 16 : 10;
    const char* set = cv.conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    while (mag) {
        digits.insert(digits.begin(), static_cast<char16_t>(set[mag % base]));
        mag /= base;
    }
    if (digits.empty() && cv.precision != 0)
        digits = u"0";
    if (cv.precision > 0 && static_cast<int>(digits.size()) < cv.precision)
        digits.insert(0, static_cast<size_t>(cv.precision) - digits.size(), u'0');
    if (cv.alt && base == 16 && value != 0)
        prefix = cv.conv == u'X' ? u"0X" : u"0x";
    pad(out, cv, digits, prefix);
}
} // namespace

DLString DLString::formatList(const DLString& fmtValue, const DLFormatArg* args, size_t count) {
    const std::u16string_view fmt = fmtValue.view();
    std::u16string out;
    size_t next = 0;
    size_t i = 0;
    while (i < fmt.size() && out.size() < 1023) {
        const char16_t c = fmt[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == u'%') {
            out.push_back(u'%');
            i += 2;
            continue;
        }
        Conversion cv;
        const bool known = parseConversion(fmt, i, cv);
        const DLFormatArg* arg = next < count ? &args[next] : nullptr;
        bool fits = false;
        if (known && arg) {
            switch (cv.conv) {
            case u's':
                fits = arg->kind == DLFormatArg::Text;
                break;
            case u'c':
                fits = arg->kind == DLFormatArg::Char || arg->kind == DLFormatArg::Int;
                break;
            default:
                fits = arg->kind == DLFormatArg::Int || arg->kind == DLFormatArg::Char;
                break;
            }
        }
        if (!fits) {
            // Unknown, unmatched or argument-less conversion: print it as written.
            const size_t end = known ? cv.end : i + 1;
            out.append(fmt.substr(i, end - i));
            i = end;
            continue;
        }
        ++next;
        if (cv.conv == u's') {
            std::u16string_view body = arg->text;
            if (cv.precision >= 0 && body.size() > static_cast<size_t>(cv.precision))
                body = body.substr(0, static_cast<size_t>(cv.precision));
            pad(out, cv, body);
        } else if (cv.conv == u'c') {
            const char16_t ch = static_cast<char16_t>(arg->number);
            pad(out, cv, std::u16string_view(&ch, 1));
        } else {
            formatInt(out, cv, arg->number);
        }
        i = cv.end;
    }
    if (out.size() > 1023)
        out.resize(1023);
    return fromUtf16(out);
}

std::u16string DLString::formatSignature(const DLString& fmtValue) {
    const std::u16string_view fmt = fmtValue.view();
    std::u16string sig;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%')
            continue;
        if (i + 1 < fmt.size() && fmt[i + 1] == u'%') {
            ++i;
            continue;
        }
        Conversion cv;
        if (parseConversion(fmt, i, cv)) {
            const char16_t c = cv.conv;
            sig.push_back(c == u'i' ? u'd' : (c == u'X' ? u'x' : c));
            i = cv.end - 1;
        } else {
            sig.push_back(u'?');
        }
    }
    return sig;
}
