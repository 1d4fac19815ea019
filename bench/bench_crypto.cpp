// Throughput of the cipher, Base64 and chunk compression services against the
// references they must keep up with (OpenSSL, zlib), on the same bytes in the
// same run. Prints MB/s and our speed as a ratio of the reference's.
#include "DLBase64.h"
#include "DLBuffer.h"
#include "DLCrypt.h"
#include "DLRijndael.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Best MB/s of each side over a few rounds, each running the work long enough
// to time; the two sides take turns so that clock changes hit both alike.
double timeOnce(size_t bytesPerCall, const std::function<void()>& work) {
    // Repeats work at least once and until 0.1 s have passed, then returns the bytes handled per
    // second in MB: 2,000 calls on 50,000 bytes in 0.1 s give 1,000 MB/s.
    int calls = 0;
    const auto start = Clock::now();
    double seconds = 0;
    do {
        work();
        ++calls;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.1);
    return double(bytesPerCall) * calls / seconds / 1e6;
}

std::pair<double, double> throughput(size_t bytesPerCall, const std::function<void()>& ours,
                                     const std::function<void()>& reference) {
    double bestOurs = 0, bestReference = 0;
    // Five alternating rounds; the highest rate of each side is kept.
    for (int round = 0; round < 5; ++round) {
        bestOurs = std::max(bestOurs, timeOnce(bytesPerCall, ours));
        bestReference = std::max(bestReference, timeOnce(bytesPerCall, reference));
    }
    return {bestOurs, bestReference};
}

void report(const char* what, size_t size, double ours, double reference, const char* referenceName) {
    // The ratio is our speed over the reference's, so above 1 means ours is faster.
    std::printf("%-28s %8zu B  ours %9.1f MB/s  %-8s %9.1f MB/s  ratio %.2f\n", what, size, ours,
                referenceName, reference, ours / reference);
}

// A seeded generator, so the same seed gives the same bytes in every run.
Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// Text-like bytes that compress roughly as data.xml and attachments do.
Bytes textBytes(size_t n) {
    std::string s;
    std::mt19937 rng(1);
    const char* words[] = {"<field id=\"", "\">",   "</field>\n", "account ",
                           "number ",      "1234 ", "bank ",      "card "};
    while (s.size() < n)
        s += words[rng() % 8] + std::to_string(rng() % 1000);
    return Bytes(s.begin(), s.begin() + n);
}

struct OpenSslCbc {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~OpenSslCbc() { EVP_CIPHER_CTX_free(ctx); }
    // Sets the context up again on every call with a zero vector, so each run stands alone;
    // returns the output length including padding.
    int run(bool encrypt, const uint8_t* key, const uint8_t* in, int n, uint8_t* out) {
        static const uint8_t iv[16] = {};
        int n1 = 0, n2 = 0;
        EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
        EVP_CipherUpdate(ctx, out, &n1, in, n);
        EVP_CipherFinal_ex(ctx, out + n1, &n2);
        return n1 + n2;
    }
};

void benchAes(size_t size, DLRijndael::Path path) {
    // Holds DLRijndael to the given path for this benchmark; the last line sets Wide back
    // afterwards.
    DLRijndael::limitPath(path);
    const Bytes plain = randomBytes(size, 3);
    const Bytes key = randomBytes(32, 4);
    // Each output buffer has 16 bytes to spare for the padding block.
    Bytes cipher(size + 16), back(size + 16), reference(size + 16);
    const int n = int(size);
    OpenSslCbc ossl;

    // A fresh cipher object per call, as DLCrypt sets one up per chunk.
    auto ourEncrypt = [&] {
        DLRijndael aes;
        aes.init(DLRijndael::CBC, DLRijndael::Encrypt, key.data(), DLRijndael::Key32Bytes);
        aes.padEncrypt(plain.data(), n, cipher.data());
    };
    ourEncrypt();
    const int cipherLength = ossl.run(true, key.data(), plain.data(), n, reference.data());
    // Checked once before timing, over the whole OpenSSL output, so both sides must agree on key,
    // mode, vector and padding.
    if (std::memcmp(cipher.data(), reference.data(), size_t(cipherLength)) != 0)
        std::printf("MISMATCH against OpenSSL\n");
    auto ourDecrypt = [&] {
        DLRijndael aes;
        aes.init(DLRijndael::CBC, DLRijndael::Decrypt, key.data(), DLRijndael::Key32Bytes);
        aes.padDecrypt(cipher.data(), cipherLength, back.data());
    };

    const auto [encOurs, encRef] =
        throughput(size, ourEncrypt, [&] { ossl.run(true, key.data(), plain.data(), n, reference.data()); });
    const auto [decOurs, decRef] = throughput(size, ourDecrypt, [&] {
        ossl.run(false, key.data(), cipher.data(), cipherLength, reference.data());
    });
    // Indexed by path: paths 0 and 1 get a suffix, path 2 gets none.
    const char* names[] = {" (tables)", " (AES-NI)", ""};
    std::string label = std::string("AES-256-CBC encipher") + names[path];
    report(label.c_str(), size, encOurs, encRef, "OpenSSL");
    label = std::string("AES-256-CBC decipher") + names[path];
    report(label.c_str(), size, decOurs, decRef, "OpenSSL");
    DLRijndael::limitPath(DLRijndael::Wide);
}

