// The reused deflate streams must give exactly compress2's bytes, also after a
// call that ran out of room.
#include "DLDeflater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

TEST(DLDeflater, SameBytesAsCompress2) {
    std::mt19937 rng(11);
    std::vector<std::vector<unsigned char>> inputs = {{}, {'a'}, std::vector<unsigned char>(70000, 'x')};
    std::vector<unsigned char> random(50000), text;
    for (auto& b : random)
        b = static_cast<unsigned char>(rng());
    for (int i = 0; i < 3000; ++i)
        for (char c : std::string("<value>field ") + std::to_string(i) + "</value>\n")
            text.push_back(static_cast<unsigned char>(c));
    inputs.push_back(random);
    inputs.push_back(text);
    // A secret's call zeroes what it wrote of the kept stream's buffers
    // afterwards; the calls after it must not notice.
    for (auto [level, secret] : {std::pair{1, false}, std::pair{6, false}, std::pair{9, false},
                                 std::pair{6, true}, std::pair{9, true}}) {
        for (const auto& in : inputs) {
            std::vector<unsigned char> ours(compressBound(in.size())), theirs(ours.size());
            uLongf ourLen = ours.size(), theirLen = theirs.size();
            ASSERT_EQ(DLDeflater::compress(ours.data(), &ourLen, in.data(), in.size(), level, secret), Z_OK);
            ASSERT_EQ(compress2(theirs.data(), &theirLen, in.data(), in.size(), level), Z_OK);
            ASSERT_EQ(ourLen, theirLen) << level << " " << in.size();
            EXPECT_EQ(0, memcmp(ours.data(), theirs.data(), ourLen));
            // Too little room fails, and the next call is not disturbed by it.
            uLongf tiny = 4;
            EXPECT_EQ(DLDeflater::compress(ours.data(), &tiny, text.data(), text.size(), level), Z_BUF_ERROR);
        }
    }
    unsigned char out[16];
    uLongf n = sizeof out;
    EXPECT_EQ(DLDeflater::compress(out, &n, out, 0, 10), Z_STREAM_ERROR);
}

// Every byte set anywhere in the block is zeroed, wherever the block starts
// against the pages and however long it is, and nothing outside it is touched.
TEST(DLDeflater, WipeWrittenZeroesEveryByteSetAndNothingElse) {
    constexpr size_t kPage = 4096, kRoom = 4 * kPage;
    struct Case {
        size_t offset, size;
    };
    const Case cases[] = {{0, 0},        {0, 1},      {0, 255},  {0, 256},          {0, kPage},
                          {1, kPage},    {100, 5000}, {4095, 2}, {4095, kPage + 1}, {17, 3 * kPage + 300},
                          {0, 3 * kPage}};
    auto* room = static_cast<unsigned char*>(std::aligned_alloc(kPage, kRoom));
    ASSERT_NE(room, nullptr);
    for (const Case& c : cases) {
        const size_t firstBreak = kPage - c.offset % kPage;
        std::vector<size_t> spots = {
            0, c.size / 2, firstBreak - 1, firstBreak, firstBreak + 255, firstBreak + 256, c.size - 1};
        for (size_t spot : spots) {
            if (spot >= c.size)
                continue;
            std::memset(room, 0x55, kRoom);
            unsigned char* block = room + c.offset;
            std::memset(block, 0, c.size);
            block[spot] = 0x80;
            DLDeflater::wipeWritten(block, c.size);
            for (size_t i = 0; i < kRoom; ++i) {
                const bool inside = i >= c.offset && i < c.offset + c.size;
                ASSERT_EQ(room[i], inside ? 0 : 0x55)
                    << "offset " << c.offset << " size " << c.size << " spot " << spot << " byte " << i;
            }
        }
    }
    std::free(room);
}
