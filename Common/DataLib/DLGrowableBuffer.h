#pragma once
// Appendable byte block that the XML writer fills. The capacity figure follows
// the library's step rule; the storage underneath grows geometrically so that
// writing a large document stays linear.
#include "PlatformLargeBlock.h"

#include <memory>
#include <vector>

class DLGrowableBuffer {
public:
    DLGrowableBuffer() : m_initialCapacity(0), m_growStep(10003) {}
    DLGrowableBuffer(int capacity, int step);
    DLGrowableBuffer(const DLGrowableBuffer&) = default;
    DLGrowableBuffer& operator=(const DLGrowableBuffer&) = default;
    virtual ~DLGrowableBuffer() = default;

    int getSize() const { return m_storage ? m_storage->size : 0; }
    int getCapacity() const { return m_storage ? m_storage->capacity : 0; }
    int getInitialCapacity() const { return m_initialCapacity; }
    int getGrowStep() const { return m_growStep; }
    const unsigned char* getData(int offset = 0) const {
        return m_storage ? m_storage->bytes.data() + offset : nullptr;
    }
    int append(const void* bytes, int n);
    void resize(int n);
    // Room underneath for n bytes in all, so that filling up to there moves
    // nothing; the capacity figure is not changed.
    void reserveRoom(size_t n);
    unsigned int adler32Signed() const;
    // Overwrites the bytes with zeros (for buffers that held secrets).
    void wipe();
    // A secret buffer zeroes every block it gives back: the old storage when it
    // grows, the bytes cut off by resize, and its storage when the last copy goes.
    void setSecret();
    bool isSecret() const { return m_storage && m_storage->secret; }

private:
    struct Storage {
        Storage() = default;
        Storage(const Storage& other);
        ~Storage();
        // Bytes in use; a large store is mapped apart.
        using Bytes = std::vector<unsigned char, PlatformLargeBlockAllocator<unsigned char>>;
        Bytes bytes;
        int size = 0;
        int capacity = 0;
        bool secret = false;
        void reserve(size_t n);
    };
    Storage& own();

    int m_initialCapacity;
    int m_growStep;
    std::shared_ptr<Storage> m_storage;
};
