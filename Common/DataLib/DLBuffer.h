#pragma once
// Fixed-size byte block shared between copies (copy-on-write), with a cursor
// that belongs to each value alone.
#include "DLString.h"
#include "PlatformLargeBlock.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

// The storage of DLBuffer: large blocks get large pages (PlatformLargeBlock),
// and bytes a buffer gets without a promise of zeros are left as they come,
// so a buffer that is filled at once is written only once.
template <class T> struct DLByteAllocator : PlatformLargeBlockAllocator<T> {
    DLByteAllocator() = default;
    template <class U> DLByteAllocator(const DLByteAllocator<U>&) noexcept {}
    // Default-initialised: no zeros for plain bytes.
    template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

class DLBuffer {
public:
    DLBuffer() = default;
    DLBuffer(int n, const void* bytes);
    // The first getLength() bytes of the text's UTF-16LE form (the password
    // check record is built this way and stored archives rely on it).
    explicit DLBuffer(const DLString& text);
    DLBuffer(const DLBuffer& other) : m_bytes(other.m_bytes) {}
    DLBuffer(DLBuffer&& other) noexcept : m_bytes(std::move(other.m_bytes)), m_position(other.m_position) {
        other.m_position = 0;
    }
    DLBuffer& operator=(const DLBuffer& other) {
        m_bytes = other.m_bytes;
        return *this;
    }
    DLBuffer& operator=(DLBuffer&& other) noexcept {
        m_bytes = std::move(other.m_bytes);
        return *this;
    }

    int getSize() const { return m_bytes ? static_cast<int>(m_bytes->size()) : 0; }
    bool isEmpty() const { return !m_bytes; }
    const unsigned char* getData(int offset = 0) const {
        return m_bytes ? m_bytes->data() + offset : nullptr;
    }
    // Writable pointer: gives this value storage of its own first.
    unsigned char* getData(int offset = 0) { return m_bytes ? own().data() + offset : nullptr; }

    int read(void* dst, int n, int offset) const;
    int write(const void* src, int n, int offset);
    // n zero bytes (none for n <= 0).
    void setSize(int n);
    // Keeps the first bytes; bytes added are zeros.
    void resize(int n);
    // The same for a caller that writes every byte it uses before reading
    // it: the bytes given are left as they come.
    void setSizeForOverwrite(int n);
    void resizeForOverwrite(int n);
    void appendBytes(const void* src, int n);
    DLBuffer clone() const;
    int getPosition() const { return m_position; }
    void setPosition(int position) { m_position = position < 0 ? 0 : position; }
    DLString toString() const;
    DLString toUtf8String() const;
    // 0, or -1 when the file cannot be written completely: then an existing
    // file keeps its content and nothing new is left. Only regular files are
    // written (a device or pipe of that name: -1, untouched).
    int saveToFile(const DLString& path) const;
    // Appends n bytes (n > 0) or the rest of the stream (n <= 0): 0, 40 or 47.
    int appendFromFile(FILE* stream, int n);
    unsigned int adler32Signed() const;
    void release() {
        m_bytes.reset();
        m_position = 0;
    }
    // Overwrites the bytes with zeros (for buffers that held secrets).
    void wipe();

private:
    using Bytes = std::vector<unsigned char, DLByteAllocator<unsigned char>>;
    Bytes& own();
    void resizeTo(int n, bool zeros);
    std::shared_ptr<Bytes> m_bytes;
    int m_position = 0;
};
