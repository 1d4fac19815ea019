#include "DLInflate.h"

#include "DLChecksum.h"
#include "PlatformSecure.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

namespace {

// A table entry: bits 0-3 the code's length (after the root bits, in a
// second-level table), bits 4-7 the extra bits of a length or distance (or
// the index bits of a second-level table), bits 8-10 its kind, bits 16-31
// its value (a literal byte, a base length or distance, or where a
// second-level table starts).
constexpr uint32_t kLiteral = 0u << 8;
constexpr uint32_t kBase = 1u << 8; // a length or a distance
constexpr uint32_t kEnd = 2u << 8;
constexpr uint32_t kSub = 3u << 8;
constexpr uint32_t kInvalid = 4u << 8; // symbols 286, 287 and distances 30, 31
constexpr uint32_t kKindMask = 7u << 8;
// A root entry of two literals (only in a stream's tables, see addPairs):
// bits 0-3 the length of both codes, bits 12-15 the first one's, bits
// 16-23 the first byte and 24-31 the second.
constexpr uint32_t kPair = 1u << 11;

constexpr uint32_t entry(uint32_t kind, uint32_t value, uint32_t extra) {
    return kind | (value << 16) | (extra << 4);
}

// The mask of a table's index bits.
constexpr uint32_t indexMask(int bits) {
    return (1u << bits) - 1;
}

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Each byte with its bits in the reverse order.
constexpr auto kReversedByte = [] {
    std::array<uint8_t, 256> r{};
    for (int b = 0; b < 256; ++b) {
        int v = 0;
        for (int i = 0; i < 8; ++i)
            v |= ((b >> i) & 1) << (7 - i);
        r[size_t(b)] = uint8_t(v);
    }
    return r;
}();
// The order in which a dynamic block gives the code-length code's lengths.
constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Each symbol's table entry, looked up rather than worked out while a
// table is built: literals, the end of a block, lengths with their extra
// bits, and symbols 286 and 287, which no stream may use.
constexpr auto kLiteralEntries = [] {
    std::array<uint32_t, 288> e{};
    for (uint32_t symbol = 0; symbol < e.size(); ++symbol) {
        if (symbol < 256)
            e[symbol] = entry(kLiteral, symbol, 0);
        else if (symbol == 256)
            e[symbol] = entry(kEnd, 0, 0);
        else if (symbol < 286)
            e[symbol] = entry(kBase, kLengthBase[symbol - 257], kLengthExtra[symbol - 257]);
        else
            e[symbol] = entry(kInvalid, 0, 0);
    }
    return e;
}();
// Distances 30 and 31 are not valid either.
constexpr auto kDistanceEntries = [] {
    std::array<uint32_t, 32> e{};
    for (uint32_t symbol = 0; symbol < e.size(); ++symbol)
        e[symbol] =
            symbol < 30 ? entry(kBase, kDistanceBase[symbol], kDistanceExtra[symbol]) : entry(kInvalid, 0, 0);
    return e;
}();

uint32_t literalEntry(int symbol) {
    return kLiteralEntries[size_t(symbol)];
}
uint32_t distanceEntry(int symbol) {
    return kDistanceEntries[size_t(symbol)];
}
uint32_t lengthCodeEntry(int symbol) {
    return entry(kLiteral, uint32_t(symbol), 0);
}

// The first n entries of table again after them, n a power of two. A
// memcpy of a size known only here would be a string move, which is slow to
// start for the few hundred bytes of a small text's tables.
inline void repeatEntries(uint32_t* table, size_t n) {
    if (n < 16) {
        for (size_t i = 0; i < n; ++i)
            table[n + i] = table[i];
        return;
    }
    for (size_t i = 0; i < n; i += 16) {
        uint32_t sixteen[16];
        std::memcpy(sixteen, table + i, sizeof sixteen);
        std::memcpy(table + n + i, sixteen, sizeof sixteen);
    }
}

// How many of lengths[0, count) are each length 0..15, into perLength.
void countLengths(const uint8_t* lengths, int count, uint16_t* perLength) {
    // Counted four ways at once: one count would wait on its own last store
    // whenever lengths repeat, as they mostly do.
    uint16_t counts[4][16] = {};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        ++counts[0][lengths[i]];
        ++counts[1][lengths[i + 1]];
        ++counts[2][lengths[i + 2]];
        ++counts[3][lengths[i + 3]];
    }
    for (; i < count; ++i)
        ++counts[0][lengths[i]];
    for (int len = 0; len <= 15; ++len)
        perLength[len] = uint16_t(counts[0][len] + counts[1][len] + counts[2][len] + counts[3][len]);
}

