/*
 * Checks DLRijndael's padded AES in ECB and CBC modes against known-answer vectors and against
 * OpenSSL as a reference. The padEncrypt and padDecrypt helpers each create an object, call init
 * with the key's size code and make one padded call. DLRijndaelPaths runs every cipher test once
 * for each implementation path. Its SetUp narrows the path, which is static state shared by all
 * DLRijndael objects, and TearDown widens it again. The last test checks init's result codes and
 * how an object that is not ready, or is set for the other direction, refuses work.
 */
#include "DLRijndael.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two hex digits at a time. An odd trailing digit is dropped because the loop needs both
// characters of a pair.
Bytes hex(const std::string& s) {
    Bytes out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// OpenSSL's AES-CBC/ECB, with or without PKCS#7 padding, as the reference.
Bytes opensslCipher(bool encrypt, bool cbc, const Bytes& key, const uint8_t* iv, const Bytes& in, bool pad) {
    // A 16-byte key selects AES-128 and 24 bytes selects AES-192. Every other length falls through
    // to AES-256.
    const EVP_CIPHER* cipher = nullptr;
    if (key.size() == 16)
        cipher = cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    else if (key.size() == 24)
        cipher = cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    else
        cipher = cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The extra 32 bytes leave room for the padding block that the final step can add. The vector
    // is cut to the real length n1 + n2 at the end.
    Bytes out(in.size() + 32);
    int n1 = 0, n2 = 0;
    EXPECT_EQ(1, EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0));
    // With padding off, the input must be a whole number of blocks, or EVP_CipherFinal_ex fails
    // and the EXPECT reports it.
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    EXPECT_EQ(1, EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), int(in.size())));
    EXPECT_EQ(1, EVP_CipherFinal_ex(ctx, out.data() + n1, &n2));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(n1 + n2));
    return out;
}

int keyCode(size_t keyBytes) {
    // Maps 16 and 24 bytes to codes 0 and 1. Any other length maps to 2, which these tests use for
    // 32-byte keys.
    return keyBytes == 16 ? 0 : keyBytes == 24 ? 1 : 2;
}

Bytes padEncrypt(int mode, const Bytes& key, const uint8_t* iv, const Bytes& plain) {
    DLRijndael aes;
    EXPECT_EQ(0, aes.init(mode, DLRijndael::Encrypt, key.data(), keyCode(key.size()), iv));
    // The plain length plus one block is the most padEncrypt can produce, since it always appends
    // 1 to 16 pad bytes.
    Bytes out(plain.size() + 16);
    int n = aes.padEncrypt(plain.data(), int(plain.size()), out.data());
    EXPECT_GE(n, 0);
    // A negative code has already been flagged by EXPECT_GE and is turned into an empty result, so
    // resize never receives a huge size_t.
    out.resize(size_t(n < 0 ? 0 : n));
    return out;
}

// Result code and plain bytes of padDecrypt.
std::pair<int, Bytes> padDecrypt(int mode, const Bytes& key, const uint8_t* iv, const Bytes& cipher) {
    DLRijndael aes;
    EXPECT_EQ(0, aes.init(mode, DLRijndael::Decrypt, key.data(), keyCode(key.size()), iv));
    // The plain text is never longer than the cipher text, so the cipher's size is enough room.
    Bytes out(cipher.size());
    int n = aes.padDecrypt(cipher.data(), int(cipher.size()), out.data());
    // The code is returned unchanged, so callers can compare error values, while the bytes shrink
    // to the count actually written.
    out.resize(size_t(n < 0 ? 0 : n));
    return {n, out};
}

// Every cipher test runs on every implementation this CPU has.
class DLRijndaelPaths : public ::testing::TestWithParam<DLRijndael::Path> {
protected:
    void SetUp() override {
        // The comparison relies on the Path values rising with the instructions they need. A path
        // this CPU cannot run is skipped, not failed.
        if (GetParam() > DLRijndael::widestPath())
            GTEST_SKIP() << "this CPU lacks the instructions of this path";
        DLRijndael::limitPath(GetParam());
        ASSERT_EQ(GetParam(), DLRijndael::currentPath());
    }
    // Restores the widest path, because the limit is static and would otherwise carry over into
    // later tests.
    void TearDown() override { DLRijndael::limitPath(DLRijndael::Wide); }
};

