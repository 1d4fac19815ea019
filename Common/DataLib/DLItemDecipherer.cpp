#include "DLItemDecipherer.h"

#include "DLBase64.h"
#include "DLCrypt.h"
#include "DLError.h"
#include "PlatformCpu.h"
#include "PlatformSecure.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

unsigned char* DLItemDecipherer::SecretStore::room(size_t n) {
    if (n > m_size) {
        auto grown = std::unique_ptr<unsigned char[]>(new unsigned char[n]);
        wipe(m_size);
        m_bytes = std::move(grown);
        m_size = n;
    }
    return m_bytes.get();
}

void DLItemDecipherer::SecretStore::wipe(size_t n) {
    if (m_bytes && n > 0)
        PlatformSecure::wipe(m_bytes.get(), std::min(n, m_size));
}

int DLItemDecipherer::workersFor(size_t items) {
    // Below this the threads would cost more than they save.
    constexpr size_t kFewItems = 64;
    if (items < kFewItems)
        return 0;
    // The cores this process may use, not the machine's, and one worker for
    // each beside the calling thread, which installs the items in order and
    // deciphers too while it waits. With as many threads as cores, a system
    // that keeps a process's threads together on as few cores as it can
    // (some virtual machines do) leaves the second of two cores idle for
    // most of the work; one thread more is moved there.
    const unsigned cores = PlatformCpu::usableCores();
    if (cores < 2)
        return 0;
    return static_cast<int>(std::min<unsigned>(cores, 4));
}

namespace {
// The jobs of a list, handed out one by one.
DLItemDecipherer::JobSource fromList(std::vector<DLItemDecipherer::Job>&& jobs) {
    return [held = std::make_shared<std::vector<DLItemDecipherer::Job>>(std::move(jobs))](size_t i) {
        return (*held)[i];
    };
}
} // namespace

DLItemDecipherer::DLItemDecipherer(const DLString& password, std::vector<Job> jobs, int workers)
    : m_count(jobs.size()), m_source(fromList(std::move(jobs))) {
    start(password, workers);
}

DLItemDecipherer::DLItemDecipherer(const DLString& password, size_t count, JobSource source, int workers)
    : m_count(count), m_source(std::move(source)) {
    start(password, workers);
}

