#pragma once

#include <cstddef>
#include <cstdint>

// Bounds-checked view of a picture held in memory. Every read outside the bytes gives 0, so decoders check
// `has` before trusting what they read.
class ImageBytes {
public:
    ImageBytes(const unsigned char* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

    const unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }
    // True when n bytes from offset lie inside the bytes.
    bool has(size_t offset, size_t n) const { return offset <= m_size && n <= m_size - offset; }
    size_t remaining(size_t offset) const { return offset < m_size ? m_size - offset : 0; }

    uint8_t u8(size_t offset) const { return offset < m_size ? m_data[offset] : 0; }
    uint16_t le16(size_t offset) const { return uint16_t(u8(offset) | (u8(offset + 1) << 8)); }
    uint32_t le32(size_t offset) const { return uint32_t(le16(offset)) | (uint32_t(le16(offset + 2)) << 16); }
    uint16_t be16(size_t offset) const { return uint16_t((u8(offset) << 8) | u8(offset + 1)); }
    uint32_t be32(size_t offset) const { return (uint32_t(be16(offset)) << 16) | uint32_t(be16(offset + 2)); }

private:
    const unsigned char* m_data;
    size_t m_size;
};
