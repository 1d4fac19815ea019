/*
 * Deflates a text into one zlib stream on a worker thread while the caller is still producing it.
 * The caller passes fixed-size blocks through offer() (copies from a growing buffer) or append(),
 * then calls one of the finish() overloads to mark the end. The worker takes queued blocks in
 * order, feeds them to deflate and puts each back on the free list for reuse. Output either grows
 * in m_out or, when a sink is set, is passed to the sink piece by piece on the worker's thread.
 * The mutex guards the queue, the free list, m_handed, m_finished and m_stop. m_ready wakes the
 * worker and m_blockFreed wakes the producer; wait() joins the worker and returns its zlib code.
 */
#include "DLBackgroundDeflater.h"

#include "DLChecksum.h"
#include "PlatformLargeBlock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>
#include <zlib.h>

namespace {
// The most input one deflate call takes: the worker looks for a stop between
// slices.
constexpr size_t kSlice = size_t(1) << 20;
constexpr size_t kFirstRoom = size_t(64) << 10;
} // namespace

DLBackgroundDeflater::DLBackgroundDeflater(int level, size_t blockSize)
    : m_level(level), m_blockSize(blockSize > 0 ? blockSize : kBlockSize) {
    for (Block& block : m_blocks)
        m_free.push_back(&block);
    try {
        m_worker = std::thread(&DLBackgroundDeflater::run, this);
    } catch (const std::system_error&) {
        // Without a worker, offer() does nothing and append() queues into extra blocks. wait()
        // then runs the same deflate loop on the calling thread.
        m_offering = false; // wait() deflates on the caller's thread
    }
}

DLBackgroundDeflater::~DLBackgroundDeflater() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_stop wakes the worker's wait in deflateAll, and feed checks it between slices. The
        // join must come before m_out is released, because the worker writes into it.
        m_stop = true;
    }
    m_ready.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    PlatformLargeBlock::release(m_out, m_outCapacity);
}

// `data` is the whole text produced so far. Only whole blocks past m_handed are copied: with a
// block size of 4, m_handed 0 and size 10, bytes [0,4) and [4,8) are queued and m_handed becomes
// 8. The last 2 bytes are taken later from finish(data, size).
void DLBackgroundDeflater::offer(const unsigned char* data, size_t size) {
    if (!m_offering || size < m_handed + m_blockSize)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // offer never waits: it stops as soon as no block is free and picks up again on its next call.
    while (size >= m_handed + m_blockSize && !m_free.empty() && !m_finished) {
        Block* block = m_free.back();
        m_free.pop_back();
        const size_t from = m_handed;
        // The copy runs unlocked so the worker keeps deflating meanwhile; `from` was read while
        // the lock was held.
        lock.unlock();
        if (!block->bytes)
            block->bytes.reset(new (std::nothrow) unsigned char[m_blockSize]);
        if (block->bytes) {
            std::memcpy(block->bytes.get(), data + from, m_blockSize);
            block->size = m_blockSize;
        }
        lock.lock();
        if (!block->bytes) {
            // No room for copies: the worker takes the whole text at the end.
            m_free.push_back(block);
            m_offering = false;
            return;
        }
        m_handed += m_blockSize;
        m_queue.push_back(block);
        m_ready.notify_one();
    }
}

void DLBackgroundDeflater::setSink(Sink sink) {
    m_sink = std::move(sink);
}

void DLBackgroundDeflater::append(const unsigned char* data, size_t size) {
    // The input checksum covers every appended byte, including those counted but not deflated
    // after a worker failure.
    m_inputSum.add(data, size);
    while (size > 0) {
        if (!m_filling) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_worker.joinable())
                m_blockFreed.wait(lock, [this] { return !m_free.empty() || m_workerDone; });
            if (m_workerDone) {
                // The worker stopped on a failure that wait() reports: the
                // rest of the text is only counted.
                m_handed += size;
                return;
            }
            if (!m_free.empty()) {
                m_filling = m_free.back();
                m_free.pop_back();
            } else {
                // No worker: wait() deflates every block at the end.
                m_extraBlocks.push_back(std::make_unique<Block>());
                m_filling = m_extraBlocks.back().get();
            }
            lock.unlock();
            if (!m_filling->bytes)
                m_filling->bytes.reset(new unsigned char[m_blockSize]);
            m_filling->size = 0;
        }
        const size_t take = std::min(size, m_blockSize - m_filling->size);
        std::memcpy(m_filling->bytes.get() + m_filling->size, data, take);
        m_filling->size += take;
        data += take;
        size -= take;
        // A full block goes to the worker at once. A partial one stays in m_filling until more
        // text arrives or finish() queues it.
        if (m_filling->size == m_blockSize) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_handed += m_filling->size;
            m_queue.push_back(m_filling);
            m_filling = nullptr;
            m_ready.notify_one();
        }
    }
}

void DLBackgroundDeflater::finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_filling && m_filling->size > 0) {
            m_handed += m_filling->size;
            m_queue.push_back(m_filling);
        } else if (m_filling) {
            m_free.push_back(m_filling);
        }
        m_filling = nullptr;
        // With m_final null and m_finalSize equal to m_handed, the worker ends the stream with an
        // empty final feed once the queue is drained.
        m_final = nullptr;
        m_finalSize = m_handed;
        m_finished = true;
    }
    m_ready.notify_one();
    m_inputChecksum = m_inputSum.value();
}

