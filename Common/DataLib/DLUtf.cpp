/*
 * Converts between UTF-8 and UTF-16 one code point at a time, writing U+FFFD for anything that
 * does not decode. utf8ToUtf16 checks each lead byte and narrows the allowed range of its first
 * continuation byte, which rules out overlong forms, surrogates and values past U+10FFFF.
 * utf16ToUtf8 narrows a leading ASCII run in bulk, with SSE2 when built for it, then encodes the
 * rest through appendUtf8, joining surrogate pairs.
 */
#include "DLUtf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr char16_t kReplacement = 0xFFFD;

// Copies the units of in below 0x80 as bytes to out until the first that is
// not; gives how many were copied.
size_t narrowAscii(char* __restrict out, const char16_t* __restrict in, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // A unit is below 0x80 exactly when its bits under the 0xFF80 mask are zero. A block of eight
    // is copied only when all sixteen compare bytes are set; otherwise the scalar loop finds the
    // exact stop.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
            break;
        // Packing saturates, but every unit here is below 0x80, so the low 8 bytes are the 8
        // narrowed units.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < n && in[i] < 0x80; ++i)
        out[i] = static_cast<char>(in[i]);
    return i;
}

void appendUtf16(std::u16string& out, char32_t cp) {
    // U+1F600 becomes 0xF600 after the subtraction, giving 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}
} // namespace

std::u16string DLUtf::utf8ToUtf16(std::string_view in) {
    std::u16string out;
    // One UTF-8 byte never yields more than one UTF-16 unit, so this reserve is enough.
    out.reserve(in.size());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // 0x80-0xC1 and 0xF5-0xFF cannot start a sequence (0xC0 and 0xC1 only start overlong
        // ones), and each of them gives one U+FFFD.
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F; // no UTF-16 surrogates in UTF-8
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const unsigned char cc = static_cast<unsigned char>(in[j]);
            const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            if (cc < l || cc > h) {
                ok = false;
                break;
            }
            // C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            // E2 82 41 gives one U+FFFD, then 0x41 is decoded as a new lead ('A'). A sequence cut
            // off by the end of input leaves j at n.
            i = j; // resume at the byte that broke the sequence
            continue;
        }
        appendUtf16(out, cp);
        i = j;
    }
    return out;
}

void DLUtf::appendUtf8(std::string& out, char32_t cp) {
    // Callers in this file pass at most U+10FFFF, which the four-byte form covers; 0xE9 becomes C3
    // A9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string DLUtf::utf16ToUtf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 2);
    const size_t n = in.size();
    // Plain ASCII, the common case, is one byte a unit: narrowed in bulk up
    // to the first unit that is not, in the room already reserved.
    out.resize(n);
    const size_t ascii = narrowAscii(out.data(), in.data(), n);
    out.resize(ascii);
    for (size_t i = ascii; i < n; ++i) {
        const char16_t u = in[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is
            // skipped.
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}
