/*
 * Checks DLCrypt against fixed expectations and against OpenSSL and zlib as references. The checks
 * cover the rule that turns a password into a key, AES-256-CBC buffers and chunks, the Base64
 * helpers, zlib compression of buffers and chunks, reuse of one SecretInflater, and UTF-8 text
 * conversion. Small helpers move bytes between DLBuffer and std::vector, build keys through
 * DLCrypt::formKey, make reference ciphertexts with EVP, and inflate with zlib's uncompress. Every
 * failure path is checked for its return code, for the error it records and for whether it leaves
 * its output untouched.
 */
#include "DLCrypt.h"
#include "DLError.h"
#include "DLRijndael.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const DLBuffer& b) {
    // An empty buffer gives an empty vector without reading getData at all.
    return b.isEmpty() ? Bytes() : Bytes(b.getData(), b.getData() + b.getSize());
}
DLBuffer bufferOf(const Bytes& b) {
    // DLBuffer takes an int size, so the vector's size is narrowed here; the inputs in these tests
    // stay far below INT_MAX.
    return DLBuffer(static_cast<int>(b.size()), b.data());
}
DLBuffer bufferOf(const std::string& s) {
    return DLBuffer(static_cast<int>(s.size()), s.data());
}

Bytes randomBytes(std::mt19937& rng, size_t n) {
    // The caller passes a seeded generator, so each test sees the same bytes on every run; each
    // byte is the low 8 bits of one draw.
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

Bytes keyFor(const DLString& password) {
    uint8_t key[DLCrypt::kKeySize];
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // on failure the uninitialised key is still returned, and the comparison that follows fails
    // too.
    EXPECT_EQ(DL_OK, DLCrypt::formKey(password, key));
    return Bytes(key, key + sizeof key);
}

// The given head, then the filler bytes 0x20 + i up to 32 bytes.
Bytes withFiller(Bytes head) {
    // The filler depends on the position, not on the head: for the head "abc" the bytes 0x23
    // through 0x3f fill positions 3 to 31.
    for (size_t i = head.size(); i < 32; ++i)
        head.push_back(uint8_t(0x20 + i));
    return head;
}

// Reference ciphertext: AES-256-CBC with an all-zero IV and EVP's default block padding. The
// padding adds 1 to 16 bytes, hence the 16 spare bytes of room before the final resize.
Bytes opensslAes256Cbc(const Bytes& key, const Bytes& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const uint8_t iv[16] = {};
    Bytes out(plain.size() + 16);
    int n1 = 0, n2 = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
    EVP_EncryptUpdate(ctx, out.data(), &n1, plain.data(), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(n1 + n2));
    return out;
}

Bytes zlibInflate(const Bytes& stream, size_t plainSize) {
    // One byte more than the expected size, so a stream that inflates to plainSize + 1 bytes shows
    // up as a length mismatch instead of fitting exactly. It also keeps data() valid when
    // plainSize is 0.
    Bytes out(plainSize + 1);
    uLongf n = out.size();
    EXPECT_EQ(Z_OK, uncompress(out.data(), &n, stream.data(), uLong(stream.size())));
    out.resize(n);
    return out;
}

std::string lastDescription(const DLCrypt& crypt) {
    // Gives the description of the most recent recorded error, or "" when none was recorded.
    return crypt.getErrorCount() ? crypt.getError(crypt.getErrorCount() - 1).description.toUtf8() : "";
}

// The key is the password's UTF-8 bytes cut to as many bytes as the text has UTF-16 units, at most
// 32, followed by the filler. For example U+00E9 is one unit, so only 0xc3 of c3 a9 is kept; a
// surrogate pair is two units, so two of its four bytes are kept.
TEST(DLCrypt, KeyRule) {
    const struct {
        const char* name;
        std::u16string password;
        Bytes key;
    } cases[] = {
        {"three ASCII characters", u"abc", withFiller({'a', 'b', 'c'})},
        {"one two-byte character", u"\u00e9", withFiller({0xc3})},
        {"one three-byte character", u"\u20ac", withFiller({0xe2})},
        {"a surrogate pair", u"\U0001F600", withFiller({0xf0, 0x9f})},
        {"mixed", u"a\u00e9b", withFiller({'a', 0xc3, 0xa9})},
        {"a lone surrogate becomes U+FFFD", u"\xd800x", withFiller({0xef, 0xbf})},
        {"32 units", std::u16string(32, u'k'), Bytes(32, 'k')},
        {"over 32 units", u"0123456789abcdefghijklmnopqrstuvwxyzXYZ",
         Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
                'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key, keyFor(DLString::fromUtf16(c.password)));
    }
    // 20 two-byte characters: 20 of their 40 UTF-8 bytes, then the filler.
    Bytes head;
    // Ten c3 a9 pairs are 20 bytes, which matches the 20 units of the password; the other 20 UTF-8
    // bytes are dropped.
    for (int i = 0; i < 10; ++i) {
        head.push_back(0xc3);
        head.push_back(0xa9);
    }
    EXPECT_EQ(withFiller(head), keyFor(DLString::fromUtf16(std::u16string(20, u'\u00e9'))));
}

// A null and an empty DLString are both refused, and the refusal records no error. A refusal after
// a good key also clears hasKey.
TEST(DLCrypt, SetKeyRefusesAnEmptyPasswordWithoutRecording) {
    DLCrypt crypt;
    EXPECT_EQ(DL_ERR_PASSWORD, crypt.setKey(DLString()));
    EXPECT_EQ(DL_ERR_PASSWORD, crypt.setKey(DLString(u"")));
    EXPECT_FALSE(crypt.hasKey());
    EXPECT_EQ(0, crypt.getErrorCount());
    EXPECT_EQ(DL_OK, crypt.setKey(DLString(u"pw")));
    EXPECT_TRUE(crypt.hasKey());
    // A later refusal forgets the earlier key.
    EXPECT_EQ(DL_ERR_PASSWORD, crypt.setKey(DLString()));
    EXPECT_FALSE(crypt.hasKey());
}

// The password check record of "abc": the first three bytes of its UTF-16LE
// text enciphered with its own key. Archives already written hold this text.
TEST(DLCrypt, PasswordCheckRecordGolden) {
    const DLString password(u"abc");
    DLCrypt crypt;
    DLBuffer text;
    // The plaintext here is the password's own buffer, and the same password supplies the key. The
    // decrypted bytes 'a', 0, 'b' show that only three bytes of the UTF-16LE text are enciphered.
    ASSERT_EQ(DL_OK, crypt.encryptToBase64(password, DLBuffer(password), text));
    const std::string expected = "luObT3ouGep8sN+pf1cDyA==";
    // The Base64 text carries a terminating NUL in its size, which the C-string read on the next
    // line relies on.
    ASSERT_EQ(int(expected.size()) + 1, text.getSize());
    EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(text.getData())));

    DLBuffer plain;
    ASSERT_EQ(DL_OK, crypt.decryptFromBase64(password, text, plain));
    EXPECT_EQ(Bytes({'a', 0, 'b'}), bytesOf(plain));
}