std::string pathName(const ::testing::TestParamInfo<DLRijndael::Path>& info) {
    // Each param value is used directly as an index, so these names must stay in the order of the
    // Path values.
    static const char* const names[] = {"Portable", "AesNi", "Wide"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Impl, DLRijndaelPaths,
                         ::testing::Values(DLRijndael::Tables, DLRijndael::AesNi, DLRijndael::Wide),
                         pathName);

// A single 16-byte block comes out as 32 bytes, because a full block of padding is added. Only the
// first 16 bytes are compared with the vector, and decryption strips the padding back to 16.
TEST_P(DLRijndaelPaths, Fips197AppendixC) {
    const Bytes plain = hex("00112233445566778899aabbccddeeff");
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Bytes key = hex(c.key);
        Bytes cipher = padEncrypt(DLRijndael::ECB, key, nullptr, plain);
        ASSERT_EQ(32u, cipher.size());
        EXPECT_EQ(hex(c.cipher), Bytes(cipher.begin(), cipher.begin() + 16));
        auto [n, back] = padDecrypt(DLRijndael::ECB, key, nullptr, cipher);
        EXPECT_EQ(16, n);
        EXPECT_EQ(plain, back);
    }
}

// The 64 plain bytes give 80 cipher bytes: four data blocks plus one padding block. Only the first
// 64 are compared with the vector.
TEST_P(DLRijndaelPaths, Sp80038aCbc) {
    const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Bytes key = hex(c.key);
        Bytes cipher = padEncrypt(DLRijndael::CBC, key, iv.data(), plain);
        ASSERT_EQ(80u, cipher.size());
        EXPECT_EQ(hex(c.cipher), Bytes(cipher.begin(), cipher.begin() + 64));
        auto [n, back] = padDecrypt(DLRijndael::CBC, key, iv.data(), cipher);
        EXPECT_EQ(64, n);
        EXPECT_EQ(plain, back);
    }
}

// AES-256-CBC with PKCS#7 against OpenSSL on random keys, vectors and lengths,
// in both directions.
TEST_P(DLRijndaelPaths, MatchesOpenSslCbcPkcs7) {
    // Adding the path to the seed gives each implementation its own random data.
    std::mt19937 rng(7 + GetParam());
    auto randomBytes = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = uint8_t(rng());
        return b;
    };
    std::vector<int> lengths;
    // Past 2 x 16 blocks: the wide path's groups, the 8-lane groups and the
    // single blocks after them all meet every pad length.
    for (int n = 1; n <= 600; ++n)
        lengths.push_back(n);
    lengths.push_back(50000);
    lengths.push_back(55000);
    for (int n : lengths) {
        SCOPED_TRACE(n);
        const Bytes key = randomBytes(32), iv = randomBytes(16), plain = randomBytes(size_t(n));
        const Bytes expected = opensslCipher(true, true, key, iv.data(), plain, true);
        const Bytes cipher = padEncrypt(DLRijndael::CBC, key, iv.data(), plain);
        // The output always grows to the next multiple of 16, and one whole block more when n is
        // already a multiple. For example, n = 15 gives 16, n = 16 gives 32, and n = 600 gives
        // 608.
        ASSERT_EQ(size_t((n / 16 + 1) * 16), cipher.size());
        ASSERT_EQ(expected, cipher);
        auto [m, back] = padDecrypt(DLRijndael::CBC, key, iv.data(), cipher);
        ASSERT_EQ(n, m);
        ASSERT_EQ(plain, back);
    }
}

