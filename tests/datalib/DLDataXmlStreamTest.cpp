// The data block read and inflated on a second thread while the text is taken
// piece by piece must give the text and the verdict that reading the whole
// block gives, whether the reader takes it all, stops early or goes away.
#include "DLDataXmlStream.h"
#include "DLError.h"
#include "IndependentArchiveReader.h"
#include "XmlReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Records of a data.xml, some with long runs of Base64-like noise.
Bytes document(size_t size) {
    std::mt19937 rng(5);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes text;
    for (int i = 0; text.size() < size; ++i) {
        for (char c : "<item id=\"" + std::to_string(200000000 + i) + "\">")
            text.push_back(static_cast<unsigned char>(c));
        for (unsigned n = rng() % 700; n > 0; --n)
            text.push_back(static_cast<unsigned char>(kAlphabet[rng() % 64]));
        text.push_back('\n');
    }
    text.resize(size);
    return text;
}

Bytes compressed(const Bytes& in) {
    Bytes out(compressBound(in.size()));
    uLongf n = out.size();
    EXPECT_EQ(compress2(out.data(), &n, in.data(), in.size(), 6), Z_OK);
    out.resize(n);
    return out;
}

struct Outcome {
    int code;
    std::string why;
    Bytes text;
};

class DLDataXmlStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qv_dataxml_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The block in a file of its own, read from its first byte.
    FILE* blockFile(const Bytes& block) {
        const fs::path path = dir / "block";
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
        std::fclose(f);
        return std::fopen(path.c_str(), "rb");
    }

    Outcome whole(const Bytes& block, const DLDataXmlStream::Block& header) {
        FILE* f = blockFile(block);
        DLBuffer text;
        DLString why;
        Outcome o;
        o.code = DLDataXmlStream::readWhole(f, header, text, why);
        o.why = why.toUtf8();
        o.text.assign(text.getData(), text.getData() + text.getSize());
        std::fclose(f);
        return o;
    }

    // Takes the text in pieces of random sizes up to `most`, or stops after
    // `stopAfter` calls.
    Outcome streamed(const Bytes& block, const DLDataXmlStream::Block& header, size_t chunk, bool threaded,
                     size_t most, int stopAfter = -1) {
        FILE* f = blockFile(block);
        std::mt19937 rng(3);
        Outcome o;
        DLDataXmlStream stream(chunk);
        int last = XML_STREAM_MORE;
        if (stream.start(f, header, threaded) == DL_OK) {
            for (int calls = 0; calls != stopAfter; ++calls) {
                // Every delivery lands in a fresh buffer that is freed at once.
                const size_t room = 1 + rng() % most;
                auto buffer = std::make_unique<unsigned char[]>(room);
                size_t got = 0;
                last = DLDataXmlStream::next(buffer.get(), room, &got, &stream);
                EXPECT_LE(got, room);
                o.text.insert(o.text.end(), buffer.get(), buffer.get() + got);
                if (last != XML_STREAM_MORE)
                    break;
            }
        }
        DLString why;
        o.code = stream.finish(why);
        // The end of the text comes only with a sound block.
        if (last != XML_STREAM_MORE)
            EXPECT_EQ(last == XML_STREAM_END, o.code == DL_OK);
        o.why = why.toUtf8();
        std::fclose(f);
        return o;
    }

    fs::path dir;
};

