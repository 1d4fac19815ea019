/*
 * Parses an archive file byte by byte to check what a writer produced: a 281-byte header, a zlib
 * block holding the XML text, then records, each a 135-byte header followed by length-prefixed
 * chunks. read walks the buffer once with a cursor and stops at the first mismatch. It returns a
 * Result whose error names that mismatch, and fields filled before it stay set. Each compressed
 * block is inflated and then deflated again and compared byte for byte, which pins the zlib level:
 * 6 for the XML, 1 for chunks. Chunks of records listed in enciphered are first deciphered with
 * AES-256-CBC, a zero vector and the key that keyFor builds.
 */
#include "IndependentArchiveReader.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
// Reads a little-endian 32-bit value: bytes 10 27 00 00 give 0x2710, which is 10000.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Converts UTF-16 to UTF-8 and joins a high surrogate with a following low one: 0xD83D 0xDD11
// gives 0x10000 + (0x3D << 10) + 0x111 = 0x1F511, written as four bytes. A surrogate without its
// partner falls through and is written as a three-byte sequence.
std::string utf16ToUtf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Deciphers n bytes; the key must hold the 32 bytes that AES-256 reads. The output gets 16 spare
// bytes because the final call may write up to one block, then it is cut to the bytes produced. On
// any failure, including bad padding at the final step, the output is emptied and false is
// returned.
bool decipher(const std::vector<unsigned char>& key, const unsigned char* in, int n,
              std::vector<unsigned char>& out) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char iv[16] = {};
    out.assign(size_t(n) + 16, 0);
    int a = 0, b = 0;
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv) == 1 &&
                    EVP_DecryptUpdate(ctx, out.data(), &a, in, n) == 1 &&
                    EVP_DecryptFinal_ex(ctx, out.data() + a, &b) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok ? size_t(a + b) : 0);
    return ok;
}

// Inflates a whole zlib stream into at most room bytes. uncompress fails when the output would
// exceed room, so a piece of 50001 bytes is rejected for a room of 50000. A room of zero still
// allocates one byte so that data() has storage.
bool inflateAll(const unsigned char* in, size_t n, size_t room, std::vector<unsigned char>& out) {
    out.assign(room ? room : 1, 0);
    uLongf got = room;
    if (uncompress(out.data(), &got, in, uLong(n)) != Z_OK)
        return false;
    out.resize(got);
    return true;
}

// Compresses into a buffer of compressBound size and keeps only the bytes written. When n is zero,
// a non-null pointer is passed in place of in.
std::vector<unsigned char> deflateAt(const unsigned char* in, size_t n, int level) {
    std::vector<unsigned char> out(compressBound(uLong(n)));
    uLongf got = out.size();
    compress2(out.data(), &got, n ? in : reinterpret_cast<const unsigned char*>(""), uLong(n), level);
    out.resize(got);
    return out;
}
} // namespace

uint32_t IndependentArchiveReader::signedAdler(const unsigned char* p, size_t n) {
    // zlib's procedure, each byte sign-extended, sums in wrapping uint32.
    uint32_t a = 1, b = 0;
    while (n > 0) {
        // Sums are reduced modulo 65521 after each run of at most 5552 bytes, the run length zlib
        // uses, and the result packs b above a.
        const size_t block = n < 5552 ? n : 5552;
        for (size_t i = 0; i < block; ++i) {
            // Byte 0xFF adds 0xFFFFFFFF here, which in wrapping arithmetic takes one from a.
            a += uint32_t(int32_t(int8_t(p[i])));
            b += a;
        }
        a %= 65521;
        b %= 65521;
        p += block;
        n -= block;
    }
    return b << 16 | a;
}

std::vector<unsigned char> IndependentArchiveReader::keyFor(const std::u16string& password) {
    const std::string bytes = utf16ToUtf8(password);
    std::vector<unsigned char> key(32);
    for (size_t i = 0; i < 32; ++i)
        key[i] =
            (i < password.size() && i < bytes.size()) ? (unsigned char)bytes[i] : (unsigned char)(i + 0x20);
    return key;
}

// A file that cannot be opened yields an empty vector, which read then rejects as shorter than the
// header.
std::vector<unsigned char> IndependentArchiveReader::slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

IndependentArchiveReader::Result IndependentArchiveReader::readFile(const std::string& path,
                                                                    const std::set<int>& enciphered,
                                                                    const std::u16string& password) {
    return read(slurp(path), enciphered, password);
}