void DLItemDecipherer::start(const DLString& password, int workers) {
    m_keyCode = DLCrypt::formKey(password, m_key);
    m_slotCount = std::max<size_t>(1, std::min(kWindow, m_count));
    m_slots.reset(new Slot[m_slotCount]);
    for (size_t i = 0; i < std::min(m_count, m_slotCount); ++i)
        m_slots[i].input = m_source(i);
    workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(workers, 0)), m_count));
    // A step readied ahead (64 KiB) holds a hundred-odd items of a few
    // hundred bytes; set before any worker reads it.
    constexpr size_t kItemsLeftPerThread = 128;
    m_readyWhileLeft = kItemsLeftPerThread * static_cast<size_t>(workers + 1);
    for (int i = 0; i < workers; ++i) {
        try {
            m_threads.emplace_back(&DLItemDecipherer::work, this);
        } catch (const std::system_error&) {
            break; // the calling thread does the rest itself
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

DLItemDecipherer::~DLItemDecipherer() {
    m_stopping.store(true);
    m_roomRound.fetch_add(1);
    m_roomRound.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    // Each slot's store is zeroed as it goes.
    for (size_t i = 0; i < m_slotCount; ++i) {
        m_slots[i].plain.wipe(static_cast<size_t>(m_slots[i].size));
        m_slots[i].item.reset();
        giveBack(m_slots[i].spentItem);
    }
    PlatformSecure::wipe(m_key, sizeof m_key);
}

bool DLItemDecipherer::claim(size_t* job) {
    size_t next = m_next.load(std::memory_order_relaxed);
    for (;;) {
        // The caller moves m_released after it has handed the slot its next
        // job: what it wrote there is seen with it.
        if (next >= m_count || next >= m_released.load(std::memory_order_acquire) + m_slotCount)
            return false;
        if (m_next.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) {
            *job = next;
            return true;
        }
    }
}

void DLItemDecipherer::work() {
    Scratch scratch;
    for (;;) {
        size_t i = 0;
        if (m_stopping.load(std::memory_order_relaxed))
            return;
        if (claim(&i)) {
            decipher(i, scratch);
            continue;
        }
        if (m_next.load(std::memory_order_relaxed) >= m_count)
            return;
        // No free slot: the worker sleeps until half of the slots are free,
        // so that it does not wake for every item the caller installs. One
        // job at a time: a worker that is held up keeps the caller waiting
        // for one item at most. The caller's wake clears the count; one that
        // finds room at once leaves its mark, which costs one needless wake.
        const uint32_t round = m_roomRound.load();
        m_sleeping.fetch_add(1);
        if (!m_stopping.load() && !roomForHalf())
            m_roomRound.wait(round);
    }
}

// The block of an item just read that lies highest in the thread's heap: the
// block of its value texts, made last. Not the item, nor its list of values:
// a block of their size may be a spent item's memory, which the thread that
// gives it back keeps for its next block of that size whichever heap it came
// from (a readying that followed it would stop at once).
const void* DLItemDecipherer::newestBlock(const Item& item) {
    const void* newest = nullptr;
    for (int k = 0; k < item.getFieldValueCount(); ++k) {
        if (const void* units = item.getFieldValueAt(k)->compactValue().address())
            newest = std::max<const void*>(newest, units, std::less<const void*>());
    }
    return newest;
}

void DLItemDecipherer::giveBack(void*& spentItem) {
    if (spentItem)
        ::operator delete(spentItem); // unsized: clang does not enable sized deallocation by default
    spentItem = nullptr;
}

void DLItemDecipherer::decipher(size_t i, Scratch& scratch) {
    Slot& slot = m_slots[i % m_slotCount];
    giveBack(slot.spentItem);
    int code;
    try {
        code = decipherInto(slot.input, scratch, slot);
    } catch (const std::bad_alloc&) {
        code = DL_ERR_NO_MEMORY;
    }
    if (code == DL_OK) {
        // Without the LF after </item>. A text this cannot read (or memory
        // running out) is read again by the calling thread, which gives the
        // code and the record the one-item path gives.
        try {
            if (!scratch.reader)
                scratch.reader = std::make_unique<XmlDataParser>(nullptr);
            slot.item =
                scratch.reader->readDetachedItem(slot.plain.room(0), slot.size > 0 ? slot.size - 1 : 0);
        } catch (const std::bad_alloc&) {
            slot.item.reset();
        }
        // A thread's heap is readied by steps made present at once, as long
        // as enough items are left for each thread to fill what is readied
        // ahead: a worker's own heap grows so; the calling thread's blocks
        // come from the process's heap, also from room left free inside it.
        if (slot.item && m_count - i > m_readyWhileLeft) {
            if (&scratch != &m_own)
                scratch.heap.readyAhead(newestBlock(*slot.item));
            else
                m_ownHeap.readyAfter(newestBlock(*slot.item));
        }
    }
    slot.code = code;
    slot.finished.store(i);
    if (m_waitingFor.load() == i) {
        {
            // The caller is asleep or about to be: with the mutex taken, it
            // is asleep.
            std::lock_guard<std::mutex> lock(m_mutex);
        }
        m_done.notify_one();
    }
}

// Step for step what Item::decrypt did through DLCrypt: Base64 decode (of a
// text held as it came), decipher, inflate into room for the claimed size; the same codes.
int DLItemDecipherer::decipherInto(const Job& job, Scratch& scratch, Slot& slot) {
    slot.size = 0;
    const unsigned char* decoded = job.cipherText.getData();
    int n = job.cipherText.getSize();
    if (!job.cipherText.holdsBytes()) {
        const char* chars = reinterpret_cast<const char*>(job.cipherText.getData());
        const int length = static_cast<int>(job.cipherText.textLength());
        const int decodedRoom = 3 * (length / 4);
        unsigned char* room = scratch.decoded.room(static_cast<size_t>(decodedRoom));
        n = decodedRoom > 0 ? std::max(0, DLBase64::decode(chars, length, room, decodedRoom)) : 0;
        decoded = room;
    }
    if (m_keyCode != DL_OK)
        return DL_ERR_PASSWORD;
    if (!scratch.ready) {
        if (scratch.cipher.init(DLRijndael::CBC, DLRijndael::Decrypt, m_key, DLRijndael::Key32Bytes,
                                nullptr) != 0)
            return DL_ERR_DECRYPT;
        scratch.ready = true;
    }
    if (n <= 0)
        return DL_ERR_DECRYPT;
    unsigned char* compressed = scratch.compressed.room(static_cast<size_t>(n));
    const int compressedSize = scratch.cipher.padDecrypt(decoded, n, compressed, n);
    if (compressedSize <= 0)
        return DL_ERR_DECRYPT;
    // Never more room than the compressed bytes can inflate to, whatever
    // originalSize the document claims.
    const int room = DLCrypt::uncompressRoom(compressedSize, job.originalSize);
    int rc = Z_MEM_ERROR;
    if (room >= 0) {
        try {
            unsigned char* plain = slot.plain.room(static_cast<size_t>(room) + DLCrypt::kInflateSlack);
            rc = scratch.inflater.inflate(compressed, compressedSize, plain, room, &slot.size,
                                          DLCrypt::kInflateSlack);
            if (rc != Z_OK) {
                slot.plain.wipe(static_cast<size_t>(room));
                slot.size = 0;
            }
        } catch (const std::bad_alloc&) {
            scratch.compressed.wipe(static_cast<size_t>(compressedSize));
            return DL_ERR_NO_MEMORY;
        }
    }
    scratch.compressed.wipe(static_cast<size_t>(compressedSize));
    if (room < 0)
        return DL_ERR_NO_MEMORY;
    return rc == Z_OK ? DL_OK : DL_ERR_ZLIB;
}

int DLItemDecipherer::take(size_t i, const unsigned char** text, int* size, std::unique_ptr<Item>* item) {
    *text = nullptr;
    *size = 0;
    if (item)
        item->reset();
    const size_t released = m_released.load(std::memory_order_relaxed);
    if (i >= m_count || i < released)
        return DL_ERR_GENERAL; // released already
    if (i >= released + m_slotCount)
        return DL_ERR_GENERAL; // not given yet: its slot still serves an earlier job
    Slot& slot = m_slots[i % m_slotCount];
    while (slot.finished.load(std::memory_order_acquire) != i) {
        // Rather than wait, this thread does the next job nobody has taken
        // while there is room (job i itself when no worker has it yet).
        size_t job = 0;
        if (claim(&job)) {
            decipher(job, m_own);
            continue;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waitingFor.store(i);
        m_done.wait(lock, [&] { return slot.finished.load() == i; });
        m_waitingFor.store(SIZE_MAX, std::memory_order_relaxed);
    }
    if (slot.code == DL_OK) {
        *text = slot.plain.room(0);
        *size = slot.size;
        if (item)
            *item = std::move(slot.item);
    }
    return slot.code;
}

void DLItemDecipherer::release(size_t i, std::unique_ptr<Item> spent) {
    // Only this thread moves m_released.
    if (i >= m_count || i != m_released.load(std::memory_order_relaxed))
        return;
    Slot& slot = m_slots[i % m_slotCount];
    if (slot.finished.load(std::memory_order_acquire) != i) {
        // Not taken: a worker may still be writing the slot, or take the job
        // up once m_released has moved past it. Its result is waited for.
        const unsigned char* text = nullptr;
        int size = 0;
        take(i, &text, &size);
    }
    slot.plain.wipe(static_cast<size_t>(slot.size));
    slot.item.reset();
    if (spent) {
        // What the item shares with the archive (its name, its look) is let
        // go here; only the memory travels.
        Item* item = spent.release();
        item->~Item();
        giveBack(slot.spentItem);
        slot.spentItem = item;
    }
    // No thread takes the slot's next job before m_released moves past i.
    if (i + m_slotCount < m_count)
        slot.input = m_source(i + m_slotCount);
    slot.size = 0;
    m_released.store(i + 1);
    // Once for those asleep: a worker woken may wait a while for a
    // processor, and a wake for every item meanwhile would be a system call
    // each.
    if (m_sleeping.load() > 0 && roomForHalf() && m_sleeping.exchange(0) > 0) {
        m_roomRound.fetch_add(1);
        m_roomRound.notify_all();
    }
}

bool DLItemDecipherer::roomForHalf() const {
    const size_t next = m_next.load();
    return next >= m_count || next + m_slotCount / 2 <= m_released.load() + m_slotCount;
}