// Fills table (room for `capacity` entries) for the code lengths of
// symbols 0..count-1, of which counts[len] have each length len (counts[0]
// is not read): a root table, then one second-level table for each
// root entry that longer codes share. The root table is indexed by the
// code's longest length, up to maxRootBits: a small text's codes are short,
// and a table no deeper than they are is quicker to fill. Its bits (1 to
// maxRootBits), or 0 for a set that is over-subscribed, incomplete or empty
// (zlib takes a few of the incomplete ones; those go to zlib), or that needs
// more room. sorted is room for count symbols (all of them are written
// there).
template <uint32_t (*entryOf)(int)>
int buildTable(const uint8_t* lengths, int count, const uint16_t* counts, int maxRootBits, uint32_t* table,
               size_t capacity, uint16_t* sorted) {
    uint16_t perLength[16];
    std::memcpy(perLength, counts, sizeof perLength);
    perLength[0] = 0;
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        left <<= 1;
        left -= perLength[len];
        if (left < 0)
            return 0; // over-subscribed
    }
    if (left != 0)
        return 0; // incomplete, or no codes at all
    int maxLength = 15;
    while (perLength[maxLength] == 0)
        --maxLength;
    int minLength = 1;
    while (perLength[minLength] == 0)
        ++minLength;
    const int rootBits = maxLength < maxRootBits ? maxLength : maxRootBits;

    // The symbols in the order of their codes: by length, then by symbol.
    // Most symbols of a small text have no code: eight of them at a time
    // are passed over, and the others are placed without a branch that
    // could not be foretold, those without a code after the rest.
    uint16_t offset[16];
    offset[1] = 0;
    for (int len = 1; len < 15; ++len)
        offset[len + 1] = uint16_t(offset[len] + perLength[len]);
    const int codes = offset[15] + perLength[15];
    offset[0] = uint16_t(codes);
    int s = 0;
    for (; s + 8 <= count; s += 8) {
        uint64_t eight;
        std::memcpy(&eight, lengths + s, 8);
        if (eight == 0)
            continue;
        for (int j = 0; j < 8; ++j)
            sorted[offset[lengths[s + j]]++] = uint16_t(s + j);
    }
    for (; s < count; ++s)
        sorted[offset[lengths[s]]++] = uint16_t(s);

    const uint32_t rootSize = 1u << rootBits;
    const uint32_t rootMask = rootSize - 1;
    // Each length's first code (canonical codes: by length, then symbol).
    uint32_t firstCode[16];
    uint32_t c = 0;
    for (int len = 1; len <= 15; ++len) {
        c = (c + perLength[len - 1]) << 1;
        firstCode[len] = c;
    }
    // The stream sends a code's first bit first, so tables are indexed by
    // codes bit-reversed.
    const auto reversed = [](uint32_t code, int len) {
        return ((uint32_t(kReversedByte[code & 255]) << 8) | kReversedByte[code >> 8]) >> (16 - len);
    };
    int k = 0;
    // The codes up to rootBits long, a length at a time: each is written
    // once into the first 2^len entries, which then repeat (a code of len
    // bits fills every entry whose low len bits are its own). The entries
    // of longer codes' prefixes are written later; until the shortest
    // code's length there is nothing to repeat (every entry is written
    // afterwards, the set being complete).
    for (int len = minLength; len <= rootBits; ++len) {
        for (int end = k + perLength[len]; k < end; ++k)
            table[reversed(firstCode[len]++, len)] = entryOf(sorted[k]) | uint32_t(len);
        if (len < rootBits)
            repeatEntries(table, size_t(1) << len);
    }
    size_t next = rootSize; // where the next second-level table goes
    uint32_t subPrefix = UINT32_MAX;
    size_t subStart = 0;
    int subBits = 0;
    uint16_t remaining[16];
    std::memcpy(remaining, perLength, sizeof remaining);
    for (; k < codes; ++k) {
        const int symbol = sorted[k];
        const int len = lengths[symbol];
        const uint32_t code = reversed(firstCode[len]++, len);
        const uint32_t prefix = code & rootMask;
        if (prefix != subPrefix) {
            // A new second-level table, deep enough for the codes that
            // share this prefix: they follow in order and fill it.
            subBits = len - rootBits;
            int room = 1 << subBits;
            while (subBits + rootBits < maxLength) {
                room -= remaining[subBits + rootBits];
                if (room <= 0)
                    break;
                ++subBits;
                room <<= 1;
            }
            subStart = next;
            next += size_t(1) << subBits;
            if (next > capacity)
                return 0;
            subPrefix = prefix;
            table[prefix] = entry(kSub, uint32_t(subStart), uint32_t(subBits)) | uint32_t(rootBits);
        }
        const int subLength = len - rootBits;
        const uint32_t payload = entryOf(symbol) | uint32_t(subLength);
        for (uint32_t i = code >> rootBits; i < (1u << subBits); i += 1u << subLength)
            table[subStart + i] = payload;
        --remaining[len];
    }
    return rootBits;
}

