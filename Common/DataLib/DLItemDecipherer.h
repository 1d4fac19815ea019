#pragma once
// The work of unlocking items that needs no record: the AES-256-CBC cipher
// text (decoded first where it is held as Base64 text), deciphered (the archive's key rule, zero vector,
// PKCS#7), inflated, and the plain XML read into a new item of no archive.
// For many items it runs on a few worker threads for the items ahead while
// the calling thread installs each item in order. Nothing else leaves the
// calling thread: the workers see only the cipher texts handed over here and
// their own stores and parsers, and what they make is handed over whole.
//
// Every store that held plain bytes is zeroed before it is reused or given
// back. Without a worker (none could be started, or few items) the calling
// thread does the work itself in take().
#include "DLCipherText.h"
#include "DLCrypt.h"
#include "DLRijndael.h"
#include "DLString.h"
#include "Item.h"
#include "PlatformHeapGrowth.h"
#include "PlatformThreadHeapGrowth.h"
#include "XmlDataParser.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DLItemDecipherer {
public:
    // One item's cipher text and the plain size its element claims.
    struct Job {
        DLCipherText cipherText;
        int originalSize = 0;
    };

    // Gives job i, for i = 0, 1, 2... in turn, on the calling thread: the
    // first ones while this is made, then job i + window() when job i is
    // released. So only the jobs in flight are held, whatever the count.
    using JobSource = std::function<Job(size_t)>;

    DLItemDecipherer(const DLString& password, size_t count, JobSource source, int workers);
    DLItemDecipherer(const DLString& password, std::vector<Job> jobs, int workers);
    // Stops the workers after the item each is on and waits for them.
    ~DLItemDecipherer();
    DLItemDecipherer(const DLItemDecipherer&) = delete;
    DLItemDecipherer& operator=(const DLItemDecipherer&) = delete;

    // Job i's result, for i = 0, 1, 2... in turn (job i once the jobs up to
    // i - window() are released; else DL_ERR_GENERAL): 0 with its plain text
    // (valid until release(i)), or the code deciphering gives (29 without a
    // password, 28 for a wrong password or damaged cipher text, 40 out of
    // memory, 41 for a damaged stream).
    // With item given, it also receives the item read from the text, or null
    // when the text must be read on the calling thread (XmlDataParser::
    // readDetachedItem).
    int take(size_t i, const unsigned char** text, int* size, std::unique_ptr<Item>* item = nullptr);
    // Zeroes job i's plain text and gives its slot to job i + window().
    // Jobs are released in order, each once; any other call does nothing.
    // A job not taken is finished first, as take() would.
    // A spent item (one take() gave, its content handed on) is destroyed
    // here, but its memory is given back by the thread that takes the slot's
    // next job: the worker whose heap it most likely came from, and off the
    // calling thread.
    void release(size_t i, std::unique_ptr<Item> spent = nullptr);

    size_t count() const { return m_count; }
    size_t window() const { return m_slotCount; }
    int workerCount() const { return static_cast<int>(m_threads.size()); }
    // How many workers to ask for: none for a few items or a single
    // processor, else one for each core (up to four) beside the calling
    // thread.
    static int workersFor(size_t items);

    // A store for secret bytes that is zeroed whenever it is given up.
    class SecretStore {
    public:
        SecretStore() = default;
        ~SecretStore() { wipe(m_size); }
        SecretStore(const SecretStore&) = delete;
        SecretStore& operator=(const SecretStore&) = delete;
        // At least n bytes (their content as it comes); may throw bad_alloc.
        unsigned char* room(size_t n);
        // Zeroes the first n bytes (the part used since the last wipe).
        void wipe(size_t n);

    private:
        std::unique_ptr<unsigned char[]> m_bytes;
        size_t m_size = 0;
    };

private:
    // A worker's (or the calling thread's) own cipher and stores.
    struct Scratch {
        DLRijndael cipher;
        bool ready = false;
        SecretStore decoded;
        SecretStore compressed;
        DLCrypt::SecretInflater inflater;
        std::unique_ptr<XmlDataParser> reader; // without owner
        PlatformThreadHeapGrowth heap;         // a worker's own heap
    };
    // One job and its result; slot i % kWindow belongs to job i. A slot of
    // its own cache line: the threads that fill neighbouring slots do not
    // take each other's lines away.
    struct alignas(64) Slot {
        Job input; // written only while no thread can take the job
        SecretStore plain;
        std::unique_ptr<Item> item;
        void* spentItem = nullptr; // an item's memory, the item destroyed
        int size = 0;
        int code = 0;
        // The job whose result the slot holds, stored once the result is
        // written (SIZE_MAX: none yet).
        std::atomic<size_t> finished{SIZE_MAX};
    };
    // Enough for four workers to stay ahead of the calling thread; each slot
    // keeps a plain-text store as large as the largest item it held.
    static constexpr size_t kWindow = 64;

    // Forms the key, hands out the first jobs and starts the workers.
    void start(const DLString& password, int workers);
    void work();
    // The next job nobody has taken, into *job, while its slot is free.
    bool claim(size_t* job);
    // Whether half of the slots are free (or no job is left to take).
    bool roomForHalf() const;
    void decipher(size_t i, Scratch& scratch);
    static void giveBack(void*& spentItem);
    static const void* newestBlock(const Item& item);
    int decipherInto(const Job& job, Scratch& scratch, Slot& slot);

    size_t m_count = 0; // before m_source: read before a list moves into it
    JobSource m_source;
    uint8_t m_key[32] = {};
    int m_keyCode = 0;
    std::unique_ptr<Slot[]> m_slots;
    size_t m_slotCount = 1;
    Scratch m_own;
    PlatformHeapGrowth m_ownHeap; // the calling thread's
    size_t m_readyWhileLeft = 0;  // heaps are readied while more jobs than this are left
    // Jobs are taken, finished and released without a lock: a lock taken
    // and given up by five threads for every item kept them queueing for it
    // and waking each other. Only a thread with nothing to do sleeps: a
    // worker on m_roomRound, the caller on m_done under m_mutex. Each side
    // stores its own mark before it reads the other's (all in one order),
    // so that a sleeper is always either seen or sees what it waits for.
    alignas(64) std::atomic<size_t> m_next{0};     // the first job no thread has taken on
    alignas(64) std::atomic<size_t> m_released{0}; // jobs released so far (moved by the caller)
    std::atomic<size_t> m_waitingFor{SIZE_MAX};    // the job the caller sleeps for
    std::atomic<int> m_sleeping{0};                // workers gone to sleep for free slots
    std::atomic<uint32_t> m_roomRound{0};          // moves when they may wake
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
};