void DLBackgroundDeflater::finish(const unsigned char* data, size_t size) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The worker reads from m_final + m_handed up to size, so `data` must stay valid until
        // wait() returns.
        m_final = data;
        m_finalSize = size;
        m_finished = true;
    }
    m_ready.notify_one();
    m_inputChecksum = DLChecksum::adler32Signed(data, size);
}

int DLBackgroundDeflater::wait() {
    if (!m_joined) {
        bool finished;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            finished = m_finished;
        }
        // Joining now would block forever, because the worker waits for m_finished.
        if (!finished)
            return Z_STREAM_ERROR; // nothing to wait for: finish() was not called
        if (m_worker.joinable())
            m_worker.join();
        else
            run();
        // Later calls return the stored m_result without running anything again.
        m_joined = true;
    }
    return m_result;
}

void DLBackgroundDeflater::run() {
    try {
        // Any exception from the deflate loop, such as a failed allocation, becomes Z_MEM_ERROR.
        m_result = deflateAll();
    } catch (...) {
        m_result = Z_MEM_ERROR;
    }
    if (m_result == Z_OK && m_sink) {
        // The output still held in m_out goes to the sink before the running output checksum is
        // read.
        deliver();
        m_outputChecksum = m_outputSum.value();
    } else if (m_result == Z_OK) {
        m_outputChecksum = DLChecksum::adler32Signed(m_out, m_outSize);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // This lets an append() that is waiting for a free block stop waiting.
        m_workerDone = true;
    }
    m_blockFreed.notify_all();
}

// Streamed: hands the output made so far to the sink.
void DLBackgroundDeflater::deliver() {
    if (m_outSize == 0)
        return;
    m_sink(m_out, m_outSize);
    m_outputSum.add(m_out, m_outSize);
    m_outDelivered += m_outSize;
    m_outSize = 0;
}

int DLBackgroundDeflater::deflateAll() {
    z_stream z{};
    int rc = deflateInit(&z, m_level);
    if (rc != Z_OK)
        return rc;
    for (;;) {
        Block* block = nullptr;
        const unsigned char* rest = nullptr;
        size_t restSize = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stop || !m_queue.empty() || m_finished; });
            if (m_stop) {
                rc = Z_STREAM_ERROR;
                break;
            }
            // The queue is drained before the in-memory remainder, so the text is deflated in
            // order.
            if (!m_queue.empty()) {
                block = m_queue.front();
                m_queue.erase(m_queue.begin());
            } else if (m_handed > m_finalSize) {
                rc = Z_STREAM_ERROR; // the whole text is shorter than what was offered
                break;
            } else if (m_final) {
                // The remainder runs from m_handed to m_finalSize. When finish() was called
                // without text, rest is null and restSize is 0, and feed still completes the
                // stream.
                rest = m_final + m_handed;
                restSize = m_finalSize - m_handed;
            }
        }
        if (block) {
            rc = feed(&z, block->bytes.get(), block->size, false);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Returning the block and notifying m_blockFreed lets append() and offer() reuse
                // it.
                m_free.push_back(block);
            }
            m_blockFreed.notify_one();
            if (rc != Z_OK)
                break;
            continue;
        }
        rc = feed(&z, rest, restSize, true);
        break;
    }
    deflateEnd(&z);
    return rc;
}

// Deflates size bytes, the end of the text when last; Z_OK when they are all
// taken (and, when last, the stream is complete).
int DLBackgroundDeflater::feed(void* stream, const unsigned char* data, size_t size, bool last) {
    auto& z = *static_cast<z_stream*>(stream);
    do {
        if (m_stop)
            return Z_STREAM_ERROR;
        // Each deflate call takes at most 1 MiB, so the stop check runs between slices and
        // avail_in never overflows uInt. Z_FINISH goes only with the last slice of the last input.
        const size_t slice = std::min(size, kSlice);
        const int flush = last && slice == size ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<unsigned char*>(data);
        z.avail_in = static_cast<uInt>(slice);
        data += slice;
        size -= slice;
        int rc;
        do {
            // With a sink, a full buffer is emptied into it; the first pass, at capacity 0,
            // allocates kOutPiece instead. Without a sink the buffer doubles from 64 KiB: 64, 128,
            // 256 KiB and so on.
            if (m_outSize == m_outCapacity && m_sink && m_outCapacity > 0) {
                deliver();
            } else if (m_outSize == m_outCapacity) {
                const size_t room = m_sink ? kOutPiece : m_outCapacity ? m_outCapacity * 2 : kFirstRoom;
                auto* grown =
                    static_cast<unsigned char*>(PlatformLargeBlock::reallocate(m_out, m_outCapacity, room));
                if (!grown) {
                    m_outOfRoom = true;
                    return Z_MEM_ERROR;
                }
                m_out = grown;
                m_outCapacity = room;
            }
            z.next_out = m_out + m_outSize;
            // avail_out is a uInt, so the room offered is capped at UINT_MAX.
            z.avail_out = static_cast<uInt>(std::min<size_t>(m_outCapacity - m_outSize, UINT_MAX));
            const uInt before = z.avail_out;
            rc = deflate(&z, flush);
            m_outSize += before - z.avail_out;
            // A Z_BUF_ERROR under Z_FINISH while output room remains means deflate can make no
            // progress, so the loop returns instead of spinning.
            if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && flush == Z_FINISH && z.avail_out > 0))
                return rc;
        } while (flush == Z_FINISH ? rc != Z_STREAM_END : (z.avail_in > 0 || z.avail_out == 0));
    } while (size > 0);
    return Z_OK;
}