// The fixed code of block type 1, built once.
struct FixedTables {
    uint32_t literal[1u << DLInflate::Tables::kLiteralRootBits];
    uint32_t distance[1u << DLInflate::Tables::kDistanceRootBits];
    int literalBits, distanceBits;
    FixedTables() {
        uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        uint16_t order[288];
        uint16_t counts[16];
        countLengths(lengths, 288, counts);
        literalBits = buildTable<literalEntry>(lengths, 288, counts, DLInflate::Tables::kLiteralRootBits,
                                               literal, std::size(literal), order);
        std::memset(lengths, 5, 32);
        countLengths(lengths, 32, counts);
        distanceBits = buildTable<distanceEntry>(lengths, 32, counts, DLInflate::Tables::kDistanceRootBits,
                                                 distance, std::size(distance), order);
    }
};

const FixedTables& fixedTables() {
    static const FixedTables tables;
    return tables;
}

// The input, least significant bit first. Past the input's end it reads
// zero bytes and counts them; a stream that ends in them is short.
class Bits {
public:
    Bits(const unsigned char* at, const unsigned char* end) : m_at(at), m_end(end) {}

    // At least n <= 56 bits in the buffer; false far past the input's end
    // (each bit read there is a sure failure, and reading must stop).
    bool ensure(unsigned n) { return m_count >= n || fill(); }
    uint32_t peek(unsigned n) const { return uint32_t(m_buffer & ((uint64_t(1) << n) - 1)); }
    // The buffer's low bits that mask (2^n - 1) keeps.
    uint32_t masked(uint32_t mask) const { return uint32_t(m_buffer) & mask; }
    void drop(unsigned n) {
        m_buffer >>= n;
        m_count -= n;
    }
    // Past a root table's literal: its entry has no extra bits, so its bits
    // below bit 8 are its length, and the buffer is shifted by them as they
    // stand (a shift takes the low six bits of its count), with no mask on
    // the path from one table look-up to the next.
    void dropLiteral(uint32_t e) {
        m_buffer >>= (e & 63);
        m_count -= e & 15;
    }
    uint32_t take(unsigned n) {
        const uint32_t v = peek(n);
        drop(n);
        return v;
    }
    // To the next byte boundary; the byte the stream goes on at, or null
    // when the stream ran past the input's end.
    const unsigned char* align() {
        drop(m_count & 7);
        const size_t held = m_count >> 3;
        if (m_padding > held)
            return nullptr;
        return m_at - (held - m_padding);
    }
    // Goes on reading at `at` (after a stored block).
    void restart(const unsigned char* at) {
        m_at = at;
        m_buffer = 0;
        m_count = 0;
        m_padding = 0;
    }

    // For a stream that comes in pieces: the bytes not yet in the buffer,
    // and the buffer's bits.
    size_t left() const { return size_t(m_end - m_at); }
    const unsigned char* position() const { return m_at; }
    const unsigned char* end() const { return m_end; }
    unsigned count() const { return m_count; }
    // The same input from another place (bits already held stay).
    void resume(const unsigned char* at, const unsigned char* end) {
        m_at = at;
        m_end = end;
    }
    // Past n bytes of input, the buffer empty.
    void skipBytes(size_t n) {
        m_buffer = 0;
        m_at += n;
    }
    // Whether bits past the input's end were taken.
    bool overrun() const { return m_count < 8 * m_padding; }
    // The bits of the buffer from bit `shift` on that mask keeps.
    uint32_t peekAt(unsigned shift, uint32_t mask) const { return uint32_t(m_buffer >> shift) & mask; }

private:
    // Tops the buffer up to 56 bits or more. Eight bytes at once while
    // they last: the bits above the count are then the input's next bits,
    // which a later fill writes again unchanged.
    bool fill() {
        if (m_end - m_at >= 8) {
            uint64_t word;
            std::memcpy(&word, m_at, 8);
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap64(word);
            m_buffer |= word << m_count;
            m_at += (63 - m_count) >> 3;
            m_count |= 56;
            return true;
        }
        const Tail tail = fillTail(m_buffer, m_at, m_end, m_count, m_padding);
        m_buffer = tail.buffer;
        m_at = tail.at;
        m_count = tail.count;
        m_padding = tail.padding;
        return m_padding <= 16;
    }
    // The last bytes one at a time, then zero bytes. Out of line and by
    // value, so that a decoder's copy of the reader stays in registers
    // (its address never escapes while it writes bytes).
    struct Tail {
        uint64_t buffer;
        const unsigned char* at;
        unsigned count;
        size_t padding;
    };
    [[gnu::noinline]] static Tail fillTail(uint64_t buffer, const unsigned char* at, const unsigned char* end,
                                           unsigned count, size_t padding) {
        while (count < 56) {
            if (at < end)
                buffer |= uint64_t(*at++) << count;
            else
                ++padding;
            count += 8;
        }
        return Tail{buffer, at, count, padding};
    }

    const unsigned char* m_at;
    const unsigned char* m_end;
    uint64_t m_buffer = 0;
    unsigned m_count = 0;
    size_t m_padding = 0;
};

