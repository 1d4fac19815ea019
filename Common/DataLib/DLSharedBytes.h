#pragma once
// A block of bytes that never change once written, shared by holders that
// only read it and kept alive by a count of them. The count is atomic: a
// copy may be dropped on another thread than the one that made it.
#include <atomic>
#include <cstddef>
#include <cstdint>

class DLSharedBytes {
public:
    // n > 0 bytes (their content as it comes) held by one reference: small
    // blocks share one allocation with their count, large ones (and any
    // asked `mapped`, given back to the system as soon as they go) are
    // mapped (PlatformLargeBlock). Throws bad_alloc.
    static DLSharedBytes* make(size_t n, bool mapped = false);
    bool isMapped() const { return m_apart; }
    DLSharedBytes(const DLSharedBytes&) = delete;
    DLSharedBytes& operator=(const DLSharedBytes&) = delete;

    unsigned char* bytes() const { return m_bytes; }
    size_t size() const { return m_size; }
    void retain() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Gives the block back with the last reference.
    void release() noexcept;

private:
    DLSharedBytes(unsigned char* bytes, size_t size, bool apart)
        : m_bytes(bytes), m_size(size), m_apart(apart) {}
    ~DLSharedBytes() = default;

    std::atomic<uint32_t> m_refs{1};
    unsigned char* m_bytes;
    size_t m_size;
    bool m_apart; // the bytes were mapped on their own
};
