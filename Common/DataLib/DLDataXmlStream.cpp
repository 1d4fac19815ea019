#include "DLDataXmlStream.h"

#include "DLChecksum.h"
#include "DLError.h"
#include "PlatformCpu.h"
#include "XmlReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

namespace {
// The block is read in pieces of whole checksum blocks, so that the signed
// sum carries from piece to piece.
constexpr size_t kPiece = DLChecksum::kSignedBlock * 12;
// How long a side watches before it sleeps: several chunks' worth, but
// short of what a slow read takes.
constexpr auto kWatch = std::chrono::microseconds(500);
} // namespace

DLDataXmlStream::DLDataXmlStream(size_t chunkSize) : m_chunkSize(chunkSize) {}

DLDataXmlStream::~DLDataXmlStream() {
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_givenBack.fetch_add(1, std::memory_order_release);
        }
        m_changed.notify_all();
        m_worker.join();
    }
    if (m_zOpen)
        inflateEnd(&m_z);
}

// ------------------------------------------------------------ the one pass

int DLDataXmlStream::begin(FILE* file, const Block& block) {
    m_file = file;
    m_block = block;
    m_left = block.compressedSize;
    try {
        m_piece.reset(new unsigned char[kPiece]);
    } catch (const std::bad_alloc&) {
        return DL_ERR_NO_MEMORY;
    }
    // Raw deflate at first: inflateSome reads the zlib header and checks the
    // trailer itself, or hands the stream back to zlib whole.
    if (inflateInit2(&m_z, -MAX_WBITS) != Z_OK)
        return DL_ERR_NO_MEMORY;
    m_zOpen = true;
    // Our decoder needs the block's place in the file to hand the stream
    // back to zlib; without it (or memory for it), zlib alone.
    m_blockStart = std::ftell(file);
    if (m_blockStart >= 0) {
        try {
            m_decoder = std::make_unique<DLInflate::Stream>();
        } catch (const std::bad_alloc&) {
        }
    }
    m_inflating = true;
    return DL_OK;
}

bool DLDataXmlStream::readPiece() {
    const size_t n = static_cast<size_t>(std::min<int64_t>(m_left, static_cast<int64_t>(kPiece)));
    if (std::fread(m_piece.get(), 1, n, m_file) != n)
        return false;
    m_blockSum = DLChecksum::adler32Signed(m_blockSum, m_piece.get(), n);
    m_left -= static_cast<int64_t>(n);
    m_z.next_in = m_piece.get();
    m_z.avail_in = static_cast<uInt>(n);
    return true;
}

// Inflates into out until room is full (never past the size the header
// allows) or inflate stops; m_inflating turns false when it has stopped.
size_t DLDataXmlStream::inflateSome(unsigned char* out, size_t room) {
    room = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(room), m_block.plainSize - m_total));
    if (m_wrap == Wrap::Unread) {
        if (m_z.avail_in == 0 && m_left > 0 && !readPiece()) {
            m_readFailed = true;
            m_inflating = false;
            return 0;
        }
        readHeader();
        // No room at all (an empty text read whole) is zlib's to judge: it
        // refuses an output that is not there.
        if (m_wrap == Wrap::Ours && m_decoder && out != nullptr)
            m_decoder->give(m_z.next_in, m_z.avail_in, m_left == 0);
        else
            m_decoder.reset();
    }
    const size_t got = m_decoder ? decodeSome(out, room) : zlibSome(out, room);
    m_total += static_cast<int64_t>(got);
    return got;
}

size_t DLDataXmlStream::zlibSome(unsigned char* out, size_t room) {
    size_t got = 0;
    do {
        if (m_z.avail_in == 0 && m_left > 0 && !readPiece()) {
            m_readFailed = true;
            m_inflating = false;
            break;
        }
        m_z.next_out = out + got;
        m_z.avail_out = static_cast<uInt>(room - got);
        m_zrc = inflate(&m_z, Z_NO_FLUSH);
        const size_t before = got;
        got = room - m_z.avail_out;
        if (m_wrap == Wrap::Ours) {
            m_check = DLChecksum::adler32(m_check, out + before, got - before);
            if (m_zrc == Z_STREAM_END)
                m_zrc = checkTrailer();
        }
        // Z_STREAM_END, or Z_BUF_ERROR: the text is longer than the header
        // allows, or the stream stops before its end; or another failure.
        if (m_zrc != Z_OK)
            m_inflating = false;
    } while (m_inflating && got < room);
    return got;
}

