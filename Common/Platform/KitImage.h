#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A decoded picture: width x height pixels, RGBA8888 (one byte each of red, green, blue, alpha, alpha not
// premultiplied), rows top to bottom, contiguous, stride 4 * width. The layout is what QImage calls
// Format_RGBA8888, so the application can wrap the pixels without copying rows.
class KitImage {
public:
    // Limits checked before any allocation: a few bytes of header must not cost gigabytes.
    static constexpr int64_t kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = int64_t(64) * 1024 * 1024;

    KitImage() = default;
    virtual ~KitImage() = default;
    KitImage(const KitImage&) = delete;
    KitImage& operator=(const KitImage&) = delete;

    // True when width and height are both in 1..kMaxSide and their product is at most kMaxPixels.
    static bool sizeAllowed(int64_t width, int64_t height);

    // Makes a zero-filled (transparent black) picture; false, leaving the picture empty, when the size is
    // not allowed or memory is short.
    bool allocate(int64_t width, int64_t height);

    bool isValid() const { return m_pixels != nullptr; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getStride() const { return 4 * m_width; }
    size_t getByteCount() const { return size_t(m_width) * size_t(m_height) * 4; }
    const unsigned char* getPixels() const { return m_pixels.get(); }
    unsigned char* getPixels() { return m_pixels.get(); }
    unsigned char* getRow(int y) { return m_pixels.get() + size_t(y) * size_t(getStride()); }
    const unsigned char* getRow(int y) const { return m_pixels.get() + size_t(y) * size_t(getStride()); }
    // The pixel packed as 0xRRGGBBAA, for tests and tools.
    uint32_t getPixel(int x, int y) const;

    void swap(KitImage& other) noexcept;

    // Releases the pixels; the picture becomes invalid.
    void destroy();

private:
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<unsigned char[]> m_pixels;
};
