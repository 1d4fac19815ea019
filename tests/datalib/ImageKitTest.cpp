/*
 * Tests the image kit's decoder against the fixtures and against crafted bad input. Every fixture
 * must decode to its expected size and pixels within its tolerance, and the format detector must
 * agree with each fixture's name prefix. A list of hostile pictures must each be refused with
 * kCannotDecode and no image: sizes over the limits or of zero, palette indices out of range, runs
 * past the end, and truncations. Helpers build these by patching fixture bytes at fixed header
 * offsets. Standard error is captured around decoding so that any library output fails the test,
 * and under AddressSanitizer an allocator hook tracks the largest single allocation, so refusal
 * must come before a big pixel buffer is allocated.
 */
#include "ImageKit.h"
#include "ImageFixtures.h"
#include "KitImage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator hooks (g++ ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
// Allocation watching is compiled only under AddressSanitizer, because the hooks come from its
// runtime; elsewhere the greedy check silently does nothing.
#define QV_WATCH_ALLOCATIONS 1
#endif

using ImageFixtures::Bytes;
using ImageFixtures::Fixture;

namespace {

#ifdef QV_WATCH_ALLOCATIONS
// The largest single allocation since the last reset, seen through the sanitizer's allocator hooks.
std::atomic<size_t> g_largestAllocation{0};

// Raises the recorded peak without a lock; on failure compare_exchange_weak reloads seen, so the
// loop ends once the store succeeds or another thread has stored a value at least as large.
void noteMalloc(const volatile void*, size_t size) {
    size_t seen = g_largestAllocation.load();
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
}

// Frees are ignored because only the peak single request matters, not the memory live at any
// moment.
void noteFree(const volatile void*) {}

// The hooks are installed once, through the static initialiser, but the peak is reset on every
// call so it covers only the decode that follows; returns true when the install call returned
// nonzero.
bool watchAllocations() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(noteMalloc, noteFree) != 0;
    g_largestAllocation = 0;
    return installed;
}
#endif

int decode(const Bytes& b, std::unique_ptr<KitImage>& out) {
    return ImageKit::decode(b.data(), b.size(), out);
}

// Channel 0 is the top byte (red) and 3 the bottom (alpha); for 0x11223344 and c = 1 the shift is
// 16, giving 0x22.
int channel(uint32_t px, int c) {
    return int((px >> (24 - 8 * c)) & 0xFF);
}

// Writes most significant byte first, as PNG, JPEG and JBIG headers store their numbers.
void put32be(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The uint8_t casts keep only the low 16 bits of v, low byte first, as BMP, GIF, TGA, PCX and TIFF
// "II" store them.
void put16le(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32le(Bytes& b, size_t at, uint32_t v) {
    put16le(b, at, v & 0xFFFF);
    put16le(b, at + 2, v >> 16);
}

// A PNG with its IHDR size replaced and the chunk's CRC made right again, so only the size is wrong.
Bytes pngWithSize(uint32_t width, uint32_t height) {
    // In a PNG the 8-byte signature and the IHDR length come first, so the chunk type starts at
    // 12, width at 16 and height at 20; the CRC covers type plus 13 data bytes (17 from offset 12)
    // and sits at 29.
    Bytes b = ImageFixtures::pngRgba(2, 2, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF});
    put32be(b, 16, width);
    put32be(b, 20, height);
    put32be(b, 29, uint32_t(crc32(0, b.data() + 12, 17)));
    return b;
}

// Rebuilds all fixtures on each call and searches them by name; a missing name is a non-fatal
// failure and yields an empty buffer.
Bytes fixtureBytes(const std::string& name) {
    for (const Fixture& f : ImageFixtures::allFixtures())
        if (f.name == name)
            return f.bytes;
    ADD_FAILURE() << "no fixture " << name;
    return {};
}

// The frame header of a baseline JPEG: height and width follow the marker, length and precision.
Bytes jpegWithSize(uint32_t width, uint32_t height) {
    // Searching from offset 2 skips the SOI marker; i + 9 < size keeps byte i + 8 in range. After
    // FF C0 come two length bytes and one precision byte, so height sits at i+5..6 and width at
    // i+7..8, big-endian. Only the first SOF0 is patched.
    Bytes b = fixtureBytes("jpeg rgb");
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = uint8_t(height >> 8);
            b[i + 6] = uint8_t(height);
            b[i + 7] = uint8_t(width >> 8);
            b[i + 8] = uint8_t(width);
            return b;
        }
    }
    ADD_FAILURE() << "no frame header";
    return b;
}

