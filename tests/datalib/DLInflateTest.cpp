#include "DLInflate.h"
#include "FlushedDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The decoder on copies of exactly n input and room output bytes, so that
// AddressSanitizer sees any access outside them; with tables of its own
// unless given some that other streams used.
std::optional<Bytes> decode(const Bytes& stream, size_t room, DLInflate::Tables* tables = nullptr) {
    std::unique_ptr<uint8_t[]> input(new uint8_t[stream.size()]);
    std::copy(stream.begin(), stream.end(), input.get());
    std::unique_ptr<uint8_t[]> output(new uint8_t[room]);
    std::unique_ptr<DLInflate::Tables> own;
    if (!tables) {
        own = std::make_unique<DLInflate::Tables>();
        tables = own.get();
    }
    size_t produced = room + 1;
    if (!DLInflate::decodeZlib(input.get(), stream.size(), output.get(), room, &produced, *tables))
        return std::nullopt;
    EXPECT_LE(produced, room);
    if (produced > room)
        return std::nullopt;
    return Bytes(output.get(), output.get() + produced);
}

// zlib's answer for the same input and room: the bytes when it reads the
// stream to its end, else nothing.
std::optional<Bytes> zlibDecode(const Bytes& stream, size_t room) {
    z_stream z{};
    EXPECT_EQ(Z_OK, inflateInit(&z));
    Bytes out(room + 1); // zlib wants an output pointer even for no room
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(room);
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Compares without printing whole texts.
::testing::AssertionResult gives(const Bytes& expected, const std::optional<Bytes>& actual) {
    if (!actual)
        return ::testing::AssertionFailure() << "no answer where " << expected.size() << " bytes were due";
    if (*actual == expected)
        return ::testing::AssertionSuccess();
    const size_t at =
        size_t(std::mismatch(expected.begin(), expected.end(), actual->begin(), actual->end()).first -
               expected.begin());
    return ::testing::AssertionFailure()
           << actual->size() << " bytes where " << expected.size() << " were due, first difference at " << at;
}

::testing::AssertionResult givesNothing(const std::optional<Bytes>& actual) {
    if (!actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "answered with " << actual->size() << " bytes";
}

// zlib's stream of `plain` (see flushedDeflate).
Bytes deflateWith(const Bytes& plain, int level, int strategy, size_t flushEvery = 0) {
    Bytes out = flushedDeflate(plain.data(), plain.size(), level, strategy, 15, 8, flushEvery);
    EXPECT_FALSE(out.empty()) << "zlib wrote the stream to its end";
    return out;
}

Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// An item's plain text, with two-byte and three-byte UTF-8 characters.
const std::string kItemXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><item><nameFont name=\"Arial\" size=\"12\" color=\"255\" "
    "effect=\"0\"/>\n"
    "\t<valueFont name=\"Arial\" size=\"12\" color=\"65280\" effect=\"1\"/>\n"
    "\t<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n"
    "\t<fields><field id=\"400010010\">4929 1234 5678 9012</field>\n"
    "\t\t<field id=\"400010020\">Ren\xc3\xa9\x65 M\xc3\xbcller-\xc3\x85str\xc3\xb6m</field>\n"
    "\t\t<field id=\"400010030\">12/29</field>\n"
    "\t\t<field id=\"400010040\">Limit 2500 \xe2\x82\xac, caf\xc3\xa9 &amp; cr\xc3\xa8me</field>\n"
    "\t</fields>\n"
    "</item>\n";

// Writes bits the way deflate packs them: values from their lowest bit,
// Huffman codes from their highest.
class Bits {
public:
    void put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used_ == 0)
                bytes_.push_back(0);
            bytes_.back() |= uint8_t(((value >> i) & 1) << used_);
            used_ = (used_ + 1) & 7;
        }
    }
    void code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            put(code >> i, 1);
    }
    // To the next byte, the skipped bits set to `fill`.
    void align(uint32_t fill = 0) {
        if (used_)
            put(fill ? ~0u : 0u, 8 - used_);
    }
    void byte(uint8_t b) { put(b, 8); }
    void bytes(const Bytes& b) {
        for (uint8_t x : b)
            byte(x);
    }
    const Bytes& data() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

// A zlib header: CMF, then FLG with its check bits made right.
void header(Bits& w, uint8_t cmf = 0x78, uint8_t flg = 0x80) {
    flg &= 0xe0;
    flg |= uint8_t((31 - (cmf * 256 + flg) % 31) % 31);
    w.byte(cmf);
    w.byte(flg);
}

