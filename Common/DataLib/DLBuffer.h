#pragma once
// Fixed-size byte block shared between copies (copy-on-write), with a cursor
// that belongs to each value alone.
#include "DLString.h"
#include "PlatformLargeBlock.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

// The storage of DLBuffer: large blocks are mapped apart (PlatformLargeBlock),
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
    // A view of n bytes (n > 0) that keep keeps alive, for stores shared by
    // many small buffers (DLByteStore): read where they lie; the first write
    // gives the value storage of its own.
    DLBuffer(const std::shared_ptr<const void>& keep, const unsigned char* bytes, int n)
        : m_bytes(keep, static_cast<Bytes*>(nullptr)), m_view(n > 0 ? bytes : nullptr),
          m_viewSize(n > 0 ? n : 0) {}
    DLBuffer(const DLBuffer& other)
        : m_bytes(other.m_bytes), m_view(other.m_view), m_viewSize(other.m_viewSize) {}
    DLBuffer(DLBuffer&& other) noexcept
        : m_bytes(std::move(other.m_bytes)), m_view(other.m_view), m_viewSize(other.m_viewSize),
          m_position(other.m_position) {
        other.m_view = nullptr;
        other.m_viewSize = 0;
        other.m_position = 0;
    }
    DLBuffer& operator=(const DLBuffer& other) {
        m_bytes = other.m_bytes;
        m_view = other.m_view;
        m_viewSize = other.m_viewSize;
        return *this;
    }
    DLBuffer& operator=(DLBuffer&& other) noexcept {
        m_bytes = std::move(other.m_bytes);
        m_view = other.m_view;
        m_viewSize = other.m_viewSize;
        other.m_view = nullptr;
        other.m_viewSize = 0;
        return *this;
    }

    int getSize() const { return m_view ? m_viewSize : m_bytes ? static_cast<int>(m_bytes->size()) : 0; }
    bool isEmpty() const { return !m_view && !m_bytes; }
    const unsigned char* getData(int offset = 0) const {
        return m_view ? m_view + offset : m_bytes ? m_bytes->data() + offset : nullptr;
    }
    // Writable pointer: gives this value storage of its own first.
    unsigned char* getData(int offset = 0) { return isEmpty() ? nullptr : own().data() + offset; }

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
        m_view = nullptr;
        m_viewSize = 0;
        m_position = 0;
    }
    // Overwrites the bytes with zeros (for buffers that held secrets).
    void wipe();

private:
    using Bytes = std::vector<unsigned char, DLByteAllocator<unsigned char>>;
    Bytes& own();
    void resizeTo(int n, bool zeros);
    // Storage of its own, or (holding no Bytes) the keeper of a view.
    std::shared_ptr<Bytes> m_bytes;
    const unsigned char* m_view = nullptr;
    int m_viewSize = 0;
    int m_position = 0;
};