// Our decoder, as long as it is sure; room ends where the header's size does
// or where the chunk does.
size_t DLDataXmlStream::decodeSome(unsigned char* out, size_t room) {
    size_t got = 0;
    for (;;) {
        size_t made = 0;
        const DLInflate::Stream::Result r = m_decoder->decode(out + got, room - got, &made);
        m_check = DLChecksum::adler32(m_check, out + got, made);
        got += made;
        switch (r) {
        case DLInflate::Stream::Result::Full:
            // More text than the header allows: zlib tells what it makes of
            // it.
            if (m_total + static_cast<int64_t>(got) == m_block.plainSize)
                return fallBack(out, room, got);
            return got;
        case DLInflate::Stream::Result::NeedInput: {
            if (!readPiece()) {
                m_readFailed = true;
                m_inflating = false;
                return got;
            }
            m_decoder->give(m_z.next_in, m_z.avail_in, m_left == 0);
            break;
        }
        case DLInflate::Stream::Result::End:
            m_zrc = m_decoder->trailer() == m_check ? Z_STREAM_END : Z_DATA_ERROR;
            m_inflating = false;
            m_decoder.reset(); // its window goes while the parse reads on
            return got;
        case DLInflate::Stream::Result::Unsure:
            return fallBack(out, room, got);
        }
    }
}

// Our decoder is not sure of the stream: zlib reads it again from the
// block's first byte, the text made so far (which zlib makes the same) is
// passed over, and zlib goes on into out from got. Its verdict is what
// inflating with zlib alone gives.
size_t DLDataXmlStream::fallBack(unsigned char* out, size_t room, size_t got) {
    size_t scratchSize = 0;
    unsigned char* const scratch = m_decoder->scratch(&scratchSize);
    int64_t skip = m_total + static_cast<int64_t>(got);
    m_left = m_block.compressedSize;
    m_blockSum = 1;
    m_check = 1;
    m_z.avail_in = 0;
    inflateReset2(&m_z, -MAX_WBITS);
    // The header was read from this block's first piece before.
    if (std::fseek(m_file, m_blockStart, SEEK_SET) != 0 || !readPiece() || m_z.avail_in < 2) {
        m_readFailed = true;
        m_inflating = false;
        m_decoder.reset();
        return got;
    }
    m_z.next_in += 2;
    m_z.avail_in -= 2;
    while (skip > 0 && m_inflating) {
        const size_t n =
            zlibSome(scratch, static_cast<size_t>(std::min<int64_t>(skip, int64_t(scratchSize))));
        skip -= static_cast<int64_t>(n);
    }
    m_decoder.reset(); // zeroes the scratch
    if (!m_inflating)
        return got;
    return got + zlibSome(out + got, room - got);
}

// zlib checks a stream's Adler-32 byte by byte; DLChecksum does it many
// bytes at a time. So a stream with the usual two header bytes (deflate, a
// window zlib takes, no preset dictionary, a sound check) is inflated raw
// after them, and its trailer checked here. Any other start goes back to
// zlib as it stands, which gives the code it always gave.
void DLDataXmlStream::readHeader() {
    m_wrap = Wrap::Zlib;
    if (m_z.avail_in >= 2) {
        const unsigned cmf = m_z.next_in[0], flg = m_z.next_in[1];
        if ((cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) + 8 <= MAX_WBITS && !(flg & 0x20) &&
            (cmf * 256 + flg) % 31 == 0) {
            m_z.next_in += 2;
            m_z.avail_in -= 2;
            m_wrap = Wrap::Ours;
            return;
        }
    }
    // The same stream object, now reading the zlib header itself (this
    // cannot fail for a stream inflateInit2 opened).
    inflateReset2(&m_z, MAX_WBITS);
}

// After the raw stream's end: the four bytes of its Adler-32, most
// significant first. What zlib would say: Z_STREAM_END, Z_DATA_ERROR for
// another sum, Z_BUF_ERROR when the block ends before them.
int DLDataXmlStream::checkTrailer() {
    uint32_t stored = 0;
    for (int k = 0; k < 4; ++k) {
        if (m_z.avail_in == 0 && (m_left == 0 || !readPiece())) {
            if (m_left != 0)
                m_readFailed = true;
            return Z_BUF_ERROR;
        }
        stored = (stored << 8) | *m_z.next_in;
        ++m_z.next_in;
        --m_z.avail_in;
    }
    return stored == m_check ? Z_STREAM_END : Z_DATA_ERROR;
}

