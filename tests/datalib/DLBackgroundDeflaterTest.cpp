// The deflater that runs beside the builder of a text must give exactly
// compress2's bytes, however the text was handed over and wherever it moved
// between hand-overs, and must stop cleanly when it is abandoned.
#include "DLBackgroundDeflater.h"
#include "IndependentArchiveReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

std::vector<unsigned char> compressed(const std::vector<unsigned char>& in) {
    std::vector<unsigned char> out(compressBound(in.size()));
    uLongf n = out.size();
    EXPECT_EQ(compress2(out.data(), &n, in.data(), in.size(), 6), Z_OK);
    out.resize(n);
    return out;
}

// Records as a document holds them, some of them long runs of Base64-like
// noise that barely compresses.
std::vector<unsigned char> document(size_t size) {
    std::mt19937 rng(7);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> text;
    for (int i = 0; text.size() < size; ++i) {
        for (char c : "\t\t<item id=\"" + std::to_string(200000000 + i) + "\" name=\"Account\">")
            text.push_back(static_cast<unsigned char>(c));
        for (unsigned n = rng() % 900; n > 0; --n)
            text.push_back(static_cast<unsigned char>(kAlphabet[rng() % 64]));
        text.push_back('\n');
    }
    text.resize(size);
    return text;
}

} // namespace

TEST(DLBackgroundDeflater, SameBytesAsCompress2HoweverTheTextArrives) {
    struct Case {
        size_t textSize, blockSize, offerEvery;
    } cases[] = {
        {0, DLBackgroundDeflater::kBlockSize, 0}, // the empty stream
        {1, 1, 1},                                // one byte, handed over
        {5000, 1, 97},                            // blocks of one byte
        {20000, 7, 1000},                         // blocks that cut records anywhere
        {3 << 19, 4096, 131072},                  // more than one slice of deflate input
        {3 << 19, DLBackgroundDeflater::kBlockSize, 200000},
        {3 << 19, DLBackgroundDeflater::kBlockSize, 0}, // nothing offered: all at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textSize << " bytes, blocks of " << c.blockSize
                                        << ", offered every " << c.offerEvery);
        const std::vector<unsigned char> text = document(c.textSize);
        DLBackgroundDeflater deflater(6, c.blockSize);
        if (c.offerEvery > 0) {
            // Each offer comes from a fresh copy that is gone right after, as a
            // growing store may move: the worker must have copied what it keeps.
            for (size_t built = c.offerEvery; built < text.size(); built += c.offerEvery) {
                const std::vector<unsigned char> sofar(text.begin(), text.begin() + static_cast<long>(built));
                deflater.offer(sofar.data(), sofar.size());
            }
        }
        deflater.finish(text.data(), text.size());
        ASSERT_EQ(deflater.wait(), Z_OK);
        const std::vector<unsigned char> expected = compressed(text);
        ASSERT_EQ(deflater.outputSize(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), deflater.output()));
        EXPECT_EQ(deflater.inputSize(), text.size());
        EXPECT_EQ(deflater.inputChecksum(), IndependentArchiveReader::signedAdler(text.data(), text.size()));
        EXPECT_EQ(deflater.outputChecksum(),
                  IndependentArchiveReader::signedAdler(expected.data(), expected.size()));
    }
}

TEST(DLBackgroundDeflater, MisuseFailsAndAbandonedWorkStops) {
    const std::vector<unsigned char> text = document(1 << 20);
    {
        // The whole text is shorter than what was offered of it.
        DLBackgroundDeflater deflater(6, 4096);
        deflater.offer(text.data(), text.size());
        deflater.finish(text.data(), 100);
        EXPECT_NE(deflater.wait(), Z_OK);
    }
    {
        DLBackgroundDeflater deflater(6);
        EXPECT_NE(deflater.wait(), Z_OK); // never finished: nothing to wait for
    }
    {
        DLBackgroundDeflater deflater(6, 4096);
        deflater.offer(text.data(), text.size() / 2);
    } // abandoned while handing over
    {
        DLBackgroundDeflater deflater(6);
        deflater.finish(text.data(), text.size());
    } // abandoned while deflating: stops without waiting to be asked
    DLBackgroundDeflater badLevel(10);
    badLevel.finish(text.data(), 10);
    EXPECT_EQ(badLevel.wait(), Z_STREAM_ERROR);
}

// Streamed, the text arrives in pieces of any size and the output leaves in
// pieces: the same bytes and checksums as compress2 of the whole text. A worker
// that fails never leaves the builder waiting for a block.
TEST(DLBackgroundDeflater, StreamedTextGivesTheSameBytesThroughTheSink) {
    struct Case {
        size_t textSize, blockSize, piece;
    } cases[] = {
        {0, 4096, 1},                                    // the empty stream
        {1, 1, 1},                                       // one byte
        {20000, 7, 333},                                 // pieces that cross blocks
        {3 << 19, 5552 * 3, 100000},                     // more than one slice
        {3 << 19, DLBackgroundDeflater::kBlockSize, 77}, // many small pieces into large blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.textSize << " bytes, blocks of " << c.blockSize << ", pieces of " << c.piece);
        const std::vector<unsigned char> text = document(c.textSize);
        std::vector<unsigned char> out;
        size_t largest = 0;
        DLBackgroundDeflater deflater(6, c.blockSize);
        deflater.setSink([&](const unsigned char* data, size_t size) {
            out.insert(out.end(), data, data + size);
            largest = std::max(largest, size);
        });
        for (size_t at = 0; at < text.size(); at += c.piece) {
            // Each piece comes from a copy that is gone right after.
            const std::vector<unsigned char> piece(
                text.begin() + static_cast<long>(at),
                text.begin() + static_cast<long>(std::min(at + c.piece, text.size())));
            deflater.append(piece.data(), piece.size());
        }
        deflater.finish();
        ASSERT_EQ(deflater.wait(), Z_OK);
        EXPECT_EQ(out, compressed(text));
        EXPECT_LE(largest, DLBackgroundDeflater::kOutPiece);
        EXPECT_EQ(deflater.output(), nullptr);
        EXPECT_EQ(deflater.outputSize(), out.size());
        EXPECT_EQ(deflater.inputSize(), text.size());
        EXPECT_EQ(deflater.inputChecksum(), IndependentArchiveReader::signedAdler(text.data(), text.size()));
        EXPECT_EQ(deflater.outputChecksum(), IndependentArchiveReader::signedAdler(out.data(), out.size()));
    }

    const std::vector<unsigned char> text = document(1 << 20);
    DLBackgroundDeflater badLevel(10, 4096);
    badLevel.setSink([](const unsigned char*, size_t) {});
    badLevel.append(text.data(), text.size()); // more blocks than there are: must not wait for ever
    badLevel.finish();
    EXPECT_EQ(badLevel.wait(), Z_STREAM_ERROR);
    EXPECT_EQ(badLevel.inputSize(), text.size());
}