// Ends a stream: to the byte, then the Adler-32 of `text`, highest byte first.
Bytes trailer(Bits& w, const Bytes& text) {
    w.align();
    const uLong a = adler32(adler32(0, nullptr, 0), text.data(), uInt(text.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        w.byte(uint8_t(a >> shift));
    return w.data();
}

void stored(Bits& w, bool final, const Bytes& data, uint32_t fill = 0) {
    w.put(final, 1);
    w.put(0, 2);
    w.align(fill);
    w.put(uint32_t(data.size()), 16);
    w.put(~uint32_t(data.size()), 16);
    w.bytes(data);
}

// Symbols of the fixed code.
void fixedSymbol(Bits& w, int symbol) {
    if (symbol < 144)
        w.code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.code(symbol - 256, 7);
    else
        w.code(0xc0 + symbol - 280, 8);
}

void fixedText(Bits& w, const std::string& text) {
    for (unsigned char c : text)
        fixedSymbol(w, c);
}

// A match in a fixed block; distance code 29 with all 13 extra bits set is
// 32768, length code 285 is 258.
void fixedMatch(Bits& w, int lengthSymbol, uint32_t lengthExtra, int lengthExtraBits, int distanceCode,
                uint32_t distanceExtra = 0, int distanceExtraBits = 0) {
    fixedSymbol(w, lengthSymbol);
    w.put(lengthExtra, lengthExtraBits);
    w.code(uint32_t(distanceCode), 5);
    w.put(distanceExtra, distanceExtraBits);
}

void fixedBlock(Bits& w, bool final) {
    w.put(final, 1);
    w.put(1, 2);
}

Bytes fixedStream(const std::string& text) {
    Bits w;
    header(w);
    fixedBlock(w, true);
    fixedText(w, text);
    fixedSymbol(w, 256);
    return trailer(w, bytesOf(text));
}

std::vector<uint32_t> canonicalCodes(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int l : lengths)
        if (l > 0 && l < 16)
            ++count[l];
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + uint32_t(count[bits - 1])) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] > 0 && lengths[s] < 16)
            codes[s] = next[lengths[s]]++;
    return codes;
}

std::vector<int> lengthsOf(size_t n, std::initializer_list<std::pair<int, int>> symbolLengths) {
    std::vector<int> lengths(n);
    for (auto [symbol, length] : symbolLengths)
        lengths[size_t(symbol)] = length;
    return lengths;
}

// The code lengths of a dynamic block, told with the repeat codes 16, 17
// and 18 over the literal/length and distance lengths as one sequence.
using CodeLengthSymbols = std::vector<std::array<int, 2>>; // symbol, extra value
CodeLengthSymbols runLengths(const std::vector<int>& all) {
    CodeLengthSymbols out;
    for (size_t i = 0; i < all.size();) {
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i])
            ++run;
        if (all[i] == 0 && run >= 11) {
            const size_t take = std::min<size_t>(run, 138);
            out.push_back({18, int(take) - 11});
            i += take;
        } else if (all[i] == 0 && run >= 3) {
            const size_t take = std::min<size_t>(run, 10);
            out.push_back({17, int(take) - 3});
            i += take;
        } else if (all[i] != 0 && run >= 4) {
            const size_t take = std::min<size_t>(run - 1, 6);
            out.push_back({all[i], 0});
            out.push_back({16, int(take) - 3});
            i += 1 + take;
        } else {
            out.push_back({all[i], 0});
            ++i;
        }
    }
    return out;
}

// A dynamic block: code lengths for its literal/length and distance codes.
// By default the code-length code gives symbols 0-12 four bits and 13-18
// five (a complete set), and the lengths are told by runLengths.
struct Dynamic {
    std::vector<int> literals, distances;
    std::vector<int> codeLengthCode;
    CodeLengthSymbols told;
};

struct DynamicCodes {
    std::vector<int> literalLengths, distanceLengths;
    std::vector<uint32_t> literals, distances;
    void literal(Bits& w, int s) const { w.code(literals[size_t(s)], literalLengths[size_t(s)]); }
    void distance(Bits& w, int s) const { w.code(distances[size_t(s)], distanceLengths[size_t(s)]); }
};

