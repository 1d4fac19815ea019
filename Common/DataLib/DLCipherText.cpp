#include "DLCipherText.h"

#include "DLBase64.h"
#include "DLByteStore.h"

#include <cstring>
#include <new>

DLCipherText::DLCipherText(DLSharedBytes* block, size_t offset, int size, bool bytes) {
    if (size <= 0 || !block) {
        if (block)
            block->release();
        return;
    }
    if (size >= kMaxSize) {
        block->release();
        throw std::bad_alloc(); // the size and its form share 32 bits
    }
    m_held.block = block;
    m_offset = static_cast<uint32_t>(offset);
    m_sizeAndForm = (static_cast<uint32_t>(size) << 2) | (bytes ? kBytes : 0u);
}

DLCipherText DLCipherText::inSource(const unsigned char* bytes, int size, uint32_t place) {
    DLCipherText text;
    if (size < kCheckBytes || size >= kMaxSize)
        return text;
    std::memcpy(text.m_held.last, bytes + size - kCheckBytes, kCheckBytes);
    text.m_offset = place;
    text.m_sizeAndForm = (static_cast<uint32_t>(size) << 2) | kBytes | kInSource;
    return text;
}

bool DLCipherText::sourceMatches(const unsigned char* bytes, int size) const {
    return isInSource() && size == getSize() &&
           std::memcmp(bytes + size - kCheckBytes, m_held.last, kCheckBytes) == 0;
}

DLCipherText DLCipherText::copyOf(const unsigned char* data, int size, bool bytes) {
    if (size <= 0)
        return {};
    DLSharedBytes* own = DLSharedBytes::make(static_cast<size_t>(size));
    std::memcpy(own->bytes(), data, static_cast<size_t>(size));
    return DLCipherText(own, 0, size, bytes);
}

DLCipherText DLCipherText::fromBase64(const char* text, size_t n, DLByteStore* store) {
    if (n >= size_t(INT32_MAX))
        throw std::bad_alloc(); // a DLBuffer could not hold it either
    const int length = static_cast<int>(n);
    // Room for `size` bytes: at the store's end, or in a block of its own.
    DLSharedBytes* own = nullptr;
    const auto room = [&](size_t size) {
        if (store)
            return store->room(size);
        if (own)
            own->release();
        own = nullptr; // make may throw
        own = DLSharedBytes::make(size);
        return own->bytes();
    };
    // The first `size` bytes of the room at `at`, held in the given form.
    const auto held = [&](unsigned char* at, int size, bool bytes) {
        if (!store)
            return DLCipherText(own, 0, size, bytes);
        const size_t offset = store->offsetOf(at);
        return DLCipherText(store->keep(static_cast<size_t>(size)), offset, size, bytes);
    };
    // Decoded straight into the room; a text that is not canonical is copied
    // over it, with its NUL, as the text has always been held.
    if (n >= 4) {
        unsigned char* at = room(3 * (n / 4));
        const int decoded = DLBase64::decodeCanonical(text, length, at);
        if (decoded > 0)
            return held(at, decoded, true);
    }
    unsigned char* at = room(n + 1);
    std::memcpy(at, text, n);
    at[n] = 0;
    return held(at, length + 1, false);
}

DLCipherText DLCipherText::fromText(const DLBuffer& text) {
    return copyOf(text.getData(), text.getSize(), false);
}

DLCipherText DLCipherText::fromBytes(const DLBuffer& bytes) {
    return copyOf(bytes.getData(), bytes.getSize(), true);
}

size_t DLCipherText::textLength() const {
    const unsigned char* data = getData();
    if (holdsBytes() || !data)
        return 0;
    const size_t size = static_cast<size_t>(getSize());
    const void* nul = std::memchr(data, 0, size);
    return nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - data) : size;
}

int DLCipherText::textSize() const {
    return holdsBytes() ? DLBase64::encodedSize(getSize()) : getSize();
}

std::string DLCipherText::base64() const {
    if (!holdsBytes())
        return std::string(reinterpret_cast<const char*>(getData()), textLength());
    std::string text(static_cast<size_t>(DLBase64::encodedSize(getSize())), '\0');
    DLBase64::encode(getData(), getSize(), text.data());
    text.pop_back(); // the NUL
    return text;
}

DLCipherText DLCipherText::clone() const {
    if (isInSource())
        return {};
    return copyOf(getData(), getSize(), holdsBytes());
}
