#pragma once
// Byte layout of an archive file: a 281-byte header, the zlib-compressed
// data.xml block, then one 135-byte record header per attached file followed
// by its chunks (int32 length + bytes; each chunk one zlib stream of a piece of
// at most 50000 bytes, AES-256-CBC enciphered for files of encrypted items).
// All integers are little-endian int32.
#include <cstdint>

class DLArchiveFormat {
public:
    static constexpr int kHeaderSize = 281;
    static constexpr int kReservedSize = 100;
    static constexpr int kSignatureSize = 64;
    static constexpr int kVersionOffset = 0;
    static constexpr int kSignatureOffset = 101;
    static constexpr int kCompressedSizeOffset = 165;
    static constexpr int kPlainSizeOffset = 169;
    static constexpr int kPlainChecksumOffset = 173;
    static constexpr int kCompressedChecksumOffset = 177;
    static constexpr unsigned char kVersion = 1;
    static constexpr unsigned char kReservedByte = 0x2A;
    static constexpr int kXmlLevel = 6;

    static constexpr int kRecordHeaderSize = 135;
    static constexpr int kIdUnits = 9;
    static constexpr int kStoredSizeOffset = 18;
    static constexpr int kRecordPlainSizeOffset = 22;
    static constexpr int kRecordPlainChecksumOffset = 26;
    static constexpr int kStoredChecksumOffset = 30;
    static constexpr int kFlagOffset = 34;
    static constexpr unsigned char kFlag = 1;

    static constexpr int kPieceSize = 50000;
    static constexpr int kChunkLevel = 1;
    // Room for one stored chunk and for a deciphered one. A chunk made from a
    // full piece of random bytes stays far below either.
    static constexpr int kChunkRoom = 55020;
    static constexpr int kMaxChunk = 55000;
    // The smallest zlib stream (an empty piece) is 8 bytes.
    static constexpr int kMinChunk = 8;

    // The same fixed value in every archive; readers never look at it.
    static const char kSignature[kSignatureSize + 1];

    static void putInt32(unsigned char* p, uint32_t v) {
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
        p[2] = static_cast<unsigned char>(v >> 16);
        p[3] = static_cast<unsigned char>(v >> 24);
    }
    static int32_t getInt32(const unsigned char* p) {
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }

    // The 180 bytes from the signature to the end of the header (offset 101).
    static void buildHeaderTail(unsigned char* out, int32_t compressedSize, int32_t plainSize,
                                uint32_t plainChecksum, uint32_t compressedChecksum);
    // A record header; false when the id does not have exactly 9 digits.
    static bool buildRecordHeader(unsigned char* out, int id, int32_t storedSize, int32_t plainSize,
                                  uint32_t plainChecksum, uint32_t storedChecksum);
    // The id of a record header: 9 UTF-16LE decimal digits; false for anything else.
    static bool parseRecordId(const unsigned char* p, int& id);
};
