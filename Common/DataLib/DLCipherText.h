#pragma once
// A locked item's cipher text. data.xml carries it as Base64 text; in memory
// it is held as the AES-256-CBC bytes themselves (a quarter smaller, and
// unlocking skips the decode) whenever encoding those bytes gives back the
// text exactly, so that a save writes the same characters. Any other text
// (line breaks, missing '=', stray characters: whatever the archive's writer
// did) is held as it came, up to and with its NUL. Copies share the bytes,
// which never change.
#include "DLBuffer.h"
#include "DLSharedBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class DLByteStore;

class DLCipherText {
public:
    DLCipherText() = default;
    DLCipherText(const DLCipherText& other) noexcept
        : m_block(other.m_block), m_offset(other.m_offset), m_sizeAndForm(other.m_sizeAndForm) {
        if (m_block)
            m_block->retain();
    }
    DLCipherText(DLCipherText&& other) noexcept
        : m_block(std::exchange(other.m_block, nullptr)), m_offset(std::exchange(other.m_offset, 0)),
          m_sizeAndForm(std::exchange(other.m_sizeAndForm, 0)) {}
    DLCipherText& operator=(const DLCipherText& other) noexcept {
        DLCipherText copy(other);
        swap(copy);
        return *this;
    }
    DLCipherText& operator=(DLCipherText&& other) noexcept {
        DLCipherText moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~DLCipherText() {
        if (m_block)
            m_block->release();
    }

    // The n characters of Base64 text (n >= 0, no NUL among them) as read
    // from data.xml: the bytes when the text is canonical, else the text and
    // a NUL. Kept in store when one is given. May throw bad_alloc.
    static DLCipherText fromBase64(const char* text, size_t n, DLByteStore* store = nullptr);
    // A copy of Base64 text held as it is (read up to its first NUL or its
    // end). May throw bad_alloc.
    static DLCipherText fromText(const DLBuffer& text);
    // A copy of cipher bytes, which the held text is the canonical Base64
    // of. May throw bad_alloc.
    static DLCipherText fromBytes(const DLBuffer& bytes);

    bool isEmpty() const { return m_sizeAndForm == 0; }
    // Whether the cipher bytes are held; else the text.
    bool holdsBytes() const { return (m_sizeAndForm & 1) != 0; }
    // What is held: the cipher bytes, or the text with whatever followed it.
    const unsigned char* getData() const { return m_block ? m_block->bytes() + m_offset : nullptr; }
    int getSize() const { return static_cast<int>(m_sizeAndForm >> 1); }
    // The byte count of the text form: the Base64 text and its NUL for
    // bytes, what is held for a text (0 when empty).
    int textSize() const;
    // The Base64 text as data.xml carries it (up to the NUL).
    std::string base64() const;
    // The text's characters, for a text held as it is (up to the NUL).
    size_t textLength() const;
    // The same cipher text in bytes of its own.
    DLCipherText clone() const;
    void release() { *this = DLCipherText(); }

private:
    // Takes over one reference to block, whose bytes from offset on hold it.
    DLCipherText(DLSharedBytes* block, size_t offset, int size, bool bytes);
    static DLCipherText copyOf(const unsigned char* data, int size, bool bytes);
    void swap(DLCipherText& other) noexcept {
        std::swap(m_block, other.m_block);
        std::swap(m_offset, other.m_offset);
        std::swap(m_sizeAndForm, other.m_sizeAndForm);
    }

    // 16 bytes: one for every locked item.
    DLSharedBytes* m_block = nullptr;
    uint32_t m_offset = 0;
    uint32_t m_sizeAndForm = 0; // size * 2, plus 1 for bytes
};