TEST_P(DLRijndaelPaths, EcbMatchesOpenSslForAllKeySizes) {
    std::mt19937 rng(3);
    for (size_t keyBytes : {16u, 24u, 32u}) {
        for (int n : {0, 15, 16, 127, 128, 129, 1000}) {
            SCOPED_TRACE(testing::Message() << keyBytes << " " << n);
            Bytes key(keyBytes);
            Bytes plain(static_cast<size_t>(n));
            for (auto& x : key)
                x = uint8_t(rng());
            for (auto& x : plain)
                x = uint8_t(rng());
            // No input gives 0, where OpenSSL would write one padding block.
            Bytes cipher = padEncrypt(DLRijndael::ECB, key, nullptr, plain);
            if (n == 0) {
                EXPECT_TRUE(cipher.empty());
                continue;
            }
            EXPECT_EQ(opensslCipher(true, false, key, nullptr, plain, true), cipher);
            EXPECT_EQ(plain, padDecrypt(DLRijndael::ECB, key, nullptr, cipher).second);
        }
    }
}

// Encrypting into the input buffer must give the same bytes as encrypting into separate memory.
TEST_P(DLRijndaelPaths, WorksInPlaceAndStartsEveryCallFromTheVector) {
    Bytes key(32, 0x5a), iv(16, 0x33), plain(1000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 7);
    DLRijndael enc;
    ASSERT_EQ(0,
              enc.init(DLRijndael::CBC, DLRijndael::Encrypt, key.data(), DLRijndael::Key32Bytes, iv.data()));
    Bytes buf = plain;
    // The buffer grows to 1008 so that the in-place call has room for its padding block after the
    // 1000 plain bytes.
    buf.resize(1008);
    ASSERT_EQ(1008, enc.padEncrypt(buf.data(), 1000, buf.data()));
    Bytes again(1008);
    // A second call on the same object matches the first. Each padEncrypt therefore starts CBC
    // from the vector given to init, not from the last block of the previous call.
    ASSERT_EQ(1008, enc.padEncrypt(plain.data(), 1000, again.data()));
    EXPECT_EQ(buf, again);
    EXPECT_EQ(opensslCipher(true, true, key, iv.data(), plain, true), buf);

    DLRijndael dec;
    ASSERT_EQ(0,
              dec.init(DLRijndael::CBC, DLRijndael::Decrypt, key.data(), DLRijndael::Key32Bytes, iv.data()));
    // Decrypting in place as well returns 1000 bytes, and the bytes past them are not compared.
    ASSERT_EQ(1000, dec.padDecrypt(buf.data(), 1008, buf.data()));
    EXPECT_EQ(plain, Bytes(buf.begin(), buf.begin() + 1000));
}