DynamicCodes dynamicHeader(Bits& w, bool final, Dynamic d) {
    if (d.codeLengthCode.empty()) {
        d.codeLengthCode.assign(19, 4);
        std::fill(d.codeLengthCode.begin() + 13, d.codeLengthCode.end(), 5);
    }
    if (d.told.empty()) {
        std::vector<int> all = d.literals;
        all.insert(all.end(), d.distances.begin(), d.distances.end());
        d.told = runLengths(all);
    }
    w.put(final, 1);
    w.put(2, 2);
    w.put(uint32_t(d.literals.size() - 257), 5);
    w.put(uint32_t(d.distances.size() - 1), 5);
    w.put(19 - 4, 4);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int s : order)
        w.put(uint32_t(d.codeLengthCode[size_t(s)]), 3);
    const std::vector<uint32_t> clCodes = canonicalCodes(d.codeLengthCode);
    for (auto [symbol, extra] : d.told) {
        w.code(clCodes[size_t(symbol)], d.codeLengthCode[size_t(symbol)]);
        if (symbol >= 16)
            w.put(uint32_t(extra), symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
    }
    return {d.literals, d.distances, canonicalCodes(d.literals), canonicalCodes(d.distances)};
}

// "aaaa": 'a', then length 3 at distance 1. Literal/length code: 'a' one
// bit, end of block and length 3 two bits each; distance code: four codes
// of two bits, so that the run of 2s crosses from the literal/length
// lengths into the distance lengths.
Dynamic baseDynamic() {
    return {lengthsOf(258, {{'a', 1}, {256, 2}, {257, 2}}), {2, 2, 2, 2}, {}, {}};
}

Bytes dynamicStream(const Dynamic& d, const std::string& text = "aaaa") {
    Bits w;
    header(w);
    const DynamicCodes c = dynamicHeader(w, true, d);
    if (text == "aaaa") {
        c.literal(w, 'a');
        c.literal(w, 257);
        c.distance(w, 0);
    } else {
        for (unsigned char ch : text)
            c.literal(w, ch);
    }
    c.literal(w, 256);
    return trailer(w, bytesOf(text));
}

struct StreamCase {
    std::string name;
    Bytes stream;
};

TEST(DLInflate, RoundTripsOfZlibOutput) {
    std::mt19937 rng(7);
    std::string words;
    static const char* const vocabulary[] = {
        "card ", "number ",  "the ", "password ", "<field> ", "bank ", "\xc3\xa9t\xc3\xa9 ",
        "\n",    "account ", "2026 "};
    while (words.size() < 150000)
        words += vocabulary[rng() % 10];
    const Bytes random32k = randomBytes(rng, 32000);
    Bytes farRepeat = random32k;
    farRepeat.insert(farRepeat.end(), random32k.begin(), random32k.end());
    // Symbol counts 1, 1, 2, 3, 5, ... shuffled: deep Huffman trees, cut to
    // 15-bit codes; the rarest last, so that a byte less room refuses a
    // literal of a long code.
    Bytes skewed;
    for (int s = 0, a = 1, b = 1; s < 22; ++s, std::swap(a, b), b += a)
        skewed.insert(skewed.end(), size_t(a), uint8_t('A' + s));
    std::shuffle(skewed.begin(), skewed.end(), rng);
    std::iter_swap(std::find(skewed.begin(), skewed.end(), 'A'), skewed.end() - 1);
    Bytes mixed = randomBytes(rng, 20000);
    mixed.insert(mixed.end(), words.begin(), words.begin() + 20000);
    mixed.insert(mixed.end(), 20000, 'z');

    const StreamCase inputs[] = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"item XML", bytesOf(kItemXml)},
        {"150 KB of words", bytesOf(words)},
        {"70,000 random bytes", randomBytes(rng, 70000)},
        {"a run of 100,000 bytes", Bytes(100000, 'a')},
        {"32,000 random bytes twice", farRepeat},
        {"skewed symbol counts", skewed},
        {"random, words, a run", mixed},
    };
    const struct {
        const char* name;
        int level, strategy;
        size_t flushEvery = 0;
    } settings[] = {
        {"level 0", 0, Z_DEFAULT_STRATEGY},
        {"level 1", 1, Z_DEFAULT_STRATEGY},
        {"level 6", 6, Z_DEFAULT_STRATEGY},
        {"level 9", 9, Z_DEFAULT_STRATEGY},
        {"Huffman only", 6, Z_HUFFMAN_ONLY},
        {"RLE", 6, Z_RLE},
        {"fixed codes", 6, Z_FIXED},
        {"level 6, flushed every 1000 bytes", 6, Z_DEFAULT_STRATEGY, 1000},
    };
    // One set of tables for all, as a thread that reads many items keeps.
    DLInflate::Tables tables;
    for (const auto& input : inputs) {
        for (const auto& setting : settings) {
            SCOPED_TRACE(input.name + ", " + setting.name);
            const Bytes& plain = input.stream;
            const Bytes stream = deflateWith(plain, setting.level, setting.strategy, setting.flushEvery);
            EXPECT_TRUE(gives(plain, decode(stream, plain.size(), &tables)));
            EXPECT_TRUE(gives(plain, decode(stream, plain.size() + 100, &tables)));
            Bytes trailing = stream;
            trailing.insert(trailing.end(), {0x78, 0x9c, 0xff, 0x00});
            EXPECT_TRUE(gives(plain, decode(trailing, plain.size(), &tables)));
            if (!plain.empty()) {
                EXPECT_TRUE(givesNothing(zlibDecode(stream, plain.size() - 1)));
                EXPECT_TRUE(givesNothing(decode(stream, plain.size() - 1, &tables)));
            }
        }
    }
}