// Reads a dynamic block's code lengths and builds its tables: the literal
// and length table into `literal` (room for `capacity` entries, a root of
// up to literalRootBits), the others into t.
bool readDynamicTables(Bits& reader, DLInflate::Tables& t, uint32_t* literal, size_t capacity,
                       int literalRootBits) {
    Bits in = reader; // in registers while the lengths are written (see decodeBlock)
    if (!in.ensure(14))
        return false;
    const int literals = int(in.take(5)) + 257;
    const int distances = int(in.take(5)) + 1;
    const int lengthCodes = int(in.take(4)) + 4;
    if (literals > 286 || distances > 30)
        return false;
    uint8_t codeLengths[19] = {};
    uint16_t counts[16] = {};
    for (int i = 0; i < lengthCodes; ++i) {
        if (!in.ensure(3))
            return false;
        const uint32_t length = in.take(3);
        codeLengths[kLengthOrder[i]] = uint8_t(length);
        ++counts[length];
    }
    const int lengthBits =
        buildTable<lengthCodeEntry>(codeLengths, 19, counts, 7, t.lengths, std::size(t.lengths), t.order);
    if (lengthBits == 0)
        return false;
    const uint32_t lengthMask = indexMask(lengthBits);

    // The lengths are counted as they come, those of both codes together;
    // the few distance codes are counted again after, and the literal and
    // length codes' counts are the difference.
    uint8_t* const lengths = t.codeLengths;
    const int total = literals + distances;
    uint32_t both[16] = {};
    int i = 0;
    while (i < total) {
        if (!in.ensure(7 + 7)) // a code and its extra bits
            return false;
        const uint32_t e = t.lengths[in.masked(lengthMask)];
        in.drop(e & 15);
        const int symbol = int(e >> 16);
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            ++both[symbol];
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + int(in.take(2));
        } else if (symbol == 17) {
            repeat = 3 + int(in.take(3));
        } else {
            repeat = 11 + int(in.take(7));
        }
        if (repeat > total - i)
            return false;
        // Eight at a time, up to seven past the run: those are written
        // again before they are read, or lie past the lengths.
        const uint64_t eight = value * 0x0101010101010101u;
        for (int k = 0; k < repeat; k += 8)
            std::memcpy(lengths + i + k, &eight, sizeof eight);
        both[value] += uint32_t(repeat);
        i += repeat;
    }
    if (lengths[256] == 0)
        return false; // no end-of-block code
    reader = in;
    uint16_t distanceCounts[16], literalCounts[16];
    countLengths(lengths + literals, distances, distanceCounts);
    for (int len = 0; len <= 15; ++len)
        literalCounts[len] = uint16_t(both[len] - distanceCounts[len]);
    t.literalBits = buildTable<literalEntry>(lengths, literals, literalCounts, literalRootBits, literal,
                                             capacity, t.order);
    t.distanceBits = buildTable<distanceEntry>(lengths + literals, distances, distanceCounts,
                                               DLInflate::Tables::kDistanceRootBits, t.distance,
                                               DLInflate::Tables::kDistanceEntries, t.order);
    return t.literalBits != 0 && t.distanceBits != 0;
}

bool readDynamicTables(Bits& reader, DLInflate::Tables& t) {
    return readDynamicTables(reader, t, t.literal, DLInflate::Tables::kLiteralEntries,
                             DLInflate::Tables::kLiteralRootBits);
}

// Turns each root entry of a literal whose code leaves room for the next
// literal's code into a pair: most text decodes two bytes a look-up.
// Entry i's next code starts at bit len1 of i, so its entry is that of
// i >> len1, a lower index: going down, it is read before it is changed.
void addPairs(uint32_t* table, int rootBits) {
    for (uint32_t i = (1u << rootBits); i-- > 0;) {
        const uint32_t first = table[i];
        if ((first & kKindMask) != kLiteral)
            continue;
        const uint32_t len1 = first & 15;
        const uint32_t second = table[i >> len1];
        const uint32_t len2 = second & 15;
        if ((second & kKindMask) != kLiteral || len1 + len2 > uint32_t(rootBits))
            continue;
        table[i] = kLiteral | kPair | (len1 << 12) | (len1 + len2) | (first & 0x00FF0000u) |
                   ((second & 0x00FF0000u) << 8);
    }
}

// length bytes (sizeof(Word) to twice that) in two moves of a word, which
// overlap each other where length is less than two words.
template <class Word> void moveTwoWords(unsigned char* to, const unsigned char* from, size_t length) {
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + length - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + length - sizeof tail, &tail, sizeof tail);
}

// A match's length bytes from a place that does not overlap them. Most are
// short: two moves of eight (or four) bytes, in place of a call; never a
// byte past to + length.
inline void copyApart(unsigned char* to, const unsigned char* from, size_t length) {
    if (length > 16) {
        std::memcpy(to, from, length);
    } else if (length >= 8) {
        moveTwoWords<uint64_t>(to, from, length);
    } else if (length >= 4) {
        moveTwoWords<uint32_t>(to, from, length);
    } else {
        for (size_t k = 0; k < length; ++k)
            to[k] = from[k];
    }
}