// The verdict once inflate has stopped. A short read ends it at once;
// otherwise the rest of the block is read, and a wrong block checksum is what
// gets reported, whatever inflate said.
int DLDataXmlStream::conclude(uint32_t plainSum, bool noMemory) {
    if (m_zOpen) {
        inflateEnd(&m_z);
        m_zOpen = false;
    }
    m_why = nullptr;
    if (m_readFailed)
        return DL_ERR_READ;
    while (m_left > 0) {
        if (!readPiece())
            return DL_ERR_READ;
    }
    if (m_blockSum != m_block.compressedSum) {
        m_why = u"data block checksum";
        return DL_ERR_READ;
    }
    if (noMemory)
        return DL_ERR_NO_MEMORY;
    if (m_zrc != Z_STREAM_END)
        return DL_ERR_ZLIB;
    if (plainSum != m_block.plainSum) {
        m_why = u"data.xml checksum";
        return DL_ERR_READ;
    }
    return DL_OK;
}

int DLDataXmlStream::readWhole(FILE* file, const Block& block, DLBuffer& text, DLString& why) {
    DLDataXmlStream stream;
    int rc = stream.begin(file, block);
    if (rc != DL_OK)
        return rc;
    // Room that grows with what actually comes out, up to the header's size:
    // a header that claims a huge text costs nothing until the data delivers
    // it. A real data.xml of a few MB gets its room at once.
    const int64_t p = block.plainSize;
    DLBuffer out;
    int room = static_cast<int>(std::min<int64_t>(
        p, std::max<int64_t>(static_cast<int64_t>(block.compressedSize) * 4 + 65536, 4 << 20)));
    int produced = 0;
    bool noMemory = false;
    try {
        out.setSizeForOverwrite(room);
        while (stream.m_inflating) {
            if (produced == room && room < p) {
                room = static_cast<int>(std::min<int64_t>(p, static_cast<int64_t>(room) * 2));
                out.resizeForOverwrite(room);
            }
            produced +=
                static_cast<int>(stream.inflateSome(out.getData() + produced, size_t(room - produced)));
        }
    } catch (const std::bad_alloc&) {
        noMemory = true;
    }
    const uint32_t plainSum = noMemory ? 0 : DLChecksum::adler32Signed(out.getData(), size_t(produced));
    rc = stream.conclude(plainSum, noMemory);
    why = rc == DL_ERR_ZLIB ? DLString::format(u"ZLIB returned: %d", stream.m_zrc)
                            : DLString(stream.m_why ? stream.m_why : u"");
    if (rc != DL_OK)
        return rc;
    out.resize(produced);
    text = std::move(out);
    return DL_OK;
}

// ------------------------------------------------------------ the hand-over

int DLDataXmlStream::start(FILE* file, const Block& block, bool threaded) {
    m_started = true;
    m_verdict = begin(file, block);
    if (m_verdict == DL_OK) {
        try {
            for (Chunk& c : m_chunks)
                c.bytes.reset(new unsigned char[m_chunkSize]);
        } catch (const std::bad_alloc&) {
            m_verdict = DL_ERR_NO_MEMORY;
        }
    }
    if (m_verdict != DL_OK) {
        m_done = true;
        return m_verdict;
    }
    if (threaded) {
        try {
            m_watch = PlatformCpu::usableCores() >= 2;
            m_parseCpu.store(PlatformCpu::current(), std::memory_order_relaxed);
            m_worker = std::thread(&DLDataXmlStream::run, this);
            m_threaded = true;
            if (m_watch)
                PlatformCpu::moveApart(m_worker);
        } catch (const std::system_error&) {
            m_threaded = false; // next() does the work
            m_watch = false;
        }
    }
    return DL_OK;
}

// Fills the chunk at m_head (a chunk nobody reads) and hands it over; at the
// end of inflate, gives the verdict. False once the verdict is given.
bool DLDataXmlStream::produceOne() {
    if (m_watch)
        m_workerCpu.store(PlatformCpu::current(), std::memory_order_relaxed);
    Chunk& chunk = m_chunks[m_head % kChunks];
    chunk.size = 0;
    while (m_inflating && chunk.size < m_chunkSize)
        chunk.size += inflateSome(chunk.bytes.get() + chunk.size, m_chunkSize - chunk.size);
    // Every chunk but the last is whole: the signed sum carries over.
    m_plainSum = DLChecksum::adler32Signed(m_plainSum, chunk.bytes.get(), chunk.size);
    const int verdict = m_inflating ? DL_OK : conclude(m_plainSum, false);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (chunk.size > 0) {
        ++m_head;
        ++m_ready;
    }
    if (!m_inflating) {
        m_verdict = verdict;
        m_done = true;
    }
    // A whole chunk, or the last one with the verdict: the parse may go on.
    m_handedOver.fetch_add(1, std::memory_order_release);
    return !m_done;
}

