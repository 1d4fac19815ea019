/*
 * Builds and checks the fixed-layout parts of an archive file. buildHeaderTail fills the 180
 * header bytes after the version byte and the first reserved block. buildRecordHeader and
 * parseRecordId write and read the 135-byte record header, which starts with a 9-digit id in
 * UTF-16LE.
 */
#include "DLArchiveFormat.h"

#include <cstring>

const char DLArchiveFormat::kSignature[kSignatureSize + 1] =
    "5f0c6e2a91d84b37a0e3c58f16b2d94e7c03a1f85e62b9d40c7a3e1f958b26d0";

// Writes the 64 signature bytes, the four int32 values at header offsets 165, 169, 173 and 177,
// then 100 reserved bytes, so 64 + 16 + 100 = 180 bytes in all.
void DLArchiveFormat::buildHeaderTail(unsigned char* out, int32_t compressedSize, int32_t plainSize,
                                      uint32_t plainChecksum, uint32_t compressedChecksum) {
    std::memcpy(out, kSignature, kSignatureSize);
    unsigned char* p = out + kSignatureSize;
    putInt32(p, static_cast<uint32_t>(compressedSize));
    putInt32(p + 4, static_cast<uint32_t>(plainSize));
    putInt32(p + 8, plainChecksum);
    putInt32(p + 12, compressedChecksum);
    std::memset(p + 16, kReservedByte, kReservedSize);
}

bool DLArchiveFormat::buildRecordHeader(unsigned char* out, int id, int32_t storedSize, int32_t plainSize,
                                        uint32_t plainChecksum, uint32_t storedChecksum) {
    // The range admits exactly the 9-digit ids, so the loop below fills all 18 id bytes and drops
    // no digit.
    if (id < 100000000 || id > 999999999)
        return false;
    int rest = id;
    // Digits are written from the last unit back: 123456789 puts '9' at out[16] and '1' at out[0],
    // each followed by a zero high byte.
    for (int i = kIdUnits - 1; i >= 0; --i) {
        out[2 * i] = static_cast<unsigned char>('0' + rest % 10);
        out[2 * i + 1] = 0;
        rest /= 10;
    }
    putInt32(out + kStoredSizeOffset, static_cast<uint32_t>(storedSize));
    putInt32(out + kRecordPlainSizeOffset, static_cast<uint32_t>(plainSize));
    putInt32(out + kRecordPlainChecksumOffset, plainChecksum);
    putInt32(out + kStoredChecksumOffset, storedChecksum);
    // The flag sits at 34 and the reserved bytes fill 35..134, and 35 + 100 gives the 135-byte
    // header.
    out[kFlagOffset] = kFlag;
    std::memset(out + kFlagOffset + 1, kReservedByte, kReservedSize);
    return true;
}

bool DLArchiveFormat::parseRecordId(const unsigned char* p, int& id) {
    int value = 0;
    // Nine digits reach at most 999999999, which fits an int, so value cannot overflow.
    for (int i = 0; i < kIdUnits; ++i) {
        const unsigned char lo = p[2 * i], hi = p[2 * i + 1];
        if (hi != 0 || lo < '0' || lo > '9')
            return false;
        value = value * 10 + (lo - '0');
    }
    if (value < 100000000)
        return false; // a leading zero: not a 9-digit id
    id = value;
    return true;
}
