// The decoder in pieces against zlib, and the data block's reader with it
// against the same reader on zlib alone.
//
// First byte, lowest two bits:
//   0: [seed][a stream]: the stream as it is.
//   1: [seed][level and strategy][flush interval][flip position, 2 bytes]
//      [flip mask][repeats][a text]: the text, repeated and varied, written
//      by zlib (flushed every 16 * interval bytes, never when 0), then one
//      byte flipped by the mask (none when it is 0).
//   2, 3: as 1, the block then read by DLDataXmlStream, its header's sizes
//      and sums nudged by the seed.
// The seed drives the sizes of the pieces and of the rooms.
#include "DLChecksum.h"
#include "DLDataXmlStream.h"
#include "DLError.h"
#include "DLInflate.h"
#include "XmlReader.h"
// The zlib writer of the decoder's tests.
#include "../tests/datalib/FlushedDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t kMostText = 4 << 20;

// zlib's raw inflate of what follows the two header bytes, up to kMostText.
struct Reference {
    int rc;
    Bytes text;
    size_t used; // input bytes zlib took, header included
};

Reference zlibRaw(const Bytes& stream) {
    Reference r{Z_DATA_ERROR, {}, 0};
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        __builtin_trap();
    r.text.resize(kMostText);
    z.next_in = const_cast<Bytef*>(stream.data() + 2);
    z.avail_in = uInt(stream.size() - 2);
    z.next_out = r.text.data();
    z.avail_out = uInt(r.text.size());
    r.rc = inflate(&z, Z_FINISH);
    r.text.resize(z.total_out);
    r.used = 2 + z.total_in;
    inflateEnd(&z);
    return r;
}

bool usualHeader(const Bytes& s) {
    return s.size() >= 2 && (s[0] & 15) == 8 && (s[0] >> 4) <= 7 && ((s[0] << 8) | s[1]) % 31 == 0 &&
           (s[1] & 0x20) == 0;
}

// A size of 1 to most, small ones often.
size_t pick(std::minstd_rand& rng, size_t most) {
    switch (rng() % 4) {
    case 0:
        return 1 + rng() % 8;
    case 1:
        return 1 + rng() % 300;
    default:
        return 1 + rng() % most;
    }
}

// The decoder on the stream after its header, in pieces and rooms of the
// seed's sizes. Where it answers it must be zlib's answer; what it wrote
// before giving up must be what zlib wrote. `sound`: zlib wrote the stream,
// so the decoder must answer.
void againstZlib(const Bytes& stream, uint32_t seed, bool sound) {
    if (!usualHeader(stream))
        return;
    const Reference ref = zlibRaw(stream);
    std::minstd_rand rng(seed);
    auto decoder = std::make_unique<DLInflate::Stream>();
    size_t at = 2;
    size_t piece = std::min(pick(rng, 70000), stream.size() - at);
    // Each piece in a buffer of its own, so that reading past it shows.
    auto input = std::make_unique<unsigned char[]>(piece);
    std::memcpy(input.get(), stream.data() + at, piece);
    at += piece;
    decoder->give(input.get(), piece, at == stream.size());
    Bytes text;
    DLInflate::Stream::Result r;
    for (;;) {
        if (text.size() == kMostText)
            return; // as far as zlib was let write
        const size_t room = std::min(pick(rng, 70000), kMostText - text.size());
        auto out = std::make_unique<unsigned char[]>(room);
        size_t made = 0;
        r = decoder->decode(out.get(), room, &made);
        if (made > room)
            __builtin_trap();
        text.insert(text.end(), out.get(), out.get() + made);
        if (text.size() > ref.text.size() ||
            (!text.empty() && std::memcmp(text.data(), ref.text.data(), text.size()) != 0))
            __builtin_trap();
        if (r == DLInflate::Stream::Result::NeedInput) {
            if (at == stream.size())
                __builtin_trap(); // it was told that no more comes
            piece = std::min(pick(rng, 70000), stream.size() - at);
            input = std::make_unique<unsigned char[]>(piece);
            std::memcpy(input.get(), stream.data() + at, piece);
            at += piece;
            decoder->give(input.get(), piece, at == stream.size());
        } else if (r == DLInflate::Stream::Result::Full) {
            if (made != room)
                __builtin_trap();
        } else {
            break;
        }
    }
    if (r == DLInflate::Stream::Result::End) {
        if (ref.rc != Z_STREAM_END || text.size() != ref.text.size() || ref.used + 4 > stream.size())
            __builtin_trap();
        const unsigned char* t = stream.data() + ref.used;
        const uint32_t trailer = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
        if (decoder->trailer() != trailer)
            __builtin_trap();
    } else if (sound) {
        __builtin_trap();
    }
}

// ------------------------------------------------------------ the reader

// A file in memory that cannot seek: the reader then leaves the stream to
// zlib alone.
struct Cursor {
    const Bytes* bytes;
    size_t at;
};

ssize_t cursorRead(void* cookie, char* buffer, size_t size) {
    auto* c = static_cast<Cursor*>(cookie);
    const size_t n = std::min(size, c->bytes->size() - c->at);
    std::memcpy(buffer, c->bytes->data() + c->at, n);
    c->at += n;
    return ssize_t(n);
}

struct Outcome {
    int code;
    std::string why;
    Bytes text;
    bool operator==(const Outcome& o) const { return code == o.code && why == o.why && text == o.text; }
};