void DLDataXmlStream::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!(m_stop || m_abandoned || m_ready < kChunks))
                waitFor(lock, m_givenBack, m_workerWatches, m_parseCpu);
            if (m_stop)
                return;
            if (m_abandoned) {
                // Nobody reads on: the chunks are reused for the rest.
                m_tail = m_head;
                m_ready = 0;
            }
        }
        const bool more = produceOne();
        m_changed.notify_all();
        if (!more)
            return;
    }
}

int DLDataXmlStream::next(unsigned char* buffer, size_t size, size_t* got, void* source) {
    auto* self = static_cast<DLDataXmlStream*>(source);
    *got = 0;
    std::unique_lock<std::mutex> lock(self->m_mutex);
    for (;;) {
        if (self->m_ready > 0) {
            Chunk& chunk = self->m_chunks[self->m_tail % kChunks];
            lock.unlock();
            // The worker leaves a chunk alone while it is counted as ready.
            const size_t n = std::min(size, chunk.size - self->m_offset);
            std::memcpy(buffer, chunk.bytes.get() + self->m_offset, n);
            self->m_offset += n;
            *got = n;
            if (self->m_offset == chunk.size) {
                lock.lock();
                self->m_offset = 0;
                ++self->m_tail;
                --self->m_ready;
                self->m_givenBack.fetch_add(1, std::memory_order_release);
                lock.unlock();
                self->m_changed.notify_all();
            }
            return XML_STREAM_MORE;
        }
        if (self->m_done)
            return self->m_verdict == DL_OK ? XML_STREAM_END : XML_STREAM_FAILED;
        if (!self->m_threaded) {
            lock.unlock();
            self->produceOne();
            lock.lock();
            continue;
        }
        if (self->m_watch)
            self->m_parseCpu.store(PlatformCpu::current(), std::memory_order_relaxed);
        self->waitFor(lock, self->m_handedOver, self->m_parseWatches, self->m_workerCpu);
    }
}

// Waits, with the mutex held, until count (which moves with every change the
// caller waits for) moves on. A side watches first while its waits are
// short: once a watch runs out it sleeps at once, until a sleep is short
// again. A side that always waits long (a save that writes slower than the
// old file is read) so watches once.
void DLDataXmlStream::waitFor(std::unique_lock<std::mutex>& lock, const std::atomic<uint32_t>& count,
                              bool& watches, const std::atomic<int>& otherCpu) {
    const uint32_t seen = count.load(std::memory_order_relaxed);
    if (m_watch && watches) {
        lock.unlock();
        const Watched w = watch(count, seen, otherCpu);
        lock.lock();
        if (w == Watched::Moved)
            return;
        if (w == Watched::RanOut)
            watches = false;
    }
    const auto asleep = std::chrono::steady_clock::now();
    m_changed.wait(lock, [&count, seen] { return count.load(std::memory_order_relaxed) != seen; });
    if (m_watch && !watches && std::chrono::steady_clock::now() - asleep < kWatch)
        watches = true;
}

// Watches count for up to kWatch while the other side runs on another
// processor (as far as the last look tells) until it moves on from seen.
// Watching on the other's processor would only hold it up.
DLDataXmlStream::Watched DLDataXmlStream::watch(const std::atomic<uint32_t>& count, uint32_t seen,
                                                const std::atomic<int>& otherCpu) {
    const int here = PlatformCpu::current();
    if (here < 0 || here == otherCpu.load(std::memory_order_relaxed))
        return Watched::NotWatched;
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (unsigned n = 1;; ++n) {
        if (count.load(std::memory_order_acquire) != seen)
            return Watched::Moved;
        PlatformCpu::relax();
        if (n % 64 == 0 && std::chrono::steady_clock::now() >= until)
            return Watched::RanOut;
    }
}

int DLDataXmlStream::finish(DLString& why) {
    if (!m_started) {
        why = DLString();
        return DL_ERR_READ;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abandoned = true;
        m_givenBack.fetch_add(1, std::memory_order_release);
    }
    m_changed.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    } else {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_done)
                    break;
                m_tail = m_head;
                m_ready = 0;
            }
            produceOne();
        }
    }
    why = m_verdict == DL_ERR_ZLIB ? DLString::format(u"ZLIB returned: %d", m_zrc)
                                   : DLString(m_why ? m_why : u"");
    return m_verdict;
}
