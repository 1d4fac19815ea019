#pragma once
// Appendable byte block that the XML writer fills. The capacity figure follows
// the library's step rule; the storage underneath grows geometrically so that
// writing a large document stays linear.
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
    unsigned int adler32Signed() const;
    // Overwrites the bytes with zeros (for buffers that held secrets).
    void wipe();

private:
    struct Storage {
        std::vector<unsigned char> bytes; // bytes in use
        int size = 0;
        int capacity = 0;
    };
    Storage& own();

    int m_initialCapacity;
    int m_growStep;
    std::shared_ptr<Storage> m_storage;
};