// Matches that reach back past the chunk being written read from the
// window, the text before it, as one.
[[gnu::noinline]] void copyWithWindow(unsigned char* at, const unsigned char* start,
                                      const unsigned char* window, size_t windowLength, size_t dist,
                                      size_t length) {
    const size_t back = size_t(at - start);
    size_t k = 0;
    if (dist > back) {
        k = std::min(length, dist - back);
        std::memcpy(at, window + windowLength - (dist - back), k);
    }
    for (; k < length; ++k)
        at[k] = start[back + k - dist];
}

enum class Stop { Bad, EndOfBlock, Paused };

// A match's distance, read after its length: false when the code read is
// not a distance's.
[[gnu::always_inline]] inline bool readDistance(Bits& in, const uint32_t* distance, uint32_t distanceMask,
                                                size_t& dist) {
    uint32_t e = distance[in.masked(distanceMask)];
    if ((e & kKindMask) == kSub) {
        in.drop(e & 15);
        e = distance[(e >> 16) + in.peek((e >> 4) & 15)];
    }
    in.drop(e & 15);
    if ((e & kKindMask) != kBase)
        return false;
    dist = (e >> 16) + in.take((e >> 4) & 15);
    return true;
}

// One Huffman block's symbols up to its end-of-block code; the root tables
// are indexed by the bits that literalMask and distanceMask keep. Whole
// (kPieces false): the input and the output are all there, and the text
// starts at start. In pieces: it pauses, short of the end of the block,
// where the input or the room may run out before the next symbol, and
// matches may reach back into the window's windowLength bytes before start.
template <bool kPieces, bool kPairs = false>
Stop decodeBlock(Bits& reader, const uint32_t* literal, uint32_t literalMask, const uint32_t* distance,
                 uint32_t distanceMask, unsigned char* start, unsigned char*& out, unsigned char* end,
                 const unsigned char* window = nullptr, size_t windowLength = 0) {
    // Bytes written through `at` could alias the reader as far as the
    // compiler knows: a copy of it whose address is never taken stays in
    // registers. A failed block needs no copy back.
    Bits in = reader;
    unsigned char* at = out;
    for (;;) {
        // 48 bits hold the longest length code with its extra bits (15 + 5)
        // and the longest distance code with its own (15 + 13); or three
        // literals.
        if constexpr (kPieces) {
            // Two words of input and room for the longest match or three
            // literals: then nothing below runs out.
            if (in.left() < 16 || size_t(end - at) < 258 + 3) {
                out = at;
                reader = in;
                return Stop::Paused;
            }
            in.ensure(48);
        } else if (!in.ensure(48)) {
            return Stop::Bad;
        }
        uint32_t e = literal[in.masked(literalMask)];
        if (kPairs && (e & kKindMask) == kLiteral) {
            // Up to four entries of one or two literals, each no longer
            // than the root table's 12 bits, each written as two bytes
            // (the room is there).
            const auto put = [&at](uint32_t entry) {
                at[0] = static_cast<unsigned char>(entry >> 16);
                at[1] = static_cast<unsigned char>(entry >> 24);
                at += 1 + ((entry >> 11) & 1);
            };
            in.dropLiteral(e);
            put(e);
            for (int k = 0; k < 3; ++k) {
                e = literal[in.masked(literalMask)];
                if ((e & kKindMask) != kLiteral)
                    break;
                in.dropLiteral(e);
                put(e);
            }
            continue;
        }
        if ((e & kKindMask) == kLiteral) {
            in.dropLiteral(e);
            if (!kPieces && end - at < 3) {
                // Near the end of the room, one at a time.
                if (at == end)
                    return Stop::Bad;
                *at++ = static_cast<unsigned char>(e >> 16);
                continue;
            }
            // Up to three literals on the bits at hand, with room for them.
            *at++ = static_cast<unsigned char>(e >> 16);
            e = literal[in.masked(literalMask)];
            if ((e & kKindMask) != kLiteral)
                continue;
            in.dropLiteral(e);
            *at++ = static_cast<unsigned char>(e >> 16);
            e = literal[in.masked(literalMask)];
            if ((e & kKindMask) != kLiteral)
                continue;
            in.dropLiteral(e);
            *at++ = static_cast<unsigned char>(e >> 16);
            continue;
        }
        if ((e & kKindMask) == kSub) {
            in.drop(e & 15);
            e = literal[(e >> 16) + in.peek((e >> 4) & 15)];
        }
        in.drop(e & 15);
        if ((e & kKindMask) != kBase) {
            if ((e & kKindMask) == kLiteral) {
                if (!kPieces && at == end)
                    return Stop::Bad;
                *at++ = static_cast<unsigned char>(e >> 16);
                continue;
            }
            out = at;
            reader = in;
            return (e & kKindMask) == kEnd ? Stop::EndOfBlock : Stop::Bad;
        }
        const size_t length = (e >> 16) + in.take((e >> 4) & 15);
        size_t dist = 0;
        if (!readDistance(in, distance, distanceMask, dist))
            return Stop::Bad;
        if (!kPieces && (dist > size_t(at - start) || length > size_t(end - at)))
            return Stop::Bad;
        if (kPieces && dist > size_t(at - start)) {
            if (dist > size_t(at - start) + windowLength)
                return Stop::Bad;
            copyWithWindow(at, start, window, windowLength, dist, length);
            at += length;
            continue;
        }
        const unsigned char* from = at - dist;
        if (dist >= length) {
            copyApart(at, from, length);
        } else if (dist == 1) {
            std::memset(at, *from, length);
        } else {
            for (size_t k = 0; k < length; ++k)
                at[k] = from[k];
        }
        at += length;
    }
}

} // namespace