TEST(DLInflate, HandMadeValidStreams) {
    std::mt19937 rng(11);
    const Bytes window = randomBytes(rng, 32768);
    Bytes farText = window;
    farText.insert(farText.end(), window.begin(), window.begin() + 258);
    Bits far;
    header(far);
    stored(far, false, window);
    fixedBlock(far, true);
    fixedMatch(far, 285, 0, 0, 29, 8191, 13);
    fixedSymbol(far, 256);
    trailer(far, farText);

    Bits match;
    header(match);
    fixedBlock(match, true);
    fixedText(match, "abc");
    fixedMatch(match, 257, 0, 0, 2); // length 3, distance 3
    fixedSymbol(match, 256);
    trailer(match, bytesOf("abcabc"));

    // An empty stored block after a fixed one, its skipped bits set.
    Bits padded;
    header(padded);
    fixedBlock(padded, false);
    fixedText(padded, "x");
    fixedSymbol(padded, 256);
    stored(padded, false, {}, 1);
    fixedBlock(padded, true);
    fixedText(padded, "y");
    fixedSymbol(padded, 256);
    trailer(padded, bytesOf("xy"));

    const struct {
        const char* name;
        Bytes stream;
        Bytes text;
    } cases[] = {
        {"fixed block", fixedStream("hello"), bytesOf("hello")},
        {"match at the whole distance written", match.data(), bytesOf("abcabc")},
        {"length 258 at distance 32768 after a stored block", far.data(), farText},
        {"skipped bits of a stored block set", padded.data(), bytesOf("xy")},
        {"dynamic block, a repeat across both code sets", dynamicStream(baseDynamic()), bytesOf("aaaa")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(gives(c.text, zlibDecode(c.stream, c.text.size())));
        EXPECT_TRUE(gives(c.text, decode(c.stream, c.text.size())));
    }
}

// A match of every length at distances around its length, each the last
// thing in its stream and decoded into exactly the room it needs: a copy
// that wrote a byte past the match, or took its bytes from the wrong place,
// shows. The window before it is a stored block of random bytes.
TEST(DLInflate, MatchesOfEveryLengthAndDistance) {
    static const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    std::mt19937 rng(36);
    const Bytes window = randomBytes(rng, 300);
    for (int length = 3; length <= 258; ++length) {
        for (int distance : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, length - 1, length, length + 1, 300}) {
            if (distance < 1 || distance > 300)
                continue;
            SCOPED_TRACE(::testing::Message() << "length " << length << ", distance " << distance);
            Bytes text = window;
            for (int k = 0; k < length; ++k)
                text.push_back(text[text.size() - size_t(distance)]);
            int l = 28;
            while (kLengthBase[l] > length)
                --l;
            int d = 29;
            while (kDistanceBase[d] > distance)
                --d;
            Bits w;
            header(w);
            stored(w, false, window);
            fixedBlock(w, true);
            fixedMatch(w, 257 + l, uint32_t(length - kLengthBase[l]), kLengthExtra[l], d,
                       uint32_t(distance - kDistanceBase[d]), kDistanceExtra[d]);
            fixedSymbol(w, 256);
            trailer(w, text);
            EXPECT_TRUE(gives(text, zlibDecode(w.data(), text.size())));
            EXPECT_TRUE(gives(text, decode(w.data(), text.size())));
        }
    }
}