// Plain last blocks that must be refused or give nothing, enciphered without
// padding by OpenSSL so that padDecrypt sees exactly them.
TEST_P(DLRijndaelPaths, PadDecryptChecksThePadding) {
    const Bytes key(32, 0x11);
    // Builds a block of 0x41 filler with the listed positions overwritten. Only the last bytes
    // matter as padding.
    auto block = [](std::initializer_list<std::pair<int, int>> sets) {
        Bytes b(16, 0x41);
        for (auto [at, v] : sets)
            b[size_t(at)] = uint8_t(v);
        return b;
    };
    Bytes differing(16, 4);
    differing[12] = 5;
    Bytes sixteenButOne(16, 16);
    sixteenButOne[0] = 15;
    const struct {
        const char* name;
        Bytes plain;
        int expected;
    } cases[] = {
        {"last byte 0", block({{15, 0}}), -7},
        {"last byte 17", block({{15, 17}}), -7},
        {"last byte 255", block({{15, 255}}), -7},
        {"one pad byte differs", differing, -7},
        {"pad of 16 with one differing byte", sixteenButOne, -7},
        {"whole block of padding", Bytes(16, 16), 0},
        {"pad of 4", block({{12, 4}, {13, 4}, {14, 4}, {15, 4}}), 12},
        {"pad of 1", block({{15, 1}}), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes cipher = opensslCipher(true, true, key, nullptr, c.plain, false);
        ASSERT_EQ(16u, cipher.size());
        auto [n, plain] = padDecrypt(DLRijndael::CBC, key, nullptr, cipher);
        EXPECT_EQ(c.expected, n);
        if (c.expected > 0) {
            EXPECT_EQ(Bytes(c.plain.begin(), c.plain.begin() + c.expected), plain);
        }
    }
    // Lengths that are not a multiple of 16.
    Bytes cipher = opensslCipher(true, true, key, nullptr, Bytes(40, 1), true);
    for (int n : {1, 15, 17, 47}) {
        DLRijndael aes;
        ASSERT_EQ(0, aes.init(DLRijndael::CBC, DLRijndael::Decrypt, key.data(), 2));
        Bytes out(48);
        EXPECT_EQ(-7, aes.padDecrypt(cipher.data(), n, out.data())) << n;
    }
}

// The fourth argument is the room in the output. Here the data block holds 40 bytes and the
// padding block 8.
TEST_P(DLRijndaelPaths, PadDecryptRefusesTooLittleRoomWithoutWriting) {
    const Bytes key(32, 9);
    const Bytes plain(40, 0x61);
    const Bytes cipher = opensslCipher(true, true, key, nullptr, plain, true);
    DLRijndael aes;
    ASSERT_EQ(0, aes.init(DLRijndael::CBC, DLRijndael::Decrypt, key.data(), 2));
    Bytes out(48, 0xee);
    // Room of 39 is one short of the 40 plain bytes, so the call returns RE_NO_ROOM. The buffer
    // keeps all its 0xee bytes, so the check happens before anything is written.
    EXPECT_EQ(DLRijndael::RE_NO_ROOM, aes.padDecrypt(cipher.data(), 48, out.data(), 39));
    EXPECT_EQ(Bytes(48, 0xee), out);
    // Room of exactly 40 suffices even though the cipher text is 48 bytes: the check uses the
    // length after the padding is removed.
    EXPECT_EQ(40, aes.padDecrypt(cipher.data(), 48, out.data(), 40));
    EXPECT_EQ(plain, Bytes(out.begin(), out.begin() + 40));
}

TEST(DLRijndael, InitCodesAndUnreadyObjects) {
    const uint8_t key[32] = {};
    DLRijndael aes;
    // Each bad argument has its own code: mode 3 gives -1, direction 2 gives -2, key code 3 or -1
    // gives -3, and a null key gives -4.
    EXPECT_EQ(-1, aes.init(3, 0, key, 2));
    EXPECT_EQ(-2, aes.init(1, 2, key, 2));
    EXPECT_EQ(-3, aes.init(1, 0, key, 3));
    EXPECT_EQ(-3, aes.init(1, 0, key, -1));
    EXPECT_EQ(-4, aes.init(1, 0, nullptr, 2));

    uint8_t in[32] = {}, out[48];
    // Failed init leaves the object not ready.
    EXPECT_LT(aes.padEncrypt(in, 16, out), 0);
    EXPECT_LT(aes.padDecrypt(in, 16, out), 0);

    ASSERT_EQ(0, aes.init(DLRijndael::CBC, DLRijndael::Encrypt, key, 2));
    // An object set up to encrypt refuses padDecrypt with a negative code.
    EXPECT_LT(aes.padDecrypt(in, 16, out), 0);
    // A null input, a zero length or a negative length returns 0 rather than an error.
    EXPECT_EQ(0, aes.padEncrypt(nullptr, 16, out));
    EXPECT_EQ(0, aes.padEncrypt(in, 0, out));
    EXPECT_EQ(0, aes.padEncrypt(in, -5, out));

    ASSERT_EQ(0, aes.init(DLRijndael::CBC, DLRijndael::Decrypt, key, 2));
    // The reverse also holds: an object set up to decrypt refuses padEncrypt.
    EXPECT_LT(aes.padEncrypt(in, 16, out), 0);
    EXPECT_EQ(0, aes.padDecrypt(nullptr, 16, out));
    EXPECT_EQ(0, aes.padDecrypt(in, 0, out));

    // init accepts CFB1, but padEncrypt still refuses to work in that mode.
    ASSERT_EQ(0, aes.init(DLRijndael::CFB1, DLRijndael::Encrypt, key, 2));
    EXPECT_LT(aes.padEncrypt(in, 16, out), 0);
}

} // namespace