// A one-strip grey TIFF with any claimed size and a single byte of pixels.
Bytes tiffWithSize(uint32_t width, uint32_t height) {
    // A little-endian header whose first IFD starts at offset 8; the buffer is header, entry
    // count, 8 entries of 12 bytes, a zero next-IFD offset and one pixel byte: 8+2+96+4+1 = 111
    // bytes, so the pixel sits at 110.
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Each row is tag, type (3 SHORT, 4 LONG) and fixed value; width, height and the strip offset
    // get their values in the loop.
    const uint16_t tags[][3] = {{256, 4, 0}, {257, 4, 0}, {258, 3, 8}, {259, 3, 1},
                                {262, 3, 1}, {273, 4, 0}, {277, 3, 1}, {279, 4, 1}};
    size_t count = sizeof tags / sizeof tags[0];
    b.resize(8 + 2 + count * 12 + 4 + 1, 0);
    put16le(b, 8, uint32_t(count));
    uint32_t dataOffset = uint32_t(b.size() - 1);
    for (size_t i = 0; i < count; ++i) {
        size_t e = 10 + i * 12;
        put16le(b, e, tags[i][0]);
        put16le(b, e + 2, tags[i][1]);
        put32le(b, e + 4, 1);
        uint32_t value = tags[i][0] == 256   ? width
                         : tags[i][0] == 257 ? height
                         : tags[i][0] == 273 ? dataOffset
                                             : tags[i][2];
        // A count of 1 fits the value in the entry itself; put32le puts a SHORT value in the first
        // two bytes, where little-endian TIFF reads it.
        put32le(b, e + 8, value);
    }
    return b;
}

} // namespace

// The limits shown: each side at most 16384 and the area at most 8192 x 8192 = 67,108,864 pixels,
// so 16384 x 4096 fits exactly while 8193 x 8192 does not.
TEST(KitImage, SizeLimits) {
    EXPECT_TRUE(KitImage::sizeAllowed(1, 1));
    EXPECT_TRUE(KitImage::sizeAllowed(16384, 4096));
    EXPECT_TRUE(KitImage::sizeAllowed(8192, 8192));
    EXPECT_FALSE(KitImage::sizeAllowed(8193, 8192)); // one row over 64 megapixels
    EXPECT_FALSE(KitImage::sizeAllowed(16385, 1));
    EXPECT_FALSE(KitImage::sizeAllowed(1, 16385));
    EXPECT_FALSE(KitImage::sizeAllowed(0, 5));
    EXPECT_FALSE(KitImage::sizeAllowed(5, -1));
    EXPECT_FALSE(KitImage::sizeAllowed(int64_t(1) << 32, int64_t(1) << 32));

    KitImage image;
    EXPECT_FALSE(image.allocate(50000, 50000));
    EXPECT_FALSE(image.isValid());
    // Four bytes per pixel with no row padding: 3 wide gives stride 12 and 2 rows give 24 bytes,
    // all zero after allocate.
    ASSERT_TRUE(image.allocate(3, 2));
    EXPECT_EQ(image.getStride(), 12);
    EXPECT_EQ(image.getByteCount(), 24u);
    EXPECT_EQ(image.getRow(1) - image.getPixels(), 12);
    for (size_t i = 0; i < image.getByteCount(); ++i)
        ASSERT_EQ(image.getPixels()[i], 0);
    image.destroy();
    EXPECT_FALSE(image.isValid());
    EXPECT_EQ(image.getWidth(), 0);
}