std::vector<StreamCase> rejectedStreams() {
    std::vector<StreamCase> cases;
    const Bytes abc = fixedStream("abc");

    Bytes badCheck = abc;
    badCheck[1] ^= 1;
    cases.push_back({"header check", badCheck});
    const std::pair<const char*, uint8_t> headers[] = {{"method 7", 0x77}, {"window of 64 KB", 0x88}};
    for (auto [name, cmf] : headers) {
        Bits w;
        header(w, cmf);
        fixedBlock(w, true);
        fixedText(w, "abc");
        fixedSymbol(w, 256);
        cases.push_back({name, trailer(w, bytesOf("abc"))});
    }
    {
        Bits w;
        header(w, 0x78, 0xa0); // FDICT
        w.bytes({0, 0, 0, 1});
        fixedBlock(w, true);
        fixedText(w, "abc");
        fixedSymbol(w, 256);
        cases.push_back({"preset dictionary", trailer(w, bytesOf("abc"))});
    }
    Bytes badAdler = abc;
    badAdler.back() ^= 0x10;
    cases.push_back({"Adler-32", badAdler});
    {
        Bits w;
        header(w);
        w.put(1, 1);
        w.put(3, 2);
        cases.push_back({"block type 3", trailer(w, {})});
    }
    {
        Bits w;
        header(w);
        w.put(1, 1);
        w.put(0, 2);
        w.align();
        w.put(3, 16);
        w.put(~3u ^ 0x100, 16);
        w.bytes(bytesOf("abc"));
        cases.push_back({"stored LEN and NLEN differ", trailer(w, bytesOf("abc"))});
    }
    {
        // What a decoder that reads zeros before the start would produce.
        Bits w;
        header(w);
        fixedBlock(w, true);
        fixedMatch(w, 257, 0, 0, 0);
        fixedSymbol(w, 256);
        cases.push_back({"match as the first symbol", trailer(w, Bytes(3, 0))});
    }
    {
        Bits w;
        header(w);
        fixedBlock(w, true);
        fixedText(w, "abc");
        fixedMatch(w, 257, 0, 0, 3); // distance 4
        fixedSymbol(w, 256);
        cases.push_back(
            {"distance one past what was written", trailer(w, Bytes{'a', 'b', 'c', 0, 'a', 'b'})});
    }
    // Read as a length 3 or a distance 1 without extra bits, these would
    // give the "aaaa" their check is for.
    for (int symbol : {286, 287}) {
        Bits w;
        header(w);
        fixedBlock(w, true);
        fixedText(w, "a");
        fixedMatch(w, symbol, 0, 0, 0);
        fixedSymbol(w, 256);
        cases.push_back({"literal/length symbol " + std::to_string(symbol), trailer(w, bytesOf("aaaa"))});
    }
    for (int code : {30, 31}) {
        Bits w;
        header(w);
        fixedBlock(w, true);
        fixedText(w, "a");
        fixedMatch(w, 257, 0, 0, code);
        fixedSymbol(w, 256);
        cases.push_back({"distance code " + std::to_string(code), trailer(w, bytesOf("aaaa"))});
    }

    Dynamic d = baseDynamic();
    d.literals = lengthsOf(258, {{'a', 1}, {256, 1}, {257, 1}});
    cases.push_back({"literal/length code over-subscribed", dynamicStream(d)});
    d.literals = lengthsOf(258, {{'a', 2}, {256, 2}, {257, 2}});
    cases.push_back({"literal/length code incomplete", dynamicStream(d)});
    d.literals = lengthsOf(258, {{'a', 1}, {257, 1}});
    cases.push_back({"no end-of-block code", dynamicStream(d)});
    d = baseDynamic();
    d.distances = {1, 1, 1};
    cases.push_back({"distance code over-subscribed", dynamicStream(d)});
    d.distances = {2, 2};
    cases.push_back({"distance code incomplete", dynamicStream(d)});
    d = baseDynamic();
    d.codeLengthCode.assign(19, 4);
    cases.push_back({"code-length code over-subscribed", dynamicStream(d)});
    // The block tells its lengths with symbols 1, 2, 16 and 18 only: left
    // without symbol 15, the code-length code is incomplete but still reads
    // them.
    std::fill(d.codeLengthCode.begin() + 13, d.codeLengthCode.end(), 5);
    d.codeLengthCode[15] = 0;
    cases.push_back({"code-length code incomplete", dynamicStream(d)});

    // Repeats that read as the right lengths to a decoder that takes a
    // missing previous length as 0 or cuts a repeat at the end.
    d = baseDynamic();
    std::vector<int> all = d.literals;
    all.insert(all.end(), d.distances.begin(), d.distances.end());
    d.told = runLengths(std::vector<int>(all.begin() + 3, all.end()));
    d.told.insert(d.told.begin(), {16, 0});
    cases.push_back({"repeat with no length before it", dynamicStream(d)});
    d.told = runLengths(std::vector<int>(all.begin(), all.end() - 2));
    d.told.push_back({16, 0}); // three more 2s where two are left
    cases.push_back({"repeat one past the code lengths", dynamicStream(d)});
    d.distances = {2, 2, 2, 2, 0, 0};
    d.told = runLengths(all);
    d.told.push_back({17, 0}); // three zeros where two are left
    cases.push_back({"zeros past the code lengths", dynamicStream(d)});

    for (size_t n : {287u, 288u}) {
        d = baseDynamic();
        d.literals.resize(n);
        cases.push_back({std::to_string(n) + " literal/length codes", dynamicStream(d)});
    }
    for (size_t n : {31u, 32u}) {
        d = baseDynamic();
        d.distances.resize(n);
        cases.push_back({std::to_string(n) + " distance codes", dynamicStream(d)});
    }
    return cases;
}

