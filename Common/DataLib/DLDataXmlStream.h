#pragma once
// The archive's data block (data.xml, deflated) read and inflated on a second
// thread while the calling thread parses what has come:
//
//     DLDataXmlStream stream;
//     if (stream.start(file, block) == DL_OK)    // the file at the block's first byte
//         XmlReader_ParseStream(reader, DLDataXmlStream::next, &stream, nullptr);
//     DLString why;
//     int rc = stream.finish(why);               // the block's verdict
//
// The block is read in pieces of whole checksum blocks and inflated into a few
// chunks that are reused, so neither the block nor its text is ever held
// whole. The whole block is always read, and the verdict is what a reader
// that checks everything before parsing gives: a short read (47), a wrong
// block checksum (47), a zlib failure (41, "ZLIB returned: %d", also for a
// text longer than the header says), a wrong data.xml checksum (47). The
// text's end reaches the parse only with a verdict of 0; otherwise the parse
// gets a failure and stops.
//
// The raw deflate data is read by our own decoder (DLInflate::Stream), which
// is quicker than zlib on a long text; wherever it is not sure, zlib reads
// the block again from its first byte, passes over the text already made
// (which it makes the same) and goes on, so every verdict above is zlib's.
// A file that cannot tell its position is left to zlib from the start.
//
// The worker touches nothing but the file, its own state and the chunks the
// parse is not reading; the file is the caller's again once finish() returns.
// Without a thread (none could be started) next() inflates each chunk itself.
//
// The two sides take about as long over a chunk, so one often waits a little
// for the other. Where the process may use two processors or more, the
// worker starts on another processor than the caller, and a side that waits
// watches the other's count for a while before it sleeps, as long as the
// other runs on another processor and its waits are short: a thread woken
// from sleep may be put beside the thread that woke it, which then waits for
// it (some systems keep a process's threads on as few processors as they
// can), and the two halves of the work would take turns on one processor.
#include "DLBuffer.h"
#include "DLInflate.h"
#include "DLString.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <zlib.h>

class DLDataXmlStream {
public:
    // What the archive's header says about its data block.
    struct Block {
        int32_t compressedSize = 0;
        int32_t plainSize = 0; // the most the text may hold
        uint32_t compressedSum = 0;
        uint32_t plainSum = 0;
    };

    // chunkSize: bytes handed over at once, a multiple of
    // DLChecksum::kSignedBlock; tests make it small.
    explicit DLDataXmlStream(size_t chunkSize = kChunkSize);
    // Stops the worker and waits for it.
    ~DLDataXmlStream();
    DLDataXmlStream(const DLDataXmlStream&) = delete;
    DLDataXmlStream& operator=(const DLDataXmlStream&) = delete;

    // Starts reading the block at the file's position: 0, or 40 when memory
    // runs out (then finish() gives 40 too). `threaded` false keeps the work
    // on the calling thread.
    int start(FILE* file, const Block& block, bool threaded = true);
    // The XML reader's source (XmlStreamFn); `stream` is this object.
    static int next(unsigned char* buffer, size_t size, size_t* got, void* stream);
    // Reads what is left of the block, waits for the worker and gives the
    // verdict: 0 or the code, with its description in why.
    int finish(DLString& why);

    // The whole text on the calling thread, with the same verdict.
    static int readWhole(FILE* file, const Block& block, DLBuffer& text, DLString& why);

    // The most the text may hold, as the header says (after start).
    int32_t plainSize() const { return m_block.plainSize; }

    static constexpr size_t kChunkSize = 5552 * 12;

private:
    struct Chunk {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size = 0;
    };
    static constexpr int kChunks = 4;

    int begin(FILE* file, const Block& block);
    size_t inflateSome(unsigned char* out, size_t room);
    size_t zlibSome(unsigned char* out, size_t room);
    size_t decodeSome(unsigned char* out, size_t room);
    size_t fallBack(unsigned char* out, size_t room, size_t got);
    void readHeader();
    int checkTrailer();
    bool readPiece();
    int conclude(uint32_t plainSum, bool noMemory);
    bool produceOne();
    void run();
    void waitFor(std::unique_lock<std::mutex>& lock, const std::atomic<uint32_t>& count, bool& watches,
                 const std::atomic<int>& otherCpu);
    enum class Watched { Moved, RanOut, NotWatched };
    static Watched watch(const std::atomic<uint32_t>& count, uint32_t seen, const std::atomic<int>& otherCpu);

    // The one-pass reader's state: the worker's alone while it runs.
    FILE* m_file = nullptr;
    Block m_block;
    std::unique_ptr<unsigned char[]> m_piece;
    z_stream m_z{};
    bool m_zOpen = false;
    int64_t m_left = 0;
    int64_t m_total = 0;
    uint32_t m_blockSum = 1;
    uint32_t m_plainSum = 1;
    int m_zrc = Z_OK;
    // Who reads the zlib header and trailer: not decided yet, this object
    // (raw deflate in between), or zlib.
    enum class Wrap { Unread, Ours, Zlib } m_wrap = Wrap::Unread;
    uint32_t m_check = 1; // Adler-32 of the text, while Ours
    // Our own decoder of the raw stream, while Ours and it is sure; zlib
    // takes over from the block's first byte (m_blockStart) when it is not.
    std::unique_ptr<DLInflate::Stream> m_decoder;
    long m_blockStart = -1;
    bool m_inflating = false;
    bool m_readFailed = false;
    int m_verdict = 0;
    const char16_t* m_why = nullptr;

    // Hand-over: chunks [m_tail, m_tail + m_ready) are full, in order.
    const size_t m_chunkSize;
    Chunk m_chunks[kChunks];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_head = 0;
    int m_tail = 0;
    int m_ready = 0;
    bool m_done = false;
    bool m_abandoned = false;
    bool m_stop = false;
    std::thread m_worker;
    bool m_threaded = false;
    // For a wait spent watching (see above): the chunks handed over (and one
    // more at the verdict), those given back (and one more when the worker
    // is to stop), and the processor each side last ran on.
    bool m_watch = false;
    std::atomic<uint32_t> m_handedOver{0};
    std::atomic<uint32_t> m_givenBack{0};
    std::atomic<int> m_workerCpu{-1};
    std::atomic<int> m_parseCpu{-1};
    // Whether each side watches before it sleeps (see waitFor); each its own.
    bool m_workerWatches = true;
    bool m_parseWatches = true;
    bool m_started = false;
    // The parse's place in the chunk at m_tail.
    size_t m_offset = 0;
};