IndependentArchiveReader::Result IndependentArchiveReader::read(const std::vector<unsigned char>& f,
                                                                const std::set<int>& enciphered,
                                                                const std::u16string& password) {
    Result r;
    // Stores the reason and returns a copy of r, so fields parsed so far come back along with the
    // error.
    auto bad = [&](const std::string& why) {
        r.error = why;
        return r;
    };
    // Byte 0 is the version, bytes 1 to 100 and 181 to 280 are '*', bytes 101 to 164 hold a
    // 64-character signature, and bytes 165 to 180 hold four little-endian values.
    if (f.size() < 281)
        return bad("shorter than the header");
    if (f[0] != 1)
        return bad("version byte");
    for (int i = 1; i <= 100; ++i)
        if (f[i] != '*' || f[180 + i] != '*')
            return bad("reserved header bytes");
    for (int i = 101; i < 165; ++i)
        if (!((f[i] >= '0' && f[i] <= '9') || (f[i] >= 'a' && f[i] <= 'f')))
            return bad("signature is not lowercase hex");
    r.compressedSize = int32_t(le32(&f[165]));
    r.plainSize = int32_t(le32(&f[169]));
    r.plainChecksum = le32(&f[173]);
    r.compressedChecksum = le32(&f[177]);
    // Sizes are read as signed, so a value with its top bit set fails here, as does a block that
    // runs past the file.
    if (r.compressedSize <= 0 || r.plainSize <= 0 || 281 + size_t(r.compressedSize) > f.size())
        return bad("data block sizes");
    const unsigned char* block = &f[281];
    // The header checksums use the signed-byte sum, while record checksums below use zlib's own
    // adler32.
    if (signedAdler(block, size_t(r.compressedSize)) != r.compressedChecksum)
        return bad("compressed checksum");
    std::vector<unsigned char> xml;
    if (!inflateAll(block, size_t(r.compressedSize), size_t(r.plainSize), xml) ||
        xml.size() != size_t(r.plainSize))
        return bad("data block does not inflate to plainSize");
    if (signedAdler(xml.data(), xml.size()) != r.plainChecksum)
        return bad("plain checksum");
    // Rejects a block that inflates correctly but does not match level 6 of this text byte for
    // byte.
    if (deflateAt(xml.data(), xml.size(), 6) != std::vector<unsigned char>(block, block + r.compressedSize))
        return bad("data block is not compress2 level 6 of the text");
    r.xml.assign(xml.begin(), xml.end());

    const std::vector<unsigned char> key = keyFor(password);
    // Records follow the data block back to back until the file ends; a file with nothing after
    // the block has no records.
    size_t at = 281 + size_t(r.compressedSize);
    while (at < f.size()) {
        Record rec;
        rec.headerOffset = int64_t(at);
        // A record header is 135 bytes: the id as 9 UTF-16LE digits in bytes 0 to 17, four
        // little-endian values at 18, 22, 26 and 30, the flag at 34, and '*' in bytes 35 to 134.
        if (f.size() - at < 135)
            return bad("record header cut short");
        const unsigned char* h = &f[at];
        for (int i = 0; i < 9; ++i) {
            if (h[2 * i] < '0' || h[2 * i] > '9' || h[2 * i + 1] != 0)
                return bad("record id is not 9 UTF-16LE digits");
            // Digits accumulate most significant first; nine digits reach at most 999999999, which
            // fits in int.
            rec.id = rec.id * 10 + (h[2 * i] - '0');
        }
        rec.storedSize = int32_t(le32(h + 18));
        rec.plainSize = int32_t(le32(h + 22));
        rec.plainChecksum = le32(h + 26);
        rec.storedChecksum = le32(h + 30);
        rec.flag = h[34];
        if (rec.flag != 1)
            return bad("record flag");
        for (int i = 35; i < 135; ++i)
            if (h[i] != '*')
                return bad("record reserved bytes");
        at += 135;
        // storedSize is checked for a negative value before the cast, and f.size() - at cannot
        // wrap because at has not passed the end of the file.
        if (rec.storedSize < 0 || f.size() - at < size_t(rec.storedSize))
            return bad("storedSize beyond the file");
        const size_t end = at + size_t(rec.storedSize);
        const bool cipher = enciphered.count(rec.id) > 0;
        // adler32(0, nullptr, 0) gives zlib's starting value. storedSum covers chunk bytes as
        // stored, before deciphering, and plainSum covers the inflated pieces; both run across the
        // whole record.
        uLong storedSum = adler32(0, nullptr, 0), plainSum = adler32(0, nullptr, 0);
        bool lastSeen = false;
        // Each chunk is a 4-byte length L followed by L bytes. Every piece before the last must
        // inflate to exactly 50000 bytes and the last to fewer. Content of 120000 bytes is three
        // pieces of 50000, 50000 and 20000; exactly 100000 bytes needs a third chunk that inflates
        // to nothing.
        while (at < end) {
            if (lastSeen)
                return bad("chunk after a short piece");
            if (end - at < 4)
                return bad("chunk length cut short");
            const int32_t len = int32_t(le32(&f[at]));
            at += 4;
            if (len <= 0 || size_t(len) > end - at)
                return bad("chunk length out of the record");
            rec.chunkLengths.push_back(len);
            const unsigned char* c = &f[at];
            storedSum = adler32(storedSum, c, uInt(len));
            std::vector<unsigned char> zipped(c, c + len);
            if (cipher) {
                if (len % 16 != 0)
                    return bad("enciphered chunk not a multiple of 16");
                if (!decipher(key, c, len, zipped))
                    return bad("chunk does not decipher");
                // PKCS#7 always adds 1 to 16 bytes, so L must be the next multiple of 16 above the
                // deciphered length: 20 bytes require an L of 32, and 32 bytes require 48.
                if (size_t(len) != (zipped.size() / 16 + 1) * 16)
                    return bad("padding is not PKCS#7 of the stream");
            }
            std::vector<unsigned char> piece;
            if (!inflateAll(zipped.data(), zipped.size(), 50000, piece))
                return bad("chunk does not inflate into 50000 bytes");
            // For an enciphered chunk, the comparison is with the deciphered bytes, not the stored
            // ones.
            if (deflateAt(piece.data(), piece.size(), 1) != zipped)
                return bad("chunk is not compress2 level 1 of its piece");
            rec.pieceSizes.push_back(int32_t(piece.size()));
            plainSum = adler32(plainSum, piece.data(), uInt(piece.size()));
            rec.content.insert(rec.content.end(), piece.begin(), piece.end());
            lastSeen = piece.size() < 50000;
            at += size_t(len);
        }
        // A record with no chunks, or whose every chunk inflates to 50000 bytes, fails here.
        if (!lastSeen)
            return bad("record does not end with a short piece");
        if (rec.content.size() != size_t(rec.plainSize))
            return bad("plainSize");
        if (uint32_t(plainSum) != rec.plainChecksum || uint32_t(storedSum) != rec.storedChecksum)
            return bad("record checksums");
        r.records.push_back(std::move(rec));
    }
    return r;
}