DLInflate::Tables::~Tables() {
    PlatformSecure::wipe(this, sizeof *this);
}

bool DLInflate::decodeZlib(const unsigned char* input, size_t n, unsigned char* output, size_t room,
                           size_t* produced, Tables& tables) {
    // The header: deflate with a window of at most 32 KiB, the check bits
    // right, no preset dictionary.
    if (n < 2 || (input[0] & 15) != 8 || (input[0] >> 4) > 7 || ((input[0] << 8) | input[1]) % 31 != 0 ||
        (input[1] & 0x20) != 0)
        return false;
    Bits in(input + 2, input + n);
    unsigned char* out = output;
    unsigned char* const end = output + room;
    bool last = false;
    while (!last) {
        if (!in.ensure(3))
            return false;
        last = in.take(1) != 0;
        const uint32_t type = in.take(2);
        if (type == 0) {
            const unsigned char* at = in.align();
            if (!at || size_t(input + n - at) < 4)
                return false;
            const size_t length = size_t(at[0]) | (size_t(at[1]) << 8);
            if ((length ^ (size_t(at[2]) | (size_t(at[3]) << 8))) != 0xFFFF)
                return false;
            at += 4;
            if (length > size_t(input + n - at) || length > size_t(end - out))
                return false;
            std::memcpy(out, at, length);
            out += length;
            in.restart(at + length);
        } else if (type == 1) {
            const FixedTables& fixed = fixedTables();
            if (decodeBlock<false>(in, fixed.literal, indexMask(fixed.literalBits), fixed.distance,
                                   indexMask(fixed.distanceBits), output, out, end) != Stop::EndOfBlock)
                return false;
        } else if (type == 2) {
            if (!readDynamicTables(in, tables) ||
                decodeBlock<false>(in, tables.literal, indexMask(tables.literalBits), tables.distance,
                                   indexMask(tables.distanceBits), output, out, end) != Stop::EndOfBlock)
                return false;
        } else {
            return false;
        }
    }
    const unsigned char* at = in.align();
    if (!at || size_t(input + n - at) < 4)
        return false;
    const uint32_t check = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
    const size_t made = size_t(out - output);
    if (DLChecksum::adler32(1, output, made) != check)
        return false;
    *produced = made;
    return true;
}

// ------------------------------------------------------------ in pieces

namespace {
// The most input a step below reads, in bytes beyond those in the
// buffer: its bits, plus what filling the buffer reads ahead (up to 63
// bits held, a word read at a time), plus a word left for the next
// fill, so that the buffer is never topped up with zeros while more
// input is to come. A dynamic block's code lengths take at most
// 14 + 19 * 3 + 316 * (7 + 7) bits.
constexpr size_t need(size_t bits) {
    return (bits + 7) / 8 + 8 + 8 + 1;
}
constexpr size_t kTablesNeed = need(14 + 19 * 3 + 316 * 14);
constexpr size_t kSymbolNeed = need(48);
constexpr size_t kWindow = 32768;
// A long text's blocks are many symbols each: a root table deep enough for
// two literals of 6 bits (base64 text), made of pairs where they fit (see
// addPairs), pays for itself; one of 13 bits no longer fits the first-level
// cache with the window. A small text's tables stay as they are.
constexpr int kStreamLiteralRootBits = 12;
// Room for the root and the second-level tables of any complete code: a
// second-level table of 2^s entries holds at least s + 1 codes, so they
// take at most two entries a symbol.
constexpr size_t kStreamLiteralEntries = (size_t(1) << kStreamLiteralRootBits) + 2 * 288;
} // namespace

struct DLInflate::Stream::Impl {

    enum class Mode { Header, Tables, StoredHeader, Stored, Huffman, Trailer, Done };