TEST_F(DLDataXmlStreamTest, GivesTheTextAndVerdictOfTheWholeRead) {
    const Bytes text = document(600000);
    const Bytes good = compressed(text);
    const auto sum = [](const Bytes& b) { return IndependentArchiveReader::signedAdler(b.data(), b.size()); };
    DLDataXmlStream::Block header;
    header.compressedSize = static_cast<int32_t>(good.size());
    header.plainSize = static_cast<int32_t>(text.size());
    header.compressedSum = sum(good);
    header.plainSum = sum(text);

    Bytes flipped = good;
    flipped[flipped.size() - 20] ^= 0x10;
    Bytes cut(good.begin(), good.begin() + good.size() / 2);
    Bytes noise = document(300000);
    // zlib's own header and trailer, damaged under a sound block checksum.
    const auto withHeader = [&](unsigned cmf, unsigned flg) {
        Bytes b = good;
        flg &= 0xE0;
        b[0] = static_cast<unsigned char>(cmf);
        b[1] = static_cast<unsigned char>(flg | (31 - (cmf * 256 + flg) % 31) % 31);
        return b;
    };
    Bytes wrongCheck = good;
    wrongCheck.back() ^= 0x01;
    const Bytes inCheck(good.begin(), good.end() - 2);
    const Bytes dictionary = withHeader(good[0], good[1] | 0x20);
    const Bytes wideWindow = withHeader(0x88, good[1]);
    const Bytes smallWindow = withHeader(0x08, good[1]);
    const auto resummed = [&](const Bytes& b) {
        return [&b, sum](DLDataXmlStream::Block& h) {
            h.compressedSize = static_cast<int32_t>(b.size());
            h.compressedSum = sum(b);
        };
    };
    struct Case {
        const char* what;
        Bytes block;
        std::function<void(DLDataXmlStream::Block&)> change;
        int code;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"intact", good, [](auto&) {}, DL_OK, ""},
        {"flipped near the end", flipped, [](auto&) {}, DL_ERR_READ, "data block checksum"},
        {"wrong text checksum", good, [](auto& h) { h.plainSum ^= 1; }, DL_ERR_READ, "data.xml checksum"},
        {"text longer than the header says", good, [](auto& h) { h.plainSize = 100000; }, DL_ERR_ZLIB,
         "ZLIB returned: -5"},
        {"stream stops before its end", cut,
         [&](auto& h) {
             h.compressedSize = static_cast<int32_t>(cut.size());
             h.compressedSum = sum(cut);
         },
         DL_ERR_ZLIB, "ZLIB returned: -5"},
        {"not a zlib stream", noise,
         [&](auto& h) {
             h.compressedSize = static_cast<int32_t>(noise.size());
             h.compressedSum = sum(noise);
         },
         DL_ERR_ZLIB, "ZLIB returned: -3"},
        {"file shorter than the block", cut, [](auto&) {}, DL_ERR_READ, ""},
        {"wrong zlib check sum", wrongCheck, resummed(wrongCheck), DL_ERR_ZLIB, "ZLIB returned: -3"},
        {"block ends inside the zlib check sum", inCheck, resummed(inCheck), DL_ERR_ZLIB,
         "ZLIB returned: -5"},
        {"preset dictionary asked for", dictionary, resummed(dictionary), DL_ERR_ZLIB, "ZLIB returned: 2"},
        {"window larger than zlib takes", wideWindow, resummed(wideWindow), DL_ERR_ZLIB, "ZLIB returned: -3"},
        {"smallest window declared", smallWindow, resummed(smallWindow), DL_OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DLDataXmlStream::Block h = header;
        c.change(h);
        const Outcome expected = whole(c.block, h);
        EXPECT_EQ(expected.code, c.code);
        EXPECT_EQ(expected.why, c.why);
        if (c.code == DL_OK)
            EXPECT_TRUE(expected.text == text);
        for (bool threaded : {true, false}) {
            for (size_t chunk : {size_t(5552), DLDataXmlStream::kChunkSize}) {
                SCOPED_TRACE(testing::Message()
                             << (threaded ? "threaded" : "inline") << ", chunks of " << chunk);
                const Outcome o = streamed(c.block, h, chunk, threaded, 3 * chunk);
                EXPECT_EQ(o.code, expected.code);
                EXPECT_EQ(o.why, expected.why);
                // Never more than the header allows.
                EXPECT_LE(o.text.size(), size_t(h.plainSize));
                if (c.code == DL_OK)
                    EXPECT_TRUE(o.text == text);
                // A reader that stops early still gets the verdict of the whole block.
                const Outcome early = streamed(c.block, h, chunk, threaded, 1000, 3);
                EXPECT_EQ(early.code, expected.code);
                EXPECT_EQ(early.why, expected.why);
            }
        }
    }
}

TEST_F(DLDataXmlStreamTest, WorkerStopsWhenTheStreamGoesAwayUnfinished) {
    const Bytes text = document(2000000);
    const Bytes block = compressed(text);
    DLDataXmlStream::Block header;
    header.compressedSize = static_cast<int32_t>(block.size());
    header.plainSize = static_cast<int32_t>(text.size());
    FILE* f = blockFile(block);
    {
        DLDataXmlStream stream(5552);
        ASSERT_EQ(stream.start(f, header), DL_OK);
        unsigned char buffer[100];
        size_t got = 0;
        EXPECT_EQ(DLDataXmlStream::next(buffer, sizeof buffer, &got, &stream), XML_STREAM_MORE);
        EXPECT_EQ(got, sizeof buffer);
    } // the worker waits for room: the destructor must stop it
    std::fclose(f);
}

} // namespace
