#include "DLChecksum.h"
#include "IndependentArchiveReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

// Both variants against references: zlib for the standard one, a plain
// byte-by-byte loop for the signed one. Lengths cross the 16- and 32-byte steps and
// the 5552-byte reduction blocks; offsets are unaligned; all-0xFF data drives
// the signed sums through their wrap-around.
TEST(DLChecksum, VectorPathMatchesReferences) {
    std::mt19937 rng(3);
    std::vector<unsigned char> noise(40000), high(40000, 0xFF), low(40000, 0x01), middle(40000, 0x80);
    for (auto& c : noise)
        c = static_cast<unsigned char>(rng());
    const size_t lengths[] = {0,  1,  15,   16,   17,   31,    32,    33,       63,
                              64, 65, 5551, 5552, 5553, 11104, 11105, 16 * 347, 39990};
    for (const auto* data : {&noise, &high, &low, &middle}) {
        for (size_t n : lengths) {
            for (size_t offset : {size_t(0), size_t(3)}) {
                const unsigned char* p = data->data() + offset;
                SCOPED_TRACE(::testing::Message() << "n=" << n << " offset=" << offset);
                EXPECT_EQ(DLChecksum::adler32(1, p, n), adler32(1, p, static_cast<uInt>(n)));
                EXPECT_EQ(DLChecksum::adler32Signed(p, n), IndependentArchiveReader::signedAdler(p, n));
            }
        }
    }
    // The signed sum continued piece by piece, pieces of whole 5552-byte
    // blocks but the last, as the archive reader takes its data block.
    for (size_t piece : {size_t(5552), size_t(5552 * 3), size_t(5552 * 12)}) {
        for (const auto* data : {&noise, &high}) {
            uint32_t sum = 1;
            for (size_t at = 0; at < data->size(); at += piece)
                sum = DLChecksum::adler32Signed(sum, data->data() + at, std::min(piece, data->size() - at));
            EXPECT_EQ(sum, DLChecksum::adler32Signed(data->data(), data->size())) << "piece " << piece;
        }
    }
    // Continuing a running sum, in uneven steps, as the archive does.
    uint32_t ours = 1;
    uLong ref = adler32(0, nullptr, 0);
    for (size_t at = 0, step = 1; at < noise.size(); at += step, step = step * 3 + 7) {
        const size_t n = std::min(step, noise.size() - at);
        ours = DLChecksum::adler32(ours, noise.data() + at, n);
        ref = adler32(ref, noise.data() + at, static_cast<uInt>(n));
        ASSERT_EQ(ours, static_cast<uint32_t>(ref));
    }
}

// The running checksum gives the one-pass value however the bytes are cut.
TEST(DLChecksum, RunningSignedSumOfPiecesOfAnySize) {
    std::mt19937 rng(5);
    std::vector<unsigned char> data(60000);
    for (auto& c : data)
        c = static_cast<unsigned char>(rng());
    for (size_t piece : {size_t(1), size_t(7), size_t(5551), size_t(5552), size_t(5553), size_t(20000)}) {
        SCOPED_TRACE(piece);
        DLChecksum::SignedRunning sum;
        EXPECT_EQ(sum.value(), 1u);
        for (size_t at = 0; at < data.size(); at += piece) {
            const size_t n = std::min(piece, data.size() - at);
            sum.add(data.data() + at, n);
            if (at == 0)
                EXPECT_EQ(sum.value(), DLChecksum::adler32Signed(data.data(), n));
        }
        EXPECT_EQ(sum.value(), DLChecksum::adler32Signed(data.data(), data.size()));
    }
}