    Bits in{nullptr, nullptr};
    // The piece given last; while `inCarry`, the input is carry, which holds
    // the previous pieces' last carryOld bytes and then the first
    // pieceTaken bytes of this one.
    const unsigned char* piece = nullptr;
    size_t pieceSize = 0;
    size_t pieceTaken = 0;
    size_t carryOld = 0;
    bool inCarry = false;
    bool last = false;

    Mode mode = Mode::Header;
    bool finalBlock = false;
    size_t storedLeft = 0;
    const uint32_t* literal = nullptr;
    const uint32_t* distance = nullptr;
    uint32_t literalMask = 0;
    uint32_t distanceMask = 0;
    size_t matchLeft = 0;
    size_t matchDistance = 0;
    uint32_t trailer = 0;
    size_t windowLength = 0;

    DLInflate::Tables tables;
    uint32_t streamLiteral[kStreamLiteralEntries];
    unsigned char window[kWindow];
    unsigned char carry[2 * kTablesNeed];

    bool ready(size_t bytes);
    DLInflate::Stream::Result decode(unsigned char* out, size_t room, size_t* produced);
    DLInflate::Stream::Result step(unsigned char* start, unsigned char*& at, unsigned char* end);
    void keep(const unsigned char* out, size_t n);
};

// Whether `bytes` bytes of input lie beyond the buffer, or no more will
// come. Otherwise what is left goes to carry, to be read with the next
// piece, and it is false.
bool DLInflate::Stream::Impl::ready(size_t bytes) {
    for (;;) {
        if (inCarry && in.position() >= carry + carryOld) {
            // Past the old bytes: on in the piece itself.
            in.resume(piece + (in.position() - (carry + carryOld)), piece + pieceSize);
            inCarry = false;
        }
        if (in.left() >= bytes)
            return true;
        if (inCarry && pieceTaken < pieceSize) {
            const size_t used = size_t(in.end() - carry);
            const size_t more = std::min(pieceSize - pieceTaken, sizeof carry - used);
            std::memcpy(carry + used, piece + pieceTaken, more);
            pieceTaken += more;
            in.resume(in.position(), carry + used + more);
            continue;
        }
        if (last)
            return true;
        const size_t n = in.left();
        std::memmove(carry, in.position(), n);
        carryOld = n;
        inCarry = true;
        piece = nullptr;
        pieceSize = pieceTaken = 0;
        in.resume(carry, carry + n);
        return false;
    }
}

// The last kWindow bytes written, after out[0, n).
void DLInflate::Stream::Impl::keep(const unsigned char* out, size_t n) {
    if (n == 0)
        return;
    if (n >= kWindow) {
        std::memcpy(window, out + n - kWindow, kWindow);
        windowLength = kWindow;
        return;
    }
    const size_t kept = std::min(windowLength, kWindow - n);
    std::memmove(window, window + windowLength - kept, kept);
    std::memcpy(window + kept, out, n);
    windowLength = kept + n;
}

DLInflate::Stream::Result DLInflate::Stream::Impl::decode(unsigned char* out, size_t room, size_t* produced) {
    unsigned char* at = out;
    const Result r = step(out, at, out + room);
    *produced = size_t(at - out);
    if (r != Result::Unsure)
        keep(out, *produced);
    return r;
}

