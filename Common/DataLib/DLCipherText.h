#pragma once
// A locked item's cipher text. data.xml carries it as Base64 text; in memory
// it is held as the AES-256-CBC bytes themselves (a quarter smaller, and
// unlocking skips the decode) whenever encoding those bytes gives back the
// text exactly, so that a save writes the same characters. Any other text
// (line breaks, missing '=', stray characters: whatever the archive's writer
// did) is held as it came, up to and with its NUL. Copies share the bytes,
// which never change.
#include "DLBuffer.h"

#include <cstddef>
#include <memory>
#include <string>

class DLByteStore;

class DLCipherText {
public:
    DLCipherText() = default;

    // The n characters of Base64 text (n >= 0, no NUL among them) as read
    // from data.xml: the bytes when the text is canonical, else the text and
    // a NUL. Kept in store when one is given. May throw bad_alloc.
    static DLCipherText fromBase64(const char* text, size_t n, DLByteStore* store = nullptr);
    // Base64 text held as it is (read up to its first NUL or its end).
    static DLCipherText fromText(const DLBuffer& text);
    // Cipher bytes, which the held text is the canonical Base64 of.
    static DLCipherText fromBytes(const DLBuffer& bytes);

    bool isEmpty() const { return m_size == 0; }
    // Whether the cipher bytes are held; else the text.
    bool holdsBytes() const { return m_bytes; }
    // What is held: the cipher bytes, or the text with whatever followed it.
    const unsigned char* getData() const { return m_data; }
    int getSize() const { return m_size; }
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
    DLCipherText(std::shared_ptr<const void> keep, const unsigned char* data, int size, bool bytes)
        : m_keep(std::move(keep)), m_data(size > 0 ? data : nullptr), m_size(size > 0 ? size : 0),
          m_bytes(size > 0 && bytes) {}
    static DLCipherText copyOf(const unsigned char* data, int size, bool bytes);

    std::shared_ptr<const void> m_keep; // keeps m_data alive
    const unsigned char* m_data = nullptr;
    int m_size = 0;
    bool m_bytes = false;
};
