#pragma once
// A locked item's cipher text. data.xml carries it as Base64 text; in memory
// it is held as the AES-256-CBC bytes themselves (a quarter smaller, and
// unlocking skips the decode) whenever encoding those bytes gives back the
// text exactly, so that a save writes the same characters. Any other text
// (line breaks, missing '=', stray characters: whatever the archive's writer
// did) is held as it came, up to and with its NUL. Copies share the bytes,
// which never change.
//
// An unlocked item's kept cipher text may also be held in the archive file it
// was read from instead of in memory: then only its size, the place of its
// item among that file's items and its last eight bytes are held, and
// whoever needs the bytes fetches them from the file (DLSourceTexts) and
// checks them against these.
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
        : m_held(other.m_held), m_offset(other.m_offset), m_sizeAndForm(other.m_sizeAndForm) {
        if (DLSharedBytes* block = this->block())
            block->retain();
    }
    DLCipherText(DLCipherText&& other) noexcept
        : m_held(std::exchange(other.m_held, Held{})), m_offset(std::exchange(other.m_offset, 0)),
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
        if (DLSharedBytes* block = this->block())
            block->release();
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

    // Cipher bytes (at least kCheckBytes of them) held in the archive file
    // instead, as the cipher text of the file's item number `place` (from 0).
    static DLCipherText inSource(const unsigned char* bytes, int size, uint32_t place);
    static constexpr int kCheckBytes = 8;

    bool isEmpty() const { return m_sizeAndForm == 0; }
    // Whether the cipher bytes are held (or stand in the file); else the text.
    bool holdsBytes() const { return (m_sizeAndForm & kBytes) != 0; }
    // Whether the bytes stand in the archive file, not in memory.
    bool isInSource() const { return (m_sizeAndForm & kInSource) != 0; }
    // The item's place among the file's items, for bytes in the file.
    uint32_t sourcePlace() const { return isInSource() ? m_offset : 0; }
    // The same bytes in the file at another place (for bytes in the file).
    DLCipherText atPlace(uint32_t place) const {
        DLCipherText moved;
        if (isInSource()) {
            moved = *this;
            moved.m_offset = place;
        }
        return moved;
    }
    // Whether bytes fetched from the file are these: the same size and
    // the same last bytes.
    bool sourceMatches(const unsigned char* bytes, int size) const;
    // What is held: the cipher bytes, or the text with whatever followed it;
    // null for bytes in the file.
    const unsigned char* getData() const {
        const DLSharedBytes* held = block();
        return held ? held->bytes() + m_offset : nullptr;
    }
    int getSize() const { return static_cast<int>(m_sizeAndForm >> 2); }
    // The byte count of the text form: the Base64 text and its NUL for
    // bytes, what is held for a text (0 when empty).
    int textSize() const;
    // The Base64 text as data.xml carries it (up to the NUL).
    std::string base64() const;
    // The text's characters, for a text held as it is (up to the NUL).
    size_t textLength() const;
    // The same cipher text in bytes of its own (none for bytes in the file).
    DLCipherText clone() const;
    void release() { *this = DLCipherText(); }

private:
    // Takes over one reference to block, whose bytes from offset on hold it.
    DLCipherText(DLSharedBytes* block, size_t offset, int size, bool bytes);
    static DLCipherText copyOf(const unsigned char* data, int size, bool bytes);
    void swap(DLCipherText& other) noexcept {
        std::swap(m_held, other.m_held);
        std::swap(m_offset, other.m_offset);
        std::swap(m_sizeAndForm, other.m_sizeAndForm);
    }
    DLSharedBytes* block() const { return isInSource() ? nullptr : m_held.block; }

    static constexpr int kMaxSize = 1 << 30;
    static constexpr uint32_t kBytes = 1;
    static constexpr uint32_t kInSource = 2;
    // 16 bytes: one for every locked item.
    union Held {
        DLSharedBytes* block;            // in memory
        unsigned char last[kCheckBytes]; // in the file: its last bytes
    } m_held{nullptr};
    uint32_t m_offset = 0;      // in the block; the item's place in the file
    uint32_t m_sizeAndForm = 0; // size * 4, plus kBytes, plus kInSource
};
