// The reused deflate streams must give exactly compress2's bytes, also after a
// call that ran out of room.
#include "DLDeflater.h"

#include <gtest/gtest.h>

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
    for (int level : {1, 6, 9}) {
        for (const auto& in : inputs) {
            std::vector<unsigned char> ours(compressBound(in.size())), theirs(ours.size());
            uLongf ourLen = ours.size(), theirLen = theirs.size();
            ASSERT_EQ(DLDeflater::compress(ours.data(), &ourLen, in.data(), in.size(), level), Z_OK);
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