Outcome streamed(FILE* f, const DLDataXmlStream::Block& header, size_t chunk, uint32_t seed) {
    std::minstd_rand rng(seed);
    Outcome o;
    DLDataXmlStream stream(chunk);
    int last = XML_STREAM_MORE;
    if (stream.start(f, header, false) == DL_OK) {
        while (last == XML_STREAM_MORE) {
            const size_t room = pick(rng, 3 * chunk);
            auto buffer = std::make_unique<unsigned char[]>(room);
            size_t got = 0;
            last = DLDataXmlStream::next(buffer.get(), room, &got, &stream);
            o.text.insert(o.text.end(), buffer.get(), buffer.get() + got);
        }
    }
    DLString why;
    o.code = stream.finish(why);
    if ((last == XML_STREAM_END) != (o.code == DL_OK))
        __builtin_trap();
    o.why = why.toUtf8();
    if (o.code != DL_OK)
        o.text.clear(); // what came before a failure is not compared
    return o;
}

Outcome whole(FILE* f, const DLDataXmlStream::Block& header) {
    DLBuffer text;
    DLString why;
    Outcome o;
    o.code = DLDataXmlStream::readWhole(f, header, text, why);
    o.why = why.toUtf8();
    o.text.assign(text.getData(), text.getData() + text.getSize());
    return o;
}

// The reader with our decoder (a file that seeks) and without it.
void readerAgainstZlib(const Bytes& block, const Bytes& text, uint32_t seed) {
    std::minstd_rand rng(seed);
    DLDataXmlStream::Block header;
    header.compressedSize = int32_t(block.size());
    header.plainSize = int32_t(text.size());
    header.compressedSum = DLChecksum::adler32Signed(block.data(), block.size());
    header.plainSum = DLChecksum::adler32Signed(text.data(), text.size());
    switch (rng() % 8) {
    case 0:
        header.plainSize -= int32_t(rng() % 3); // the text one or two bytes longer than allowed
        header.plainSize = std::max(header.plainSize, 0);
        break;
    case 1:
        header.plainSize += int32_t(rng() % 100);
        break;
    case 2:
        header.plainSum ^= 1;
        break;
    case 3:
        header.compressedSize -= int32_t(rng() % std::max<size_t>(block.size(), 1));
        header.compressedSum = DLChecksum::adler32Signed(block.data(), size_t(header.compressedSize));
        break;
    default:
        break;
    }
    const size_t chunk = DLChecksum::kSignedBlock * (1 + rng() % 13);
    Bytes copy = block;
    for (int way = 0; way < 2; ++way) {
        Cursor plain{&block, 0};
        FILE* zlibAlone =
            fopencookie(&plain, "rb", cookie_io_functions_t{cursorRead, nullptr, nullptr, nullptr});
        FILE* seeks = fmemopen(copy.data(), copy.size(), "rb");
        if (!zlibAlone || !seeks || std::ftell(zlibAlone) != -1)
            __builtin_trap();
        const Outcome expected =
            way == 0 ? whole(zlibAlone, header) : streamed(zlibAlone, header, chunk, seed);
        const Outcome mine = way == 0 ? whole(seeks, header) : streamed(seeks, header, chunk, seed);
        if (!(expected == mine)) {
            fprintf(stderr, "way %d expected %d %s %zu mine %d %s %zu\n", way, expected.code,
                    expected.why.c_str(), expected.text.size(), mine.code, mine.why.c_str(),
                    mine.text.size());
            __builtin_trap();
        }
        std::fclose(zlibAlone);
        std::fclose(seeks);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20)
        return 0;
    const int kind = data[0] & 3;
    const uint32_t seed = data[1];
    if (kind == 0) {
        againstZlib(Bytes(data + 2, data + size), seed, false);
        return 0;
    }
    if (size < 8)
        return 0;
    static const int strategies[8] = {
        Z_DEFAULT_STRATEGY, Z_FILTERED,         Z_HUFFMAN_ONLY,    Z_RLE, Z_FIXED,
        Z_DEFAULT_STRATEGY, Z_DEFAULT_STRATEGY, Z_DEFAULT_STRATEGY};
    const int level = (data[2] & 15) % 10;
    const int strategy = strategies[(data[2] >> 4) & 7];
    const size_t flushEvery = size_t(data[3]) * 16;
    const size_t flipAt = size_t(data[4]) << 8 | data[5];
    const uint8_t mask = data[6];
    const int repeats = 1 + data[7] % 16;
    // The text again and again, each time with a few bytes changed, so that
    // it runs to several pieces and chunks and matches reach back across.
    Bytes text;
    std::minstd_rand vary(seed);
    for (int k = 0; k < repeats; ++k) {
        const size_t from = text.size();
        text.insert(text.end(), data + 8, data + size);
        for (size_t i = from; i < text.size() && text.size() > from; i += 1 + vary() % 4096)
            text[i] = uint8_t(vary());
    }
    Bytes stream = flushedDeflate(text.data(), text.size(), level, strategy, 15, 8, flushEvery);
    if (stream.empty())
        __builtin_trap();
    if (mask != 0)
        stream[flipAt % stream.size()] ^= mask;
    if (kind == 1)
        againstZlib(stream, seed, mask == 0);
    else
        readerAgainstZlib(stream, text, seed);
    return 0;
}
