#include "DLBase64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string encode(const std::string& in) {
    std::vector<char> out(size_t(DLBase64::encodedSize(int(in.size()))), 'x');
    DLBase64::encode(reinterpret_cast<const unsigned char*>(in.data()), int(in.size()), out.data());
    EXPECT_EQ('\0', out.back());
    EXPECT_EQ(out.size() - 1, std::strlen(out.data()));
    return std::string(out.data());
}

// Decodes into a buffer of exactly decodedLength bytes, so that AddressSanitizer
// sees any write past it.
std::string decode(const std::string& text) {
    const int n = DLBase64::decodedLength(text.data(), int(text.size()));
    std::vector<unsigned char> out(static_cast<size_t>(n));
    EXPECT_EQ(n, DLBase64::decode(text.data(), int(text.size()), out.data(), n));
    return std::string(out.begin(), out.end());
}

TEST(DLBase64, Rfc4648Vectors) {
    const struct {
        const char* plain;
        const char* text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(int(std::strlen(c.text)) + 1, DLBase64::encodedSize(int(std::strlen(c.plain))));
        EXPECT_EQ(c.text, encode(c.plain));
        EXPECT_EQ(int(std::strlen(c.plain)), DLBase64::decodedSize(c.text));
        EXPECT_EQ(c.plain, decode(c.text));
    }
}

TEST(DLBase64, EncodeMatchesOpenSsl) {
    std::mt19937 rng(5);
    std::vector<int> lengths;
    for (int n = 0; n <= 300; ++n)
        lengths.push_back(n);
    lengths.push_back(50000);
    lengths.push_back(1 << 20);
    for (int n : lengths) {
        std::string in(size_t(n), '\0');
        for (auto& c : in)
            c = char(rng());
        std::vector<unsigned char> ref(size_t(4 * ((n + 2) / 3) + 1));
        const int refLen = EVP_EncodeBlock(ref.data(), reinterpret_cast<const unsigned char*>(in.data()), n);
        const std::string text = encode(in);
        ASSERT_EQ(std::string(ref.begin(), ref.begin() + refLen), text) << n;
        ASSERT_EQ(in, decode(text)) << n;
    }
}

TEST(DLBase64, DecodeSkipsOutsideCharactersAndContinuesAfterPadding) {
    const struct {
        std::string text;
        std::string plain;
    } cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {" Z m 9 v Y m F y \n", "foobar"},
        {"Zm9v\tYg==\r\n", "foob"},
        {"QQ==QUJD", "AABC"},
        {"Zg==Zm8=Zg==", "ffof"},
        {"QU", ""},        // an incomplete group only
        {"QUJDQU", "ABC"}, // the incomplete last group is dropped
        {"QUJD==", "ABC"}, // stray padding is an incomplete group
        {"QUJDQUJD=", "ABCABC"},
        {"Q!U@J#D$", "ABC"},
        {std::string("QU\0JD", 5), "ABC"},
        // Long runs of whole groups, broken by a stray byte that shifts the
        // groups after it, by line breaks and by padding in the middle.
        {"QUJDREVGR0hJ!SktMTU5PUFFS\nU1RVVldY", "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"QUJDREVG\r\nR0hJSktM\r\nTU5PUFFS", "ABCDEFGHIJKLMNOPQR"},
        {"QUJDREVGQQ==QUJDREVGR0hJ", "ABCDEFAABCDEFGHI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.plain, decode(c.text));
    }
}

// Texts whose trailing '=' make the formula smaller than what decoding writes:
// a buffer sized by the formula must not be overrun.
TEST(DLBase64, DecodeNeverWritesPastTheRoom) {
    for (const char* text : {"QUJD==", "QUJDQUJD=", "QUJD="}) {
        SCOPED_TRACE(text);
        const int formula = DLBase64::decodedSize(text);
        EXPECT_LT(formula, DLBase64::decodedLength(text, int(std::strlen(text))));
        std::vector<unsigned char> out(static_cast<size_t>(formula));
        EXPECT_EQ(-1, DLBase64::decode(text, int(std::strlen(text)), out.data(), formula));
    }
    EXPECT_EQ(1, DLBase64::decodedSize("QUJD=="));
    EXPECT_EQ(5, DLBase64::decodedSize("QUJDQUJD="));
    EXPECT_EQ(0, DLBase64::decodedSize("=="));
    EXPECT_EQ(0, DLBase64::decodedSize(""));
    EXPECT_EQ(1, DLBase64::encodedSize(0));
}

// A text is canonical when encoding what it decodes to gives it back: then,
// and only then, decodeCanonical gives those bytes. Every text of the
// decode table, the encodings of random bytes, and each of them with one
// character changed, dropped or added, against that rule.
TEST(DLBase64, DecodeCanonicalAcceptsExactlyTheTextsEncodingGivesBack) {
    std::vector<std::string> texts = {
        "",      "QQ==",     "QUI=",     "QUJD", "QR==", "QUJ=",     "QUJ",      "QUJD=", "QUJD\n",
        " QUJD", "QQ==QUJD", "QUJD====", "====", "Q===", "QUJDQQ==", "QUJDQR==", "A+/9"};
    std::mt19937 rng(5);
    // Up to several blocks of 32 characters, which long texts are read in.
    for (int n = 0; n < 400; n += n < 40 ? 1 : 23) {
        std::string in(size_t(n), '\0');
        for (char& c : in)
            c = char(rng());
        texts.push_back(encode(in));
    }
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \n!";
    for (size_t i = 0, n = texts.size(); i < n; ++i) {
        std::string t = texts[i];
        if (t.empty())
            continue;
        const size_t at = rng() % t.size();
        const char c = alphabet[rng() % alphabet.size()];
        texts.push_back(t.substr(0, at) + c + t.substr(at + 1));
        texts.push_back(t.substr(0, at) + t.substr(at + 1));
        texts.push_back(t.substr(0, at) + c + t.substr(at));
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string bytes = decode(text);
        const bool canonical = encode(bytes) == text && !text.empty();
        std::vector<unsigned char> out(3 * (text.size() / 4));
        const int n = DLBase64::decodeCanonical(text.data(), int(text.size()), out.data());
        ASSERT_EQ(n >= 0, canonical);
        if (canonical)
            EXPECT_EQ(std::string(out.begin(), out.begin() + n), bytes);
    }
    // Every byte value at every place of a text of three blocks and a tail.
    std::string in(84, '\0');
    for (char& c : in)
        c = char(rng());
    const std::string text = encode(in);
    std::vector<unsigned char> out(3 * (text.size() / 4));
    for (size_t at = 0; at < text.size(); ++at) {
        for (int b = 0; b < 256; ++b) {
            std::string t = text;
            t[at] = char(b);
            const std::string bytes = decode(t);
            const bool canonical = encode(bytes) == t;
            const int n = DLBase64::decodeCanonical(t.data(), int(t.size()), out.data());
            ASSERT_EQ(n >= 0, canonical) << "byte " << b << " at " << at;
            if (canonical) {
                ASSERT_EQ(std::string(out.begin(), out.begin() + n), bytes) << "byte " << b << " at " << at;
            }
        }
    }
}

} // namespace