TEST(DLCrypt, BuffersMatchOpenSsl) {
    std::mt19937 rng(9);
    const DLString password(u"S\u00e9same ouvre-toi");
    const Bytes key = keyFor(password);
    for (size_t n : {1u, 15u, 16u, 17u, 100u, 4096u, 50000u}) {
        SCOPED_TRACE(n);
        const Bytes plain = randomBytes(rng, n);
        DLCrypt crypt;
        DLBuffer cipher, back;
        ASSERT_EQ(DL_OK, crypt.encrypt(password, bufferOf(plain), cipher));
        // Padding always adds something: n = 15 gives 16 bytes, while n = 16 and n = 17 both give
        // 32.
        EXPECT_EQ(int((n / 16 + 1) * 16), cipher.getSize());
        EXPECT_EQ(opensslAes256Cbc(key, plain), bytesOf(cipher));
        ASSERT_EQ(DL_OK, crypt.decrypt(password, cipher, back));
        EXPECT_EQ(plain, bytesOf(back));
        EXPECT_EQ(0, crypt.getErrorCount());
    }
}

// Each case runs on a fresh DLCrypt with a preset output buffer. A failure must leave "unchanged"
// in place and record exactly one error carrying the returned code and the file name
// "DLCrypt.cpp".
TEST(DLCrypt, BufferFailuresLeaveTheOutputAlone) {
    const DLString password(u"right");
    DLCrypt crypt;
    DLBuffer cipher;
    ASSERT_EQ(DL_OK, crypt.encrypt(password, bufferOf(std::string("some plain text")), cipher));
    // A valid ciphertext of empty plaintext, so its 16 bytes are padding alone; decrypt must still
    // refuse it.
    const Bytes onlyPadding = opensslAes256Cbc(keyFor(password), Bytes());
    Bytes notMultiple = bytesOf(cipher);
    // "some plain text" is 15 bytes, so its ciphertext is 16 bytes; dropping one byte leaves 15,
    // which is not a whole block.
    notMultiple.pop_back();

    const struct {
        const char* name;
        std::function<int(DLCrypt&, DLBuffer&)> run;
        int code;
    } cases[] = {
        {"encrypt empty input", [&](DLCrypt& c, DLBuffer& o) { return c.encrypt(password, DLBuffer(), o); },
         DL_ERR_ENCRYPT},
        {"encrypt empty password",
         [&](DLCrypt& c, DLBuffer& o) { return c.encrypt(DLString(), bufferOf(std::string("x")), o); },
         DL_ERR_PASSWORD},
        {"decrypt empty password",
         [&](DLCrypt& c, DLBuffer& o) { return c.decrypt(DLString(u""), cipher, o); }, DL_ERR_PASSWORD},
        {"decrypt wrong password",
         [&](DLCrypt& c, DLBuffer& o) { return c.decrypt(DLString(u"wrong"), cipher, o); }, DL_ERR_DECRYPT},
        {"decrypt only padding",
         [&](DLCrypt& c, DLBuffer& o) { return c.decrypt(password, bufferOf(onlyPadding), o); },
         DL_ERR_DECRYPT},
        {"decrypt not a multiple of 16",
         [&](DLCrypt& c, DLBuffer& o) { return c.decrypt(password, bufferOf(notMultiple), o); },
         DL_ERR_DECRYPT},
        {"decrypt empty input", [&](DLCrypt& c, DLBuffer& o) { return c.decrypt(password, DLBuffer(), o); },
         DL_ERR_DECRYPT},
        {"decryptFromBase64 of garbage",
         [&](DLCrypt& c, DLBuffer& o) {
             // Three bytes, two '!' and a NUL, which are not Base64 text.
             return c.decryptFromBase64(password, bufferOf(std::string("!!", 3)), o);
         },
         DL_ERR_DECRYPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DLCrypt crypt;
        DLBuffer output = bufferOf(std::string("unchanged"));
        EXPECT_EQ(c.code, c.run(crypt, output));
        EXPECT_EQ("unchanged", std::string(output.getData(), output.getData() + output.getSize()));
        ASSERT_EQ(1, crypt.getErrorCount());
        EXPECT_EQ(c.code, crypt.getError(0).code);
        EXPECT_EQ("DLCrypt.cpp", crypt.getError(0).file.toUtf8());
    }
}

// Unlike encrypt, encryptToBase64 replaces the output even when it fails, leaving a single NUL
// byte.
TEST(DLCrypt, EncryptToBase64AlwaysSetsTheOutput) {
    DLCrypt crypt;
    DLBuffer output = bufferOf(std::string("old"));
    EXPECT_EQ(DL_ERR_ENCRYPT, crypt.encryptToBase64(DLString(u"pw"), DLBuffer(), output));
    EXPECT_EQ(Bytes({0}), bytesOf(output));
}

TEST(DLCrypt, Base64HelpersCarryTheNulAndSizeFromTheText) {
    // base64Encode ends its text with a NUL, even for empty input.
    DLBuffer text = DLCrypt::base64Encode(bufferOf(std::string("foob")));
    EXPECT_EQ(Bytes({'Z', 'm', '9', 'v', 'Y', 'g', '=', '=', 0}), bytesOf(text));
    EXPECT_EQ(Bytes({0}), bytesOf(DLCrypt::base64Encode(DLBuffer())));

    // Decoding stops at the first NUL, skips CR and LF, accepts surplus '=' after a full group,
    // and drops a group that is incomplete, as in "QU".
    const struct {
        std::string text;
        std::string plain;
    } cases[] = {
        {std::string("Zm9vYg==\0", 9), "foob"},
        {"Zm9vYg==", "foob"}, // no NUL: read to the end
        {std::string("Zm9v\0YmFy", 9), "foo"},
        {std::string("QUJD==\0", 7), "ABC"},
        {std::string("QUJDQUJD=\0", 10), "ABCABC"},
        {std::string("Zm9v\r\nYmFy\0", 11), "foobar"},
        {std::string("QU\0", 3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DLBuffer decoded = DLCrypt::base64Decode(bufferOf(c.text));
        EXPECT_EQ(Bytes(c.plain.begin(), c.plain.end()), bytesOf(decoded));
    }
}

// Chunk calls fail until a key is set, and a refused setKey does not supply one. A failed call
// leaves outLength at its earlier value of -1.
TEST(DLCrypt, ChunksNeedAKeyAndRoom) {
    std::mt19937 rng(4);
    const Bytes plain = randomBytes(rng, 1000);
    Bytes cipher(1024), back(1024);
    int outLength = -1;

    DLCrypt noKey;
    EXPECT_EQ(DL_ERR_ENCRYPT, noKey.encryptChunk(plain.data(), 1000, cipher.data(), 1024, outLength));
    EXPECT_EQ(DL_ERR_DECRYPT, noKey.decryptChunk(cipher.data(), 1008, back.data(), 1024, outLength));
    EXPECT_EQ(DL_ERR_PASSWORD, noKey.setKey(DLString()));
    EXPECT_EQ(DL_ERR_ENCRYPT, noKey.encryptChunk(plain.data(), 1000, cipher.data(), 1024, outLength));
    EXPECT_EQ(-1, outLength);

    DLCrypt crypt;
    ASSERT_EQ(DL_OK, crypt.setKey(DLString(u"chunk key")));
    EXPECT_EQ(DL_ERR_ENCRYPT, crypt.encryptChunk(plain.data(), 0, cipher.data(), 1024, outLength));
    // 1000 bytes pad to 63 blocks, or 1008 bytes, so a room of 1007 is refused and a room of 1008
    // is enough.
    EXPECT_EQ(DL_ERR_ENCRYPT, crypt.encryptChunk(plain.data(), 1000, cipher.data(), 1007, outLength));
    ASSERT_EQ(DL_OK, crypt.encryptChunk(plain.data(), 1000, cipher.data(), 1008, outLength));
    ASSERT_EQ(1008, outLength);
    EXPECT_EQ(opensslAes256Cbc(keyFor(DLString(u"chunk key")), plain),
              Bytes(cipher.begin(), cipher.begin() + 1008));

    // Decrypting needs room for the 1000 plaintext bytes, not for the whole 1008, and the cipher
    // length must be a multiple of 16.
    EXPECT_EQ(DL_ERR_DECRYPT, crypt.decryptChunk(cipher.data(), 1008, back.data(), 999, outLength));
    EXPECT_EQ(DL_ERR_DECRYPT, crypt.decryptChunk(cipher.data(), 1007, back.data(), 1024, outLength));
    ASSERT_EQ(DL_OK, crypt.decryptChunk(cipher.data(), 1008, back.data(), 1000, outLength));
    ASSERT_EQ(1000, outLength);
    EXPECT_EQ(plain, Bytes(back.begin(), back.begin() + 1000));

    DLCrypt other;
    ASSERT_EQ(DL_OK, other.setKey(DLString(u"another key")));
    // Under a different key the same chunk fails as a decrypt error rather than giving wrong
    // bytes.
    EXPECT_EQ(DL_ERR_DECRYPT, other.decryptChunk(cipher.data(), 1008, back.data(), 1024, outLength));
}

// The packed output must be a plain zlib stream that uncompress reads back. It must not depend on
// the level's input kind, and compressXml working from a growable buffer must give exactly the
// same bytes as compressBuffer.
TEST(DLCrypt, CompressedBuffersInflateToTheInput) {
    std::mt19937 rng(2);
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "<value id=\"" + std::to_string(i) + "\">text</value>\n";
    const Bytes incompressible = randomBytes(rng, 3);
    const struct {
        const char* name;
        Bytes plain;
    } cases[] = {
        {"empty", Bytes()},
        {"short and incompressible", incompressible},
        {"random", randomBytes(rng, 70000)},
        {"xml", Bytes(text.begin(), text.end())},
    };
    for (const auto& c : cases) {
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(testing::Message() << c.name << " level " << level);
            DLCrypt crypt;
            DLBuffer packed;
            ASSERT_EQ(DL_OK, crypt.compressBuffer(bufferOf(c.plain), packed, level));
            EXPECT_EQ(c.plain, zlibInflate(bytesOf(packed), c.plain.size()));
            if (c.plain.empty()) {
                // Empty input still gives a complete zlib stream of 8 bytes.
                EXPECT_EQ(8, packed.getSize());
            }

            // A small initial size and a small growth step make the appends below grow the buffer
            // many times before compressXml reads it.
            DLGrowableBuffer growable(16, 16);
            // Nothing is appended for empty input, so no null data pointer reaches append.
            if (!c.plain.empty())
                growable.append(c.plain.data(), int(c.plain.size()));
            DLBuffer packedXml;
            ASSERT_EQ(DL_OK, crypt.compressXml(growable, packedXml, level));
            EXPECT_EQ(bytesOf(packed), bytesOf(packedXml));

            DLBuffer back;
            ASSERT_EQ(DL_OK, crypt.uncompressBuffer(packed, back, int(c.plain.size())));
            EXPECT_EQ(c.plain, bytesOf(back));
        }
    }
}

TEST(DLCrypt, UncompressBufferRoom) {
    const std::string text(5000, 'q');
    DLCrypt crypt;
    DLBuffer packed, back;
    ASSERT_EQ(DL_OK, crypt.compressBuffer(bufferOf(text), packed, 6));
    // A larger plain size than the text keeps the text's real length.
    ASSERT_EQ(DL_OK, crypt.uncompressBuffer(packed, back, 100000000));
    EXPECT_EQ(5000, back.getSize());
    // Too little room fails with zlib's code and leaves the output alone.
    DLBuffer untouched = bufferOf(std::string("x"));
    // A room of 4999 for 5000 bytes is too small; zlib's code is recorded in the error's
    // description.
    EXPECT_EQ(DL_ERR_ZLIB, crypt.uncompressBuffer(packed, untouched, 4999));
    EXPECT_EQ("ZLIB returned: -5", lastDescription(crypt));
    EXPECT_EQ(1, untouched.getSize());
    EXPECT_EQ(DL_ERR_ZLIB, crypt.uncompressBuffer(bufferOf(std::string("not zlib at all")), untouched, 100));
    EXPECT_EQ("ZLIB returned: -3", lastDescription(crypt));
    EXPECT_EQ(1, untouched.getSize());
}

// One inflater for many texts in turn: whatever a text before left in it (a
// damaged stream, one cut short that needed zlib's window, too little room,
// no room at all), the next text gives the bytes and the code a new one gives.
TEST(DLCrypt, ReusedInflaterGivesWhatANewOneGives) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "<field id=\"" + std::to_string(i) + "\">value " + std::to_string(i * 7919) + "</field>\n";
    DLCrypt crypt;
    DLBuffer packed;
    ASSERT_EQ(DL_OK, crypt.compressBuffer(bufferOf(text), packed, 6));
    const Bytes good = bytesOf(packed);
    Bytes flipped = good;
    // Three ways of damaging the stream: a byte flipped in the middle, the first half kept alone,
    // and one bit changed in the last byte of the trailing check sum.
    flipped[flipped.size() / 2] ^= 0x55;
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes badSum = good;
    badSum.back() ^= 1;
    const int size = static_cast<int>(text.size());
    const struct {
        const char* name;
        Bytes input;
        int room;
    } cases[] = {
        {"good", good, size},
        {"damaged", flipped, size},
        {"cut short", cut, size},
        {"check sum", badSum, size},
        {"too little room", good, size - 1},
        {"no room", good, 0},
        {"more room", good, size + 500},
    };
    // Storage has room + kInflateSlack + 1 bytes, but the slack is offered only when there is room
    // at all. produced may stay at -1, so it is clamped to 0 before the copy.
    const auto inflateWith = [](DLCrypt::SecretInflater& inflater, const Bytes& input, int room,
                                std::string& out) {
        std::vector<unsigned char> store(static_cast<size_t>(room) + DLCrypt::kInflateSlack + 1);
        int produced = -1;
        const int rc = inflater.inflate(input.data(), static_cast<int>(input.size()), store.data(), room,
                                        &produced, room > 0 ? DLCrypt::kInflateSlack : 0);
        out.assign(reinterpret_cast<const char*>(store.data()), static_cast<size_t>(std::max(produced, 0)));
        return rc;
    };
    // Every ordered pair of the seven cases, 49 in all. Each pair compares a reused inflater's
    // second result with what a fresh inflater gives for the same input.
    for (const auto& before : cases) {
        for (const auto& after : cases) {
            SCOPED_TRACE(testing::Message() << before.name << ", then " << after.name);
            DLCrypt::SecretInflater fresh, reused;
            std::string expected, got, ignored;
            const int expectedCode = inflateWith(fresh, after.input, after.room, expected);
            inflateWith(reused, before.input, before.room, ignored);
            EXPECT_EQ(expectedCode, inflateWith(reused, after.input, after.room, got));
            EXPECT_EQ(expected, got);
        }
    }
    // The codes themselves are those of one inflate each.
    std::string out;
    DLCrypt::SecretInflater inflater;
    EXPECT_EQ(Z_OK, inflateWith(inflater, good, size, out));
    EXPECT_EQ(text, out);
    // A stream cut short reports a data error here, not a buffer error.
    EXPECT_EQ(Z_DATA_ERROR, inflateWith(inflater, cut, size, out));
    EXPECT_EQ(Z_BUF_ERROR, inflateWith(inflater, good, size - 1, out));
    EXPECT_EQ(Z_OK, inflateWith(inflater, good, size + 500, out));
    EXPECT_EQ(text, out);
}

TEST(DLCrypt, ChunkCompression) {
    // The three values fit n + n/10 + 12: 50000 + 5000 + 12 = 55012, 0 + 0 + 12 = 12, and 1 + 0 +
    // 12 = 13.
    EXPECT_EQ(55012, DLCrypt::compressChunkRoom(50000));
    EXPECT_EQ(12, DLCrypt::compressChunkRoom(0));
    EXPECT_EQ(13, DLCrypt::compressChunkRoom(1));

    std::mt19937 rng(8);
    const struct {
        const char* name;
        Bytes piece;
    } cases[] = {
        {"empty piece", Bytes()},
        {"full incompressible piece", randomBytes(rng, 50000)},
        {"full compressible piece", Bytes(50000, 'z')},
        {"short piece", randomBytes(rng, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DLCrypt crypt;
        Bytes chunk(55000);
        int chunkLength = -1;
        const int n = int(c.piece.size());
        // Level 1, into a 55000-byte destination; chunkLength must become positive, even for an
        // empty piece.
        ASSERT_EQ(DL_OK, crypt.compressChunk(c.piece.data(), n, 1, chunk.data(), 55000, chunkLength));
        ASSERT_GT(chunkLength, 0);
        chunk.resize(size_t(chunkLength));
        if (n == 0) {
            EXPECT_EQ(8, chunkLength);
        }
        EXPECT_EQ(c.piece, zlibInflate(chunk, c.piece.size()));

        Bytes piece(50000);
        int room = 50000;
        // room goes in as the capacity and comes back as the number of bytes produced.
        ASSERT_EQ(DL_OK, crypt.uncompressChunk(chunk.data(), chunkLength, piece.data(), room));
        EXPECT_EQ(n, room);
        EXPECT_EQ(c.piece, Bytes(piece.begin(), piece.begin() + n));
    }

    // zlib never gets more room than the destination has.
    const Bytes piece = randomBytes(rng, 1000);
    Bytes small(500);
    int length = -1;
    DLCrypt crypt;
    // 1000 random bytes cannot fit in 500 bytes of room; the call fails with zlib's code and
    // leaves length at -1.
    EXPECT_EQ(DL_ERR_ZLIB, crypt.compressChunk(piece.data(), 1000, 1, small.data(), 500, length));
    EXPECT_EQ("ZLIB returned: -5", lastDescription(crypt));
    EXPECT_EQ(-1, length);

    Bytes chunk(2000);
    ASSERT_EQ(DL_OK, crypt.compressChunk(piece.data(), 1000, 1, chunk.data(), 2000, length));
    Bytes almost(999);
    int room = 999;
    // One byte short of the 1000 plaintext bytes, so uncompressChunk fails rather than truncating.
    EXPECT_EQ(DL_ERR_ZLIB, crypt.uncompressChunk(chunk.data(), length, almost.data(), room));
    EXPECT_EQ("ZLIB returned: -5", lastDescription(crypt));
}

TEST(DLCrypt, TextConversion) {
    EXPECT_EQ(u"gr\u00fc\u00dfe \U0001F600", DLCrypt::utf8ToString("gr\xc3\xbc\xc3\x9f"
                                                                   "e \xf0\x9f\x98\x80")
                                                 .view());
    // A lead byte with no continuation byte becomes U+FFFD, and the 'b' after it is kept.
    EXPECT_EQ(u"a\ufffdb", DLCrypt::utf8ToString("a\xc3"
                                                 "b")
                               .view());
    EXPECT_TRUE(DLCrypt::utf8ToString(nullptr).isEmpty());

    int length = -1;
    char* utf8 = DLCrypt::stringToUtf8(u"gr\u00fc\u00dfe \U0001F600", length);
    ASSERT_NE(nullptr, utf8);
    EXPECT_EQ(std::string("gr\xc3\xbc\xc3\x9f"
                          "e \xf0\x9f\x98\x80"),
              utf8);
    // The length counts UTF-8 bytes without the NUL: 1 + 1 + 2 + 2 + 1 + 1 + 4 = 12.
    EXPECT_EQ(12, length);
    DLCrypt::releaseUtf8(utf8);

    // A null input returns a shared empty string with length 0. Releasing it is harmless, and the
    // same pointer comes back on the next call.
    char* empty = DLCrypt::stringToUtf8(nullptr, length);
    EXPECT_STREQ("", empty);
    EXPECT_EQ(0, length);
    DLCrypt::releaseUtf8(empty); // the shared empty string is left alone
    EXPECT_EQ(empty, DLCrypt::stringToUtf8(nullptr, length));
}

} // namespace