void benchBase64(size_t size) {
    const Bytes data = randomBytes(size, 5);
    // The size comes from encodedSize, and the memcmp below covers all of it, including the
    // terminator that EVP_EncodeBlock writes.
    std::vector<char> ours(size_t(DLBase64::encodedSize(int(size))));
    std::vector<unsigned char> reference(ours.size());
    const auto [o, r] = throughput(
        size, [&] { DLBase64::encode(data.data(), int(size), ours.data()); },
        [&] { EVP_EncodeBlock(reference.data(), data.data(), int(size)); });
    if (std::memcmp(ours.data(), reference.data(), ours.size()) != 0)
        std::printf("MISMATCH against OpenSSL\n");
    report("Base64 encode", size, o, r, "OpenSSL");

    // Decoding as unlocking does it: the text with its NUL through DLCrypt,
    // which counts the bytes, sizes the buffer and decodes.
    DLBuffer text;
    text.setSize(int(ours.size()));
    std::memcpy(text.getData(), ours.data(), ours.size());
    // The reference decodes only the characters, not the terminating NUL that text keeps.
    const int textLength = int(ours.size()) - 1;
    // EVP_DecodeBlock writes three bytes for every four characters, padding included, so it can
    // write up to two bytes past size.
    std::vector<unsigned char> decoded(size + 3);
    DLBuffer back;
    const auto [d, dr] = throughput(
        size, [&] { back = DLCrypt::base64Decode(text); },
        [&] {
            EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(ours.data()), textLength);
        });
    // Only our decoder's result is checked, for both length and content.
    if (back.getSize() != int(size) || std::memcmp(back.getData(), data.data(), size) != 0)
        std::printf("MISMATCH after decoding\n");
    report("Base64 decode", size, d, dr, "OpenSSL");
}

void benchCompressChunk(const char* what, const Bytes& piece) {
    DLCrypt crypt;
    const int n = int(piece.size());
    // Both sides get the room that compressChunkRoom gives for n bytes, so pieces that grow under
    // deflate still fit; level 1 is used on both.
    Bytes ours(size_t(DLCrypt::compressChunkRoom(n))), reference(ours.size());
    int outLength = 0;
    const auto [o, r] = throughput(
        piece.size(),
        [&] { crypt.compressChunk(piece.data(), n, 1, ours.data(), int(ours.size()), outLength); },
        [&] {
            uLongf len = uLongf(reference.size());
            compress2(reference.data(), &len, piece.data(), uLong(n), 1);
        });
    report(what, piece.size(), o, r, "zlib");
}

} // namespace

int main() {
    // Indexed by the value of widestPath(), in the order of the Path values that the loop below
    // counts down.
    const char* pathNames[] = {"tables", "AES instructions", "AES instructions on 512-bit registers"};
    std::printf("Widest AES path: %s\n\n", pathNames[DLRijndael::widestPath()]);
    // chunk matches the archive's 50,000-byte pieces; mib is 1,048,576 bytes.
    const size_t chunk = 50000, mib = 1 << 20;
    // The path the program takes first, then each narrower one.
    for (int path = DLRijndael::widestPath(); path >= DLRijndael::Tables; --path)
        for (size_t size : {chunk, mib})
            benchAes(size, DLRijndael::Path(path));
    for (size_t size : {chunk, mib})
        benchBase64(size);
    // Text-like and random pieces show compression on the two kinds of bytes that the archive
    // bench also uses.
    benchCompressChunk("compressChunk L1 (text)", textBytes(chunk));
    benchCompressChunk("compressChunk L1 (random)", randomBytes(chunk, 6));
    return 0;
}
