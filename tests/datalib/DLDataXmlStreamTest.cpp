// The data block read and inflated on a second thread while the text is taken
// piece by piece must give the text and the verdict that reading the whole
// block gives, whether the reader takes it all, stops early or goes away.
#include "DLDataXmlStream.h"
#include "DLError.h"
#include "IndependentArchiveReader.h"
#include "XmlReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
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

// The header of a sound block: its sizes and both sums.
DLDataXmlStream::Block soundHeader(const Bytes& text, const Bytes& block) {
    DLDataXmlStream::Block header;
    header.compressedSize = static_cast<int32_t>(block.size());
    header.plainSize = static_cast<int32_t>(text.size());
    header.compressedSum = IndependentArchiveReader::signedAdler(block.data(), block.size());
    header.plainSum = IndependentArchiveReader::signedAdler(text.data(), text.size());
    return header;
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
    // `stopAfter` calls; before each call, pause(call) (the reader's own
    // work).
    Outcome streamed(const Bytes& block, const DLDataXmlStream::Block& header, size_t chunk, bool threaded,
                     size_t most, int stopAfter = -1, const std::function<void(int)>& pause = {}) {
        FILE* f = blockFile(block);
        std::mt19937 rng(3);
        Outcome o;
        DLDataXmlStream stream(chunk);
        int last = XML_STREAM_MORE;
        if (stream.start(f, header, threaded) == DL_OK) {
            for (int calls = 0; calls != stopAfter; ++calls) {
                if (pause)
                    pause(calls);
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
    const DLDataXmlStream::Block header = soundHeader(text, good);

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

// A zlib stream of `text` whose deflate data ends, after a full flush, with
// the given bytes instead of zlib's last block; its check sum is that of
// text + tailText.
Bytes withLastBlock(const Bytes& text, const Bytes& block, const Bytes& tailText) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, text.size()) + 16);
    z.next_in = const_cast<Bytef*>(text.data());
    z.avail_in = uInt(text.size());
    z.next_out = out.data() + 2;
    z.avail_out = uInt(out.size() - 2);
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    out.resize(2 + z.total_out);
    deflateEnd(&z);
    out[0] = 0x78;
    out[1] = 0x9c;
    out.insert(out.end(), block.begin(), block.end());
    uLong check = adler32(adler32(0, nullptr, 0), text.data(), uInt(text.size()));
    check = adler32(check, tailText.data(), uInt(tailText.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(check >> shift));
    return out;
}

// Deep in the stream, after chunks of text went to the parse, something our
// own decoder leaves to zlib: the verdict, and the text, are zlib's.
TEST_F(DLDataXmlStreamTest, StreamsOnlyZlibReadsGetZlibsVerdict) {
    const Bytes text = document(300000);
    // A last dynamic block with 'A' and the end of the block as its only
    // literal codes (one bit each) and a single one-bit distance code, which
    // zlib takes though the set is incomplete: 'A' 1000 times.
    Bytes lone;
    {
        unsigned used = 0;
        const auto put = [&](uint32_t value, int count) {
            for (int i = 0; i < count; ++i) {
                if (used == 0)
                    lone.push_back(0);
                lone.back() |= static_cast<unsigned char>(((value >> i) & 1) << used);
                used = (used + 1) & 7;
            }
        };
        put(1, 1);  // the last block
        put(2, 2);  // dynamic codes
        put(0, 5);  // 257 literal and length codes
        put(0, 5);  // one distance code
        put(14, 4); // 18 code length codes, in their order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
        for (int k = 0; k < 18; ++k)
            put(k == 3 || k == 17 ? 1 : 0, 3); // lengths 0 and 1: one bit each
        for (int symbol = 0; symbol < 257; ++symbol)
            put(symbol == 'A' || symbol == 256 ? 1 : 0, 1);
        put(1, 1); // distance code 0: one bit
        for (int k = 0; k < 1000; ++k)
            put(0, 1); // 'A'
        put(1, 1);     // the end of the block
    }
    const Bytes tail(1000, 'A');
    Bytes full = text;
    full.insert(full.end(), tail.begin(), tail.end());
    const Bytes zlibTakes = withLastBlock(text, lone, tail);
    // A last block of the kind that does not exist (type 3).
    const Bytes badType = withLastBlock(text, {0x07}, {});
    const auto sum = [](const Bytes& b) { return IndependentArchiveReader::signedAdler(b.data(), b.size()); };
    const struct {
        const char* what;
        const Bytes& block;
        const Bytes& text;
        int32_t plainSize;
        int code;
        const char* why;
    } cases[] = {
        {"an incomplete distance code that zlib takes", zlibTakes, full, int32_t(full.size()), DL_OK, ""},
        {"the same, a byte longer than the header allows", zlibTakes, full, int32_t(full.size() - 1),
         DL_ERR_ZLIB, "ZLIB returned: -5"},
        {"a block type that does not exist", badType, text, int32_t(text.size()), DL_ERR_ZLIB,
         "ZLIB returned: -3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DLDataXmlStream::Block h;
        h.compressedSize = static_cast<int32_t>(c.block.size());
        h.compressedSum = sum(c.block);
        h.plainSize = c.plainSize;
        h.plainSum = sum(c.text);
        const Outcome expected = whole(c.block, h);
        EXPECT_EQ(expected.code, c.code);
        EXPECT_EQ(expected.why, c.why);
        if (c.code == DL_OK)
            EXPECT_TRUE(expected.text == c.text);
        for (bool threaded : {true, false}) {
            SCOPED_TRACE(threaded ? "threaded" : "inline");
            const Outcome o = streamed(c.block, h, 5552, threaded, 20000);
            EXPECT_EQ(o.code, c.code);
            EXPECT_EQ(o.why, c.why);
            if (c.code == DL_OK)
                EXPECT_TRUE(o.text == c.text);
        }
    }
}

// Each side waits for the other now and then, watching or asleep: a reader
// that pauses often lets the worker fill every chunk, one that rushes waits
// for each; neither loses, repeats or reorders a byte, nor stays asleep.
TEST_F(DLDataXmlStreamTest, HandsOverEveryChunkWhicheverSideWaits) {
    const Bytes text = document(400000);
    const Bytes block = compressed(text);
    const DLDataXmlStream::Block header = soundHeader(text, block);
    const struct {
        const char* name;
        int every;        // pause before every n-th call (0: never)
        int microseconds; // for up to this long
    } readers[] = {
        {"never pauses", 0, 0},
        {"pauses briefly now and then", 7, 300},
        {"pauses longer than a watch", 5, 1500},
    };
    for (const auto& reader : readers) {
        std::mt19937 rng(11);
        const auto pause = [&](int call) {
            if (reader.every > 0 && call % reader.every == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % (reader.microseconds + 1)));
        };
        for (size_t chunk : {size_t(5552), size_t(5552) * 12}) {
            SCOPED_TRACE(std::string(reader.name) + ", chunks of " + std::to_string(chunk));
            const Outcome o = streamed(block, header, chunk, true, 3 * chunk, -1, pause);
            EXPECT_EQ(o.code, DL_OK);
            EXPECT_TRUE(o.text == text);
        }
    }
}

TEST_F(DLDataXmlStreamTest, WorkerStopsWhenTheStreamGoesAwayUnfinished) {
    const Bytes text = document(2000000);
    const Bytes block = compressed(text);
    const DLDataXmlStream::Block header = soundHeader(text, block);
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
