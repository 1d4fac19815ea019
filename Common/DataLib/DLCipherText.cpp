#include "DLCipherText.h"

#include "DLBase64.h"
#include "DLByteStore.h"

#include <cstring>

DLCipherText DLCipherText::copyOf(const unsigned char* data, int size, bool bytes) {
    if (size <= 0)
        return {};
    auto own = std::make_shared_for_overwrite<unsigned char[]>(static_cast<size_t>(size));
    std::memcpy(own.get(), data, static_cast<size_t>(size));
    const unsigned char* at = own.get();
    return DLCipherText(std::move(own), at, size, bytes);
}

DLCipherText DLCipherText::fromBase64(const char* text, size_t n, DLByteStore* store) {
    if (n >= size_t(INT32_MAX))
        throw std::bad_alloc(); // a DLBuffer could not hold it either
    const int length = static_cast<int>(n);
    // Decoded straight into the store; a text that is not canonical is
    // copied over it.
    const size_t room = 3 * (n / 4);
    if (room > 0) {
        std::shared_ptr<unsigned char[]> own;
        unsigned char* at =
            store ? store->room(room) : (own = std::make_shared_for_overwrite<unsigned char[]>(room)).get();
        const int decoded = DLBase64::decodeCanonical(text, length, at);
        if (decoded > 0) {
            if (store)
                return DLCipherText(store->keep(static_cast<size_t>(decoded)), at, decoded, true);
            return DLCipherText(std::move(own), at, decoded, true);
        }
    }
    // With its NUL, as the text has always been held.
    const size_t held = n + 1;
    if (!store) {
        auto own = std::make_shared_for_overwrite<unsigned char[]>(held);
        std::memcpy(own.get(), text, n);
        own[n] = 0;
        const unsigned char* at = own.get();
        return DLCipherText(std::move(own), at, length + 1, false);
    }
    unsigned char* at = store->room(held);
    std::memcpy(at, text, n);
    at[n] = 0;
    return DLCipherText(store->keep(held), at, length + 1, false);
}

DLCipherText DLCipherText::fromText(const DLBuffer& text) {
    return DLCipherText(text.keeper(), text.getData(), text.getSize(), false);
}

DLCipherText DLCipherText::fromBytes(const DLBuffer& bytes) {
    return DLCipherText(bytes.keeper(), bytes.getData(), bytes.getSize(), true);
}

size_t DLCipherText::textLength() const {
    if (m_bytes || !m_data)
        return 0;
    const void* nul = std::memchr(m_data, 0, static_cast<size_t>(m_size));
    return nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - m_data)
               : static_cast<size_t>(m_size);
}

int DLCipherText::textSize() const {
    return m_bytes ? DLBase64::encodedSize(m_size) : m_size;
}

std::string DLCipherText::base64() const {
    if (!m_bytes)
        return std::string(reinterpret_cast<const char*>(m_data), textLength());
    std::string text(static_cast<size_t>(DLBase64::encodedSize(m_size)), '\0');
    DLBase64::encode(m_data, m_size, text.data());
    text.pop_back(); // the NUL
    return text;
}

DLCipherText DLCipherText::clone() const {
    return copyOf(m_data, m_size, m_bytes);
}