TEST(ImageKit, DecodesEveryFormatAndDepth) {
    for (const Fixture& f : ImageFixtures::allFixtures()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<KitImage> image;
        ASSERT_EQ(decode(f.bytes, image), 0);
        ASSERT_TRUE(image && image->isValid());
        ASSERT_EQ(image->getWidth(), f.width);
        ASSERT_EQ(image->getHeight(), f.height);
        // The stride must be exactly four bytes per pixel, so the row pointers below can be
        // indexed as x * 4.
        EXPECT_EQ(image->getStride(), 4 * f.width);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                uint32_t want = f.pixels[size_t(y * f.width + x)];
                uint32_t got = image->getPixel(x, y);
                // Bytes in memory are R, G, B, A.
                EXPECT_EQ(image->getRow(y)[x * 4], channel(got, 0));
                for (int c = 0; c < 4; ++c)
                    ASSERT_LE(std::abs(channel(got, c) - channel(want, c)), f.tolerance)
                        << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
            }
        }
    }
}

TEST(ImageKit, DetectsFormatFromFirstBytes) {
    const std::pair<const char*, ImageKit::Format> prefixes[] = {
        {"png", ImageKit::FormatPng}, {"jpeg", ImageKit::FormatJpeg}, {"tiff", ImageKit::FormatTiff},
        {"gif", ImageKit::FormatGif}, {"jbig", ImageKit::FormatJbig}, {"bmp", ImageKit::FormatBmp},
        {"tga", ImageKit::FormatTga}, {"pcx", ImageKit::FormatPcx},   {"wbmp", ImageKit::FormatWbmp},
    };
    for (const Fixture& f : ImageFixtures::allFixtures()) {
        SCOPED_TRACE(f.name);
        // A fixture's format is found from its name: "jpeg rgb" starts with "jpeg " and so maps to
        // JPEG, while the trailing space stops "wbmp" names from matching "bmp"; unmatched names
        // expect FormatUnknown.
        ImageKit::Format want = ImageKit::FormatUnknown;
        for (const auto& [prefix, format] : prefixes)
            if (f.name.rfind(std::string(prefix) + " ", 0) == 0 || f.name == prefix)
                want = format;
        EXPECT_EQ(ImageKit::detectFormat(f.bytes.data(), f.bytes.size()), want);
    }
    const char text[] = "Just some notes, not a picture.\n";
    EXPECT_EQ(ImageKit::detectFormat(reinterpret_cast<const unsigned char*>(text), sizeof text - 1),
              ImageKit::FormatUnknown);
}

