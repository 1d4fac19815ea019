#include "ImageKit.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Whether the process has the library already; RTLD_NOLOAD never loads it.
bool isLoaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// A sample picture of each format: the picture fuzz target's seeds.
std::vector<unsigned char> readSample(const std::string& name) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/fuzz/corpus/fuzz_image/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Codec {
    const char* sample;
    const char* soname;
};

// libtiff needs libjpeg and libjbig itself, so TIFF comes after them.
const Codec kCodecs[] = {
    {"png_rgb8", QV_PNG_SONAME},       {"jpeg_rgb", QV_JPEG_SONAME}, {"gif_4_colours", QV_GIF_SONAME},
#ifdef QV_JBIG_SONAME
    {"jbig_bilevel", QV_JBIG_SONAME},
#endif
    {"tiff_rgb8_lzw", QV_TIFF_SONAME},
};

int decode(const std::vector<unsigned char>& bytes) {
    std::unique_ptr<KitImage> image;
    return ImageKit::decode(bytes.data(), bytes.size(), image);
}

} // namespace

// One test, since it follows the process from its start: no codec library is there until a picture of its
// format is decoded. Finding a picture's format, and decoding the formats read without a library, load none.
TEST(ImageLibraryLoading, ACodecLibraryComesWithTheFirstPictureOfItsFormat) {
    for (const Codec& c : kCodecs)
        EXPECT_FALSE(isLoaded(c.soname)) << c.soname << " is loaded at start";

    ASSERT_EQ(decode(readSample("bmp_24-bit")), ImageKit::kOk);
    for (const Codec& c : kCodecs) {
        std::vector<unsigned char> bytes = readSample(c.sample);
        ASSERT_FALSE(bytes.empty()) << c.sample;
        EXPECT_NE(ImageKit::detectFormat(bytes.data(), bytes.size()), ImageKit::FormatUnknown) << c.sample;
    }
    for (const Codec& c : kCodecs)
        EXPECT_FALSE(isLoaded(c.soname)) << c.soname << " is loaded before any picture needs it";

    for (const Codec& c : kCodecs) {
        EXPECT_FALSE(isLoaded(c.soname)) << c.soname << " is loaded before its first picture";
        EXPECT_EQ(decode(readSample(c.sample)), ImageKit::kOk) << c.sample;
        EXPECT_TRUE(isLoaded(c.soname)) << c.soname << " is not loaded after its first picture";
        // Loaded once: the next picture uses it again.
        EXPECT_EQ(decode(readSample(c.sample)), ImageKit::kOk) << c.sample;
    }
}