// Each with fresh tables, and with tables a refused stream left half
// built, which the next stream still reads right with.
TEST(DLInflate, GivesUpWhereZlibRejects) {
    const Bytes next = deflateWith(bytesOf(kItemXml), 9, Z_DEFAULT_STRATEGY);
    DLInflate::Tables tables;
    for (const auto& c : rejectedStreams()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(givesNothing(zlibDecode(c.stream, 1 << 16)));
        EXPECT_TRUE(givesNothing(decode(c.stream, 1 << 16)));
        EXPECT_TRUE(givesNothing(decode(c.stream, 1 << 16, &tables)));
        EXPECT_TRUE(gives(bytesOf(kItemXml), decode(next, kItemXml.size(), &tables)));
    }
}

// Streams zlib reads though they are odd: the decoder may give up on them,
// but where it answers it gives zlib's bytes.
TEST(DLInflate, StreamsZlibToleratesGiveZlibsBytesOrNone) {
    std::vector<StreamCase> cases;
    Dynamic d = baseDynamic();
    d.distances = {1};
    cases.push_back({"distance code of one 1-bit code", dynamicStream(d)});
    d.literals = lengthsOf(257, {{'a', 1}, {256, 1}});
    d.distances = {0};
    cases.push_back({"no distance codes", dynamicStream(d, "aa")});
    d.literals = lengthsOf(257, {{256, 1}});
    d.distances = {1};
    cases.push_back({"only an end-of-block code", dynamicStream(d, "")});
    {
        Bits w;
        header(w);
        fixedBlock(w, true);
        fixedText(w, "a");
        fixedMatch(w, 284, 31, 5, 0); // 227 + 31: 258 the long way
        fixedSymbol(w, 256);
        cases.push_back({"length code 284 with extra 31", trailer(w, Bytes(259, 'a'))});
    }
    {
        std::mt19937 rng(5);
        const Bytes start = randomBytes(rng, 300);
        Bytes text = start;
        text.insert(text.end(), start.begin(), start.begin() + 3);
        Bits w;
        header(w, 0x08); // a window of 256 bytes
        stored(w, false, start);
        fixedBlock(w, true);
        fixedMatch(w, 257, 0, 0, 16, 300 - 257, 7);
        fixedSymbol(w, 256);
        cases.push_back({"distance beyond the window the header declares", trailer(w, text)});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> expected = zlibDecode(c.stream, 1 << 16);
        ASSERT_TRUE(expected);
        const std::optional<Bytes> mine = decode(c.stream, 1 << 16);
        if (mine) {
            EXPECT_TRUE(gives(*expected, mine));
        }
    }
}

