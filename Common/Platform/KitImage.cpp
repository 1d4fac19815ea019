/*
 * Checks picture sizes against fixed limits and owns one zero-filled RGBA buffer with its width
 * and height. allocate releases the old pixels before anything else, so a refused or failed
 * allocate leaves the picture empty; getPixel, swap and destroy all work on that same buffer and
 * size pair.
 */
#include "KitImage.h"

#include <new>
#include <utility>

bool KitImage::sizeAllowed(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    // Both sides are already at most 16384 here, so the product cannot overflow 64 bits; 16384 x
    // 4096 is exactly kMaxPixels, while 16384 x 4097 is refused.
    return width * height <= kMaxPixels;
}

bool KitImage::allocate(int64_t width, int64_t height) {
    destroy();
    if (!sizeAllowed(width, height))
        return false;
    size_t bytes = size_t(width) * size_t(height) * 4;
    m_pixels.reset(new (std::nothrow) unsigned char[bytes]());
    if (!m_pixels)
        return false;
    m_width = int(width);
    m_height = int(height);
    return true;
}

uint32_t KitImage::getPixel(int x, int y) const {
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const unsigned char* p = getRow(y) + size_t(x) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void KitImage::swap(KitImage& other) noexcept {
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    m_pixels.swap(other.m_pixels);
}

void KitImage::destroy() {
    m_pixels.reset();
    m_width = 0;
    m_height = 0;
}