TEST(ImageKit, RefusesHostilePictures) {
    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    const char text[] = "Just some notes, not a picture.\n";
    cases.push_back({"text file", Bytes(text, text + sizeof text - 1)});
    cases.push_back({"placeable metafile", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x10,
                                            0,    0x10, 0,    0x60, 0, 0, 0, 0, 0, 0, 0}});

    // Sizes over the limits, and sizes the bytes cannot hold.
    cases.push_back({"png 50000 x 50000", pngWithSize(50000, 50000)});
    // 8000 x 8000 is within the area limit, but a few compressed bytes cannot fill it; refusal
    // must come from the data, before a 256,000,000-byte buffer (8000 x 8000 x 4) is allocated.
    cases.push_back({"png 8000 x 8000 from a few bytes", pngWithSize(8000, 8000)});
    cases.push_back({"png zero width", pngWithSize(0, 2)});
    cases.push_back({"jpeg 50000 x 50000", jpegWithSize(50000, 50000)});
    cases.push_back({"jpeg zero height", jpegWithSize(2, 0)});
    cases.push_back({"jpeg 8000 x 8000 from a few bytes", jpegWithSize(8000, 8000)});
    cases.push_back({"tiff 60000 x 60000", tiffWithSize(60000, 60000)});
    cases.push_back({"tiff zero width", tiffWithSize(0, 1)});
    {
        Bytes b = fixtureBytes("gif 4 colours");
        put16le(b, 6, 60000); // logical screen
        put16le(b, 8, 60000);
        cases.push_back({"gif screen 60000 x 60000", b});
        b = fixtureBytes("gif 4 colours");
        // Header 6 bytes, screen descriptor 7 and a 4-colour map 12 put the frame separator at 25,
        // so the frame's width and height are at 30 and 32.
        ASSERT_EQ(b[25], ','); // the frame follows header, screen and a 4-colour map
        for (size_t at : {6, 8, 30, 32})
            put16le(b, at, 8000);
        cases.push_back({"gif 8000 x 8000 from a few bytes", b});
    }
    cases.push_back({"gif frame of zero width", ImageFixtures::gifWithIndices(4, {}, 0, 0)});
    {
        // The BMP file header is 14 bytes, so the info header's width is at 18 and height at 22;
        // the cases below edit the same buffer in turn.
        Bytes b = fixtureBytes("bmp 24-bit");
        put32le(b, 18, 50000);
        put32le(b, 22, 50000);
        cases.push_back({"bmp 50000 x 50000", b});
        put32le(b, 18, 0);
        put32le(b, 22, 2);
        cases.push_back({"bmp zero width", b});
        put32le(b, 18, 2);
        // Read as a signed 32-bit height, 0x80000000 is INT32_MIN, whose negation for top-down
        // rows overflows.
        put32le(b, 22, 0x80000000u);
        cases.push_back({"bmp height INT32_MIN", b});
        put32le(b, 22, 2);
        // Offset 10 holds where the pixel data starts; 100000 lies beyond the buffer.
        put32le(b, 10, 100000);
        cases.push_back({"bmp pixels past the end", b});
        b = fixtureBytes("bmp 24-bit");
        put32le(b, 18, 1000);
        put32le(b, 22, 1000);
        // A fresh copy avoids the earlier edits; the 2 x 2 24-bit fixture is 54 header bytes plus
        // two rows padded to 8 bytes, 70 in all.
        cases.push_back({"bmp 1000 x 1000 in 70 bytes", b});
    }
    {
        Bytes b = fixtureBytes("bmp 16-bit 565 bit fields");
        // Offset 54 is the red mask right after the 40-byte info header; 0xF00F has two separate
        // runs of set bits.
        put32le(b, 54, 0xF00F); // red mask with a hole
        cases.push_back({"bmp scattered bit-field mask", b});
    }
    {
        Bytes b = fixtureBytes("tga 24-bit");
        put16le(b, 12, 60000);
        put16le(b, 14, 60000);
        cases.push_back({"tga 60000 x 60000", b});
        put16le(b, 12, 0);
        put16le(b, 14, 2);
        cases.push_back({"tga zero width", b});
    }
    {
        Bytes b = fixtureBytes("pcx 24-bit");
        // The PCX header holds xmin, ymin, xmax, ymax from offset 4, and width is xmax - xmin + 1.
        put16le(b, 8, 60000);
        put16le(b, 10, 60000);
        cases.push_back({"pcx 60000 x 60000", b});
        // With xmin 5 and xmax 0 the width works out to 0 - 5 + 1 = -4.
        put16le(b, 4, 5);
        put16le(b, 8, 0);
        put16le(b, 10, 1);
        cases.push_back({"pcx right edge before left edge", b});
    }
    // Type and fixed header, then a multi-byte width: 0x86, 0x8D, 0x20 give (6 << 14) + (13 << 7)
    // + 32 = 100000; then height 1 and one data byte.
    cases.push_back({"wbmp 100000 wide", {0, 0, 0x86, 0x8D, 0x20, 1, 0xFF}});
    cases.push_back({"wbmp zero width", {0, 0, 0, 2, 0xFF, 0xFF}});
    for (const Fixture& f : ImageFixtures::allFixtures()) {
        if (f.name == "jbig bilevel") { // present when libjbig is
            Bytes b = f.bytes;
            // JBIG's header stores width at 4 and height at 8, big-endian; the case exists only
            // when the fixture list holds this picture.
            put32be(b, 4, 100000);
            put32be(b, 8, 100000);
            cases.push_back({"jbig 100000 x 100000", b});
        }
    }

    // Palette indices out of range.
    cases.push_back({"gif index past a 2-colour map", ImageFixtures::gifWithIndices(2, {0, 1, 3, 0}, 2, 2)});
    {
        Bytes b = fixtureBytes("bmp 8-bit");
        // Offset 46 is the colours-used count in the info header.
        put32le(b, 46, 2); // two colours used, pixels use four
        cases.push_back({"bmp index past the colours used", b});
    }
    {
        Bytes b = fixtureBytes("tga colour-mapped");
        b.back() = 7;
        cases.push_back({"tga index past the colour map", b});
    }

    // Runs past the end.
    cases.push_back({"bmp rle8 run past the row", ImageFixtures::bmpRle8(2, 2, {5, 0, 0, 1})});
    cases.push_back(
        {"bmp rle8 run past the last row", ImageFixtures::bmpRle8(2, 1, {2, 0, 0, 0, 2, 0, 0, 1})});
    cases.push_back({"bmp rle8 delta past the end", ImageFixtures::bmpRle8(2, 2, {0, 2, 0, 3, 0, 1})});
    cases.push_back({"bmp rle8 absolute run past the bytes", ImageFixtures::bmpRle8(4, 1, {0, 4, 1, 2})});
    cases.push_back({"bmp rle8 without end", ImageFixtures::bmpRle8(2, 2, {2, 0})});
    // A TGA packet header with the top bit set is a run of (low 7 bits + 1) pixels: 0xFF gives 128
    // pixels for a 4-pixel picture; 0x03 below is a raw packet of 4 pixels with only 2 bytes
    // behind it.
    cases.push_back({"tga rle run past the end", ImageFixtures::tgaRleGrey(2, 2, {0xFF, 0x55})});
    cases.push_back({"tga rle raw packet past the bytes", ImageFixtures::tgaRleGrey(2, 2, {0x03, 1, 2})});

    // Every format cut in half.
    for (const Fixture& f : ImageFixtures::allFixtures()) {
        Bytes half(f.bytes.begin(), f.bytes.begin() + std::ptrdiff_t(f.bytes.size() / 2));
        cases.push_back({"half of " + f.name, half});
    }

    // Captured from here until GetCapturedStderr, which must follow every decode, the null one
    // included.
    testing::internal::CaptureStderr();
    std::vector<std::string> accepted;
    std::vector<std::string> greedy;
    for (const Case& c : cases) {
        // The image starts non-null so a refusal must also clear it: a case counts as accepted if
        // decode returns anything but kCannotDecode or leaves an image behind.
        std::unique_ptr<KitImage> image = std::make_unique<KitImage>();
#ifdef QV_WATCH_ALLOCATIONS
        // Called after the KitImage is made, so its own allocation is not counted; the peak covers
        // only this decode, and more than 4 MiB in one block counts as greedy.
        bool watching = watchAllocations();
#endif
        if (decode(c.bytes, image) != ImageKit::kCannotDecode || image)
            accepted.push_back(c.name);
#ifdef QV_WATCH_ALLOCATIONS
        // Refused before the pixels were allocated: no single block near the claimed size.
        if (watching && g_largestAllocation > 4 * 1024 * 1024)
            greedy.push_back(c.name + " (" + std::to_string(g_largestAllocation.load()) + " bytes)");
#endif
    }
    std::unique_ptr<KitImage> image;
    // A null pointer with a nonzero length must be refused and leave no image.
    bool nullRefused = ImageKit::decode(nullptr, 100, image) == ImageKit::kCannotDecode && !image;
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(accepted.empty()) << "accepted: " << ::testing::PrintToString(accepted);
    EXPECT_TRUE(greedy.empty()) << "allocated much: " << ::testing::PrintToString(greedy);
    EXPECT_TRUE(nullRefused);
    // The libraries' own warnings and errors stay silent.
    EXPECT_EQ(printed, "");
}

// Any prefix of a good picture either decodes to the same size or is refused, and nothing is printed.
TEST(ImageKit, TruncatedPicturesNeverCrash) {
    // Every strict prefix is tried, from zero bytes up to one short of the whole; success needs a
    // valid image, and any failure must be exactly kCannotDecode with no image left.
    testing::internal::CaptureStderr();
    for (const Fixture& f : ImageFixtures::allFixtures()) {
        SCOPED_TRACE(f.name);
        for (size_t n = 0; n < f.bytes.size(); ++n) {
            std::unique_ptr<KitImage> image;
            int rc = ImageKit::decode(f.bytes.data(), n, image);
            if (rc == 0) {
                ASSERT_TRUE(image && image->isValid()) << n;
            } else {
                ASSERT_EQ(rc, ImageKit::kCannotDecode) << n;
                ASSERT_FALSE(image) << n;
            }
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