TEST(DLInflate, GivesUpOnEveryTruncation) {
    Bytes stored;
    for (int i = 0; i < 40; ++i)
        stored.push_back(uint8_t(i * 7));
    const StreamCase cases[] = {
        {"item XML, level 9", deflateWith(bytesOf(kItemXml), 9, Z_DEFAULT_STRATEGY)},
        {"stored block", deflateWith(stored, 0, Z_DEFAULT_STRATEGY)},
        {"fixed block", fixedStream("abcabcabc")},
        {"dynamic block", dynamicStream(baseDynamic())},
    };
    for (const auto& c : cases) {
        for (size_t n = 0; n < c.stream.size(); ++n) {
            SCOPED_TRACE(c.name + ", " + std::to_string(n) + " bytes");
            const Bytes cut(c.stream.begin(), c.stream.begin() + ptrdiff_t(n));
            ASSERT_TRUE(givesNothing(zlibDecode(cut, 1 << 16)));
            ASSERT_TRUE(givesNothing(decode(cut, 1 << 16)));
        }
    }
}

// Every single-bit change of a stream: where the decoder answers, zlib
// reads the changed stream to the same bytes.
TEST(DLInflate, BitFlipsAgreeWithZlib) {
    const StreamCase cases[] = {
        {"item XML, level 9", deflateWith(bytesOf(kItemXml), 9, Z_DEFAULT_STRATEGY)},
        {"item XML, fixed codes", deflateWith(bytesOf(kItemXml), 6, Z_FIXED)},
        {"dynamic block", dynamicStream(baseDynamic())},
    };
    for (const auto& c : cases) {
        for (size_t bit = 0; bit < c.stream.size() * 8; ++bit) {
            SCOPED_TRACE(c.name + ", bit " + std::to_string(bit));
            Bytes flipped = c.stream;
            flipped[bit / 8] ^= uint8_t(1 << (bit % 8));
            const std::optional<Bytes> mine = decode(flipped, kItemXml.size());
            if (mine) {
                const std::optional<Bytes> expected = zlibDecode(flipped, kItemXml.size());
                ASSERT_TRUE(expected);
                ASSERT_TRUE(gives(*expected, mine));
            }
        }
    }
}

// The decoder in pieces, as the data block's reader uses it: the header
// checked as decodeZlib checks it, the rest given `piece` bytes at a time,
// each in a buffer of its own, and the text taken into rooms of `room`
// bytes. The text when the decoder reads the stream to its end and the four
// bytes after it are the text's Adler-32; nothing otherwise. What it wrote
// before giving up must be the stream's text so far (zlib's).
std::optional<Bytes> decodeInPieces(const Bytes& stream, size_t piece, size_t room) {
    if (stream.size() < 2 || (stream[0] & 15) != 8 || (stream[0] >> 4) > 7 ||
        ((stream[0] << 8) | stream[1]) % 31 != 0 || (stream[1] & 0x20) != 0)
        return std::nullopt;
    const std::optional<Bytes> reference = zlibDecode(stream, 1 << 18);
    DLInflate::Stream decoder;
    size_t at = 2;
    std::unique_ptr<uint8_t[]> input;
    const auto giveNext = [&] {
        const size_t n = std::min(piece, stream.size() - at);
        input.reset(new uint8_t[n]);
        std::copy(stream.begin() + ptrdiff_t(at), stream.begin() + ptrdiff_t(at + n), input.get());
        at += n;
        decoder.give(input.get(), n, at == stream.size());
    };
    giveNext();
    Bytes text;
    for (;;) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
        size_t made = room + 1;
        const DLInflate::Stream::Result r = decoder.decode(out.get(), room, &made);
        EXPECT_LE(made, room);
        if (made > room)
            return std::nullopt;
        text.insert(text.end(), out.get(), out.get() + made);
        if (reference) {
            EXPECT_TRUE(text.size() <= reference->size() &&
                        std::equal(text.begin(), text.end(), reference->begin()));
        }
        switch (r) {
        case DLInflate::Stream::Result::Full:
            EXPECT_EQ(made, room);
            break;
        case DLInflate::Stream::Result::NeedInput:
            EXPECT_LT(at, stream.size()) << "more input asked for after the last";
            if (at == stream.size())
                return std::nullopt;
            giveNext();
            break;
        case DLInflate::Stream::Result::End:
            if (decoder.trailer() != adler32(adler32(0, nullptr, 0), text.data(), uInt(text.size())))
                return std::nullopt;
            return text;
        case DLInflate::Stream::Result::Unsure:
            return std::nullopt;
        }
    }
}