// Runs the stream on from where it stopped, writing at `at` up to end.
DLInflate::Stream::Result DLInflate::Stream::Impl::step(unsigned char* start, unsigned char*& at,
                                                        unsigned char* end) {
    for (;;) {
        if (matchLeft > 0) {
            const size_t n = std::min(matchLeft, size_t(end - at));
            copyWithWindow(at, start, window, windowLength, matchDistance, n);
            at += n;
            matchLeft -= n;
            if (matchLeft > 0)
                return Result::Full;
        }
        switch (mode) {
        case Mode::Header: {
            if (finalBlock) {
                mode = Mode::Trailer;
                break;
            }
            if (!ready(need(3)))
                return Result::NeedInput;
            if (!in.ensure(3))
                return Result::Unsure;
            finalBlock = in.take(1) != 0;
            const uint32_t type = in.take(2);
            if (in.overrun())
                return Result::Unsure;
            if (type == 0) {
                mode = Mode::StoredHeader;
            } else if (type == 1) {
                const FixedTables& fixed = fixedTables();
                literal = fixed.literal;
                distance = fixed.distance;
                literalMask = indexMask(fixed.literalBits);
                distanceMask = indexMask(fixed.distanceBits);
                mode = Mode::Huffman;
            } else if (type == 2) {
                mode = Mode::Tables;
            } else {
                return Result::Unsure;
            }
            break;
        }
        case Mode::Tables: {
            if (!ready(kTablesNeed))
                return Result::NeedInput;
            if (!readDynamicTables(in, tables, streamLiteral, kStreamLiteralEntries,
                                   kStreamLiteralRootBits) ||
                in.overrun())
                return Result::Unsure;
            addPairs(streamLiteral, tables.literalBits);
            literal = streamLiteral;
            distance = tables.distance;
            literalMask = indexMask(tables.literalBits);
            distanceMask = indexMask(tables.distanceBits);
            mode = Mode::Huffman;
            break;
        }
        case Mode::StoredHeader: {
            if (!ready(need(7 + 32)))
                return Result::NeedInput;
            in.drop(in.count() & 7);
            if (!in.ensure(32))
                return Result::Unsure;
            const uint32_t length = in.take(16);
            const uint32_t check = in.take(16);
            if (in.overrun() || (length ^ check) != 0xFFFF)
                return Result::Unsure;
            storedLeft = length;
            mode = Mode::Stored;
            break;
        }
        case Mode::Stored: {
            // The bytes still in the buffer, then straight from the input.
            while (storedLeft > 0 && in.count() >= 8) {
                if (at == end)
                    return Result::Full;
                const uint32_t byte = in.take(8);
                if (in.overrun())
                    return Result::Unsure;
                *at++ = static_cast<unsigned char>(byte);
                --storedLeft;
            }
            while (storedLeft > 0) {
                if (at == end)
                    return Result::Full;
                if (!ready(1))
                    return Result::NeedInput;
                if (in.left() == 0)
                    return Result::Unsure; // the input ends inside the block
                const size_t n = std::min({storedLeft, size_t(end - at), in.left()});
                std::memcpy(at, in.position(), n);
                in.skipBytes(n);
                at += n;
                storedLeft -= n;
            }
            mode = Mode::Header;
            break;
        }
        case Mode::Huffman: {
            if (!inCarry) {
                const Stop stop = decodeBlock<true, true>(in, literal, literalMask, distance, distanceMask,
                                                          start, at, end, window, windowLength);
                if (stop == Stop::Bad)
                    return Result::Unsure;
                if (stop == Stop::EndOfBlock) {
                    mode = Mode::Header;
                    break;
                }
            }
            // One symbol at a time, near the end of the input or the room.
            if (!ready(kSymbolNeed))
                return Result::NeedInput;
            if (!in.ensure(48))
                return Result::Unsure;
            uint32_t e = literal[in.masked(literalMask)];
            unsigned used = e & 15;
            if ((e & kPair) != 0)
                used = (e >> 12) & 15; // the first literal alone
            if ((e & kKindMask) == kSub) {
                e = literal[(e >> 16) + in.peekAt(used, indexMask(int((e >> 4) & 15)))];
                used += e & 15;
            }
            if ((e & kKindMask) == kLiteral) {
                if (at == end)
                    return Result::Full; // nothing taken: it comes first next time
                in.drop(used);
                if (in.overrun())
                    return Result::Unsure;
                *at++ = static_cast<unsigned char>(e >> 16);
                break;
            }
            in.drop(used);
            if ((e & kKindMask) == kEnd) {
                if (in.overrun())
                    return Result::Unsure;
                mode = Mode::Header;
                break;
            }
            if ((e & kKindMask) != kBase)
                return Result::Unsure;
            const size_t length = (e >> 16) + in.take((e >> 4) & 15);
            size_t dist = 0;
            if (!readDistance(in, distance, distanceMask, dist))
                return Result::Unsure;
            if (in.overrun() || dist > size_t(at - start) + windowLength)
                return Result::Unsure;
            matchLeft = length;
            matchDistance = dist;
            break;
        }
        case Mode::Trailer: {
            if (!ready(need(7 + 32)))
                return Result::NeedInput;
            in.drop(in.count() & 7);
            if (!in.ensure(32))
                return Result::Unsure;
            uint32_t value = 0;
            for (int k = 0; k < 4; ++k)
                value = (value << 8) | in.take(8);
            if (in.overrun())
                return Result::Unsure;
            trailer = value;
            mode = Mode::Done;
            return Result::End;
        }
        case Mode::Done:
            return Result::End;
        }
    }
}

DLInflate::Stream::Stream() : m_impl(std::make_unique<Impl>()) {}

DLInflate::Stream::~Stream() {
    // The tables wipe themselves.
    PlatformSecure::wipe(m_impl->window, sizeof m_impl->window);
    PlatformSecure::wipe(m_impl->streamLiteral, sizeof m_impl->streamLiteral);
    PlatformSecure::wipe(m_impl->carry, sizeof m_impl->carry);
}

void DLInflate::Stream::give(const unsigned char* input, size_t n, bool last) {
    Impl& s = *m_impl;
    s.piece = input;
    s.pieceSize = n;
    s.pieceTaken = 0;
    s.last = last;
    if (!s.inCarry)
        s.in.resume(input, input + n);
}

DLInflate::Stream::Result DLInflate::Stream::decode(unsigned char* out, size_t room, size_t* produced) {
    return m_impl->decode(out, room, produced);
}

uint32_t DLInflate::Stream::trailer() const {
    return m_impl->trailer;
}

unsigned char* DLInflate::Stream::scratch(size_t* size) {
    *size = sizeof m_impl->window;
    return m_impl->window;
}
