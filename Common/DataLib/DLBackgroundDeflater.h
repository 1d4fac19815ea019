#pragma once
// Deflates a text on a second thread while the text is still being built.
// The builder offers what it has so far (the part that will not change, even
// if the store under it may move), then finishes with the whole text, which
// must then stay where it is, unchanged, until wait() returns. The result is
// the zlib stream that compress2 makes of the whole text at the same level:
// deflate's output does not depend on how its input is cut up.
//
// Streamed, the text is never held whole: the builder appends it piece by
// piece (waiting while every block is taken), and the output goes to a sink
// in pieces as it is made instead of being kept.
//
// The worker touches nothing but the bytes handed to it, its own state and,
// streamed, the sink. Without a thread (none could be started) wait() does the
// work itself.
#include "DLChecksum.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DLBackgroundDeflater {
public:
    // blockSize: the bytes one hand-over copies; tests make it small.
    explicit DLBackgroundDeflater(int level, size_t blockSize = kBlockSize);
    // Stops the worker (at the next block) and waits for it.
    ~DLBackgroundDeflater();
    DLBackgroundDeflater(const DLBackgroundDeflater&) = delete;
    DLBackgroundDeflater& operator=(const DLBackgroundDeflater&) = delete;

    // The first `size` bytes at `data` are final: whole blocks of them are
    // copied for the worker while it has a free block. Never waits.
    void offer(const unsigned char* data, size_t size);
    // The whole text. Also takes the archive's checksum of it
    // (DLChecksum::adler32Signed) here, while the worker deflates.
    void finish(const unsigned char* data, size_t size);
    // Streamed use. setSink comes first: the sink is called on the worker's
    // thread with each piece of output (at most kOutPiece bytes), in order.
    using Sink = std::function<void(const unsigned char* data, size_t size)>;
    void setSink(Sink sink);
    // The next `size` bytes of the text, copied; waits while every block is
    // taken. The text's checksum is taken here.
    void append(const unsigned char* data, size_t size);
    // The text is complete.
    void finish();

    // Waits for the worker: Z_OK, or zlib's code (Z_MEM_ERROR when memory ran
    // out, for zlib or for the output: outOfRoom() tells). Call after finish().
    int wait();
    bool outOfRoom() const { return m_outOfRoom; }

    // The output; null when it went to the sink.
    const unsigned char* output() const { return m_sink ? nullptr : m_out; }
    size_t outputSize() const { return m_sink ? m_outDelivered : m_outSize; }
    size_t inputSize() const { return m_finalSize; }
    uint32_t inputChecksum() const { return m_inputChecksum; }
    uint32_t outputChecksum() const { return m_outputChecksum; }

    static constexpr size_t kBlockSize = size_t(512) << 10;
    static constexpr size_t kOutPiece = size_t(64) << 10;

private:
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size = 0;
    };
    void run();
    int deflateAll();
    int feed(void* stream, const unsigned char* data, size_t size, bool last);
    void deliver();

    const int m_level;
    const size_t m_blockSize;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_blockFreed;
    std::vector<Block*> m_queue; // handed over, oldest first
    std::vector<Block*> m_free;
    // Two: the worker deflates one while the builder fills the other, and
    // the builder is far quicker than deflate.
    Block m_blocks[2];
    size_t m_handed = 0; // bytes copied into blocks so far (the builder's)
    const unsigned char* m_final = nullptr;
    size_t m_finalSize = 0;
    bool m_finished = false;
    bool m_offering = true;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
    bool m_joined = false;
    int m_result = 0;
    bool m_outOfRoom = false;
    bool m_workerDone = false;
    // Streamed: the block being filled, the blocks made when no worker runs,
    // the checksums taken as the bytes pass.
    Sink m_sink;
    Block* m_filling = nullptr;
    std::vector<std::unique_ptr<Block>> m_extraBlocks;
    size_t m_outDelivered = 0;
    DLChecksum::SignedRunning m_inputSum;
    DLChecksum::SignedRunning m_outputSum;

    unsigned char* m_out = nullptr;
    size_t m_outSize = 0;
    size_t m_outCapacity = 0;
    uint32_t m_inputChecksum = 1;
    uint32_t m_outputChecksum = 1;
};