// zlib's streams in pieces of one byte and up, into rooms small and large:
// codes, stored blocks, block headers and the trailer cut anywhere, matches
// that reach back into earlier rooms.
TEST(DLInflateStream, ZlibOutputInPiecesAndRooms) {
    std::mt19937 rng(17);
    std::string words;
    static const char* const vocabulary[] = {"card ", "number ", "the ",  "password ", "<field> ",
                                             "bank ", "\n",      "2026 ", "account ",  "\xc3\xa9t\xc3\xa9 "};
    while (words.size() < 70000)
        words += vocabulary[rng() % 10];
    // Six-bit codes: two literals to a table look-up, cut by every room.
    std::string base64;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    while (base64.size() < 70000)
        base64 += base64.size() % 600 == 599 ? '\n' : kAlphabet[rng() % 64];
    const Bytes random32k = randomBytes(rng, 32000);
    Bytes farRepeat = random32k;
    farRepeat.insert(farRepeat.end(), random32k.begin(), random32k.end());
    const StreamCase inputs[] = {
        {"empty", {}},
        {"item XML", bytesOf(kItemXml)},
        {"70 KB of words", bytesOf(words)},
        {"70 KB of base64", bytesOf(base64)},
        {"32,000 random bytes twice", farRepeat},
        {"a run of 70,000 bytes", Bytes(70000, 'a')},
    };
    const struct {
        const char* name;
        int level, strategy;
        size_t flushEvery = 0;
    } settings[] = {
        {"level 0", 0, Z_DEFAULT_STRATEGY},
        {"level 1", 1, Z_DEFAULT_STRATEGY},
        {"level 9", 9, Z_DEFAULT_STRATEGY},
        {"fixed codes", 6, Z_FIXED},
        {"level 6, flushed every 1000 bytes", 6, Z_DEFAULT_STRATEGY, 1000},
    };
    for (const auto& input : inputs) {
        for (const auto& setting : settings) {
            const Bytes stream =
                deflateWith(input.stream, setting.level, setting.strategy, setting.flushEvery);
            for (size_t piece : {size_t(1), size_t(23), size_t(4096), stream.size()}) {
                for (size_t room : {size_t(97), size_t(66624)}) {
                    SCOPED_TRACE(input.name + ", " + setting.name + ", pieces of " + std::to_string(piece) +
                                 ", rooms of " + std::to_string(room));
                    ASSERT_TRUE(gives(input.stream, decodeInPieces(stream, piece, room)));
                }
            }
        }
    }
}

// Where the whole-stream decoder gives up, the decoder in pieces is not sure
// either; cut short, in whatever pieces, it never answers.
TEST(DLInflateStream, UnsureOfRejectedAndShortStreams) {
    for (const auto& c : rejectedStreams()) {
        for (size_t piece : {size_t(1), size_t(1) << 16}) {
            SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
            EXPECT_TRUE(givesNothing(decodeInPieces(c.stream, piece, 1 << 16)));
        }
    }
    std::mt19937 rng(3);
    Bytes text = randomBytes(rng, 3000);
    text.insert(text.end(), kItemXml.begin(), kItemXml.end());
    const Bytes stream = deflateWith(text, 6, Z_DEFAULT_STRATEGY, 1500);
    for (size_t n = 2; n < stream.size(); n += 1 + n / 40) {
        const Bytes cut(stream.begin(), stream.begin() + ptrdiff_t(n));
        for (size_t piece : {size_t(1), size_t(7), cut.size()}) {
            SCOPED_TRACE(std::to_string(n) + " bytes in pieces of " + std::to_string(piece));
            ASSERT_TRUE(givesNothing(decodeInPieces(cut, piece, 1000)));
        }
    }
}

// The tables tell which bytes a text used: nothing of them is left once
// they go.
TEST(DLInflate, TablesAreZeroedWhenTheyGo) {
    alignas(DLInflate::Tables) unsigned char storage[sizeof(DLInflate::Tables)];
    std::memset(storage, 0, sizeof storage);
    auto* tables = new (storage) DLInflate::Tables;
    const Bytes stream = deflateWith(bytesOf(kItemXml), 9, Z_DEFAULT_STRATEGY);
    ASSERT_TRUE(gives(bytesOf(kItemXml), decode(stream, kItemXml.size(), tables)));
    const auto zero = [&] {
        return std::all_of(storage, storage + sizeof storage, [](unsigned char b) { return b == 0; });
    };
    ASSERT_FALSE(zero());
    tables->~Tables();
    EXPECT_TRUE(zero());
}

} // namespace
