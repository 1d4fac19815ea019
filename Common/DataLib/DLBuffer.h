#pragma once
// Fixed-size byte block shared between copies (copy-on-write), with a cursor
// that belongs to each value alone.
#include "DLString.h"

#include <cstdio>
#include <memory>
#include <vector>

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
    void setSize(int n);
    void resize(int n);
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
    std::vector<unsigned char>& own();
    std::shared_ptr<std::vector<unsigned char>> m_bytes;
    int m_position = 0;
};
