#pragma once
// A quick way through the small zlib streams of locked items. Each item is
// a stream of its own, a few hundred bytes with one Huffman block, and zlib
// spends more on setting up each block's tables and on its general-purpose
// state machine than on the bytes themselves. This decoder reads a whole
// stream held in memory into an output held in memory, and answers only for
// streams it reads to the end without a doubt: well formed, every code set
// complete, every distance inside what was written, the Adler-32 check right
// and every byte inside the room. For anything else (a damaged stream, a
// preset dictionary, an output longer than the room, the rare code sets
// that zlib takes though they are incomplete) it gives up, and the caller
// hands the stream to zlib, whose answer stands. So wherever this decoder
// answers, zlib would have given the same bytes.
//
// It writes only into the output, never past the bytes it answers for, and
// into its tables, which tell how often a text used which bytes: they are
// zeroed when they go, as zlib's state is.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace DLInflate {

// The decoding tables of one block, kept from stream to stream by a thread
// that decodes many. Zeroed when destroyed.
struct Tables {
    Tables() = default;
    ~Tables();
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    // A root table of up to 2^10 entries for literals and lengths and one
    // of up to 2^8 for distances (no deeper than the longest code), each
    // followed by the second-level tables of the longer codes; room enough
    // for any complete code set.
    static constexpr int kLiteralRootBits = 10;
    static constexpr int kDistanceRootBits = 8;
    static constexpr size_t kLiteralEntries = 2048;
    static constexpr size_t kDistanceEntries = 1024;
    uint32_t literal[kLiteralEntries];
    uint32_t distance[kDistanceEntries];
    uint32_t lengths[128]; // the code-length code: 7 bits, one level
    // A block's code lengths, and its symbols in the order of their codes.
    uint8_t codeLengths[286 + 30 + 7]; // and room for a run's last eight bytes
    uint16_t order[288];
    // The depth of the root tables of the last dynamic block.
    int literalBits = 0;
    int distanceBits = 0;
};

// The zlib stream (header, deflate blocks, Adler-32) at the start of
// input[0, n) into output[0, room). True, with *produced set, when the
// stream was read to its end as described above; bytes after the stream's
// end are ignored, as zlib ignores them. False otherwise: output may then
// hold part of the text, which the caller wipes or overwrites.
bool decodeZlib(const unsigned char* input, size_t n, unsigned char* output, size_t room, size_t* produced,
                Tables& tables);

// The same decoder for a long raw deflate stream that comes in pieces and
// goes out in chunks, neither held whole: it stops when the chunk is full or
// the piece is spent and goes on where it stopped. It keeps the last 32 KiB
// it wrote for matches that reach back past the chunk, and the few bytes of
// a piece that a code may need together with the next piece. After the
// final block it reads the four bytes that follow (a zlib stream's
// Adler-32) and stops.
//
// As decodeZlib, it answers only where it is sure: anything else (a damaged
// or short stream, an incomplete code set) makes it Unsure, and the caller
// reads the stream again with zlib, whose verdict stands. What it wrote
// before that is what zlib writes.
class Stream {
public:
    enum class Result {
        Full,      // the chunk is full (the stream goes on)
        NeedInput, // the piece is spent: give() the next
        End,       // the final block and the four bytes after it are read
        Unsure,    // see above; the decoder is done
    };

    Stream();
    ~Stream(); // zeroes what the text and the input passed through
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The next piece of input, which stays in place until decode() asks for
    // another or stops; `last` when none follows.
    void give(const unsigned char* input, size_t n, bool last);
    // Writes into out[0, room), *produced the bytes written.
    Result decode(unsigned char* out, size_t room, size_t* produced);
    // After End: the four bytes after the final block, most significant
    // first.
    uint32_t trailer() const;
    // 32 KiB that the caller may use once the decoder is done (as a scratch
    // buffer); the destructor zeroes them.
    unsigned char* scratch(size_t* size);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace DLInflate
