// The quick decoder of items' zlib streams against zlib itself: wherever
// the decoder answers, zlib must read the same stream into the same room to
// the same bytes; on what zlib itself wrote it must answer.
//
// First byte, lowest bit 0: the rest is [room, 2 bytes][a stream].
// Lowest bit 1: the rest is [window and memory bits][flush interval][flip
// position, 2 bytes][flip mask][a text], the text compressed by zlib at the
// level and with the strategy the first byte names, flushed in turn with
// each kind of flush every 16 * interval bytes (never when it is 0), then
// one byte flipped by the mask (none when it is 0).
#include "DLInflate.h"
// The zlib writer of the decoder's tests.
#include "../tests/datalib/FlushedDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool zlibDecode(const unsigned char* input, size_t n, unsigned char* output, size_t room, size_t* produced) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        __builtin_trap();
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = uInt(n);
    z.next_out = output;
    z.avail_out = uInt(room);
    const int rc = inflate(&z, Z_FINISH);
    *produced = z.total_out;
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

// Whether the decoder answered; traps where its answer is not zlib's. The
// output is exactly room bytes, so that an over-write is seen.
bool answersAsZlib(const unsigned char* input, size_t n, size_t room, DLInflate::Tables& tables) {
    std::unique_ptr<unsigned char[]> mine(new unsigned char[room]);
    std::unique_ptr<unsigned char[]> theirs(new unsigned char[room + 1]);
    size_t produced = 0, expected = 0;
    if (!DLInflate::decodeZlib(input, n, mine.get(), room, &produced, tables))
        return false;
    if (produced > room || !zlibDecode(input, n, theirs.get(), room, &expected) || produced != expected ||
        std::memcmp(mine.get(), theirs.get(), produced) != 0)
        __builtin_trap();
    return true;
}

std::vector<unsigned char> compress(const uint8_t* text, size_t size, int level, int strategy, int windowBits,
                                    int memLevel, size_t flushEvery = 0) {
    std::vector<unsigned char> out =
        flushedDeflate(text, size, level, strategy, windowBits, memLevel, flushEvery);
    if (out.empty())
        __builtin_trap();
    return out;
}

// Once with fresh tables, then again with tables that another stream's
// dynamic block filled: the same answer both times.
bool answersTwiceAsZlib(const unsigned char* input, size_t n, size_t room) {
    static const char kOther[] = "<item><fields><field id=\"400010010\">4929 1234 5678 9012</field>\n"
                                 "\t\t<field id=\"400010020\">M\xc3\xbcller</field></fields></item>\n";
    static const std::vector<unsigned char> other =
        compress(reinterpret_cast<const uint8_t*>(kOther), sizeof kOther - 1, 9, Z_DEFAULT_STRATEGY, 15, 8);
    auto tables = std::make_unique<DLInflate::Tables>();
    const bool answered = answersAsZlib(input, n, room, *tables);
    if (!answersAsZlib(other.data(), other.size(), sizeof kOther - 1, *tables) ||
        answersAsZlib(input, n, room, *tables) != answered)
        __builtin_trap();
    return answered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 20)
        return 0;
    if ((data[0] & 1) == 0) {
        // The stream ends where the fuzzer's buffer ends: an over-read shows.
        answersTwiceAsZlib(data + 3, size - 3, size_t(data[1]) << 8 | data[2]);
        return 0;
    }
    if (size < 6)
        return 0;
    static const int strategies[8] = {
        Z_DEFAULT_STRATEGY, Z_FILTERED,         Z_HUFFMAN_ONLY,    Z_RLE, Z_FIXED,
        Z_DEFAULT_STRATEGY, Z_DEFAULT_STRATEGY, Z_DEFAULT_STRATEGY};
    const int level = (data[0] >> 1 & 15) % 10;
    const int strategy = strategies[data[0] >> 5];
    const int windowBits = 9 + (data[1] & 7) % 7;
    const int memLevel = 1 + (data[1] >> 3) % 9;
    const size_t flushEvery = size_t(data[2]) * 16;
    const size_t flipAt = size_t(data[3]) << 8 | data[4];
    const uint8_t mask = data[5];
    const uint8_t* text = data + 6;
    const size_t textSize = size - 6;

    const std::vector<unsigned char> compressed =
        compress(text, textSize, level, strategy, windowBits, memLevel, flushEvery);
    std::unique_ptr<unsigned char[]> stream(new unsigned char[compressed.size()]);
    std::memcpy(stream.get(), compressed.data(), compressed.size());
    const size_t n = compressed.size();
    if (mask == 0) {
        // What zlib wrote: the decoder answers with the text in exactly its
        // room, and in more, and gives up with a byte less.
        for (size_t room : {textSize, textSize + 1}) {
            if (!answersTwiceAsZlib(stream.get(), n, room))
                __builtin_trap();
        }
        DLInflate::Tables tables;
        std::unique_ptr<unsigned char[]> output(new unsigned char[textSize]);
        size_t produced = 0;
        if (!DLInflate::decodeZlib(stream.get(), n, output.get(), textSize, &produced, tables) ||
            produced != textSize || std::memcmp(output.get(), text, textSize) != 0)
            __builtin_trap();
        if (textSize > 0 && answersTwiceAsZlib(stream.get(), n, textSize - 1))
            __builtin_trap();
        return 0;
    }
    stream[flipAt % n] ^= mask;
    answersTwiceAsZlib(stream.get(), n, textSize);
    return 0;
}
