#include "PngDecoder.h"

#include "PlatformSharedLibrary.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

// The libpng functions this decoder calls. libpng is opened on the first PNG picture to decode, not at start.
#define QV_PNG_FUNCTIONS(F)                                                                                  \
    F(png_create_read_struct)                                                                                \
    F(png_create_info_struct)                                                                                \
    F(png_destroy_read_struct)                                                                               \
    F(png_set_longjmp_fn)                                                                                    \
    F(png_longjmp)                                                                                           \
    F(png_error)                                                                                             \
    F(png_get_io_ptr)                                                                                        \
    F(png_set_read_fn)                                                                                       \
    F(png_set_user_limits)                                                                                   \
    F(png_read_info)                                                                                         \
    F(png_get_image_width)                                                                                   \
    F(png_get_image_height)                                                                                  \
    F(png_get_color_type)                                                                                    \
    F(png_set_expand)                                                                                        \
    F(png_set_scale_16)                                                                                      \
    F(png_set_gray_to_rgb)                                                                                   \
    F(png_set_add_alpha)                                                                                     \
    F(png_set_interlace_handling)                                                                            \
    F(png_read_update_info)                                                                                  \
    F(png_get_rowbytes)                                                                                      \
    F(png_read_row)                                                                                          \
    F(png_read_end)

QV_LIBRARY_TABLE(PngLibrary, QV_PNG_FUNCTIONS);

// Null when libpng cannot be loaded: no PNG picture can be decoded then, as if each were damaged.
const PngLibrary* libpng() {
    return PlatformSharedLibrary::loadOnce<PngLibrary>(QV_PNG_SONAME);
}

// Everything the libpng session touches. Plain data only: libpng reports errors by longjmp, which must not
// skip a destructor.
struct PngSession {
    const PngLibrary* lib;
    const ImageBytes* in;
    size_t pos;
    KitImage* image;
    png_structp png;
    png_infop info;
};

void readBytes(png_structp png, png_bytep out, size_t n) {
    const PngLibrary& lib = *libpng();
    PngSession* s = static_cast<PngSession*>(lib.png_get_io_ptr(png));
    if (!s->in->has(s->pos, n))
        lib.png_error(png, "truncated");
    std::memcpy(out, s->in->data() + s->pos, n);
    s->pos += n;
}

// libpng prints nothing of its own: errors end in the longjmp below, warnings are dropped.
void quietError(png_structp png, png_const_charp) {
    libpng()->png_longjmp(png, 1);
}
void quietWarning(png_structp, png_const_charp) {}

// Deflate cannot expand a byte into more than 1032; a picture whose compressed data cannot hold its pixels
// is refused before its pixels are allocated.
bool plausible(const ImageBytes& in) {
    uint64_t width = in.be32(16), height = in.be32(20);
    int depth = in.u8(24);
    int colourType = in.u8(25);
    int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    uint64_t idat = 0;
    size_t pos = 8;
    while (in.has(pos, 12)) {
        uint32_t length = in.be32(pos);
        if (std::memcmp(in.data() + pos + 4, "IDAT", 4) == 0)
            idat += length;
        if (std::memcmp(in.data() + pos + 4, "IEND", 4) == 0 || length > in.size())
            break;
        pos += size_t(length) + 12;
    }
    if (!KitImage::sizeAllowed(int64_t(width), int64_t(height)))
        return false;
    uint64_t rawBytes = width * height * uint64_t(depth * channels) / 8;
    return rawBytes <= idat * 1032 + 4096;
}

// Runs the whole libpng session. No C++ object with a destructor lives in this frame or below it, so the
// longjmp on error is safe.
bool runSession(PngSession* s) {
    const PngLibrary& lib = *s->lib;
    s->png = lib.png_create_read_struct(PNG_LIBPNG_VER_STRING, s, quietError, quietWarning);
    if (!s->png)
        return false;
    s->info = lib.png_create_info_struct(s->png);
    if (!s->info)
        return false;
    if (setjmp(*lib.png_set_longjmp_fn(s->png, longjmp, sizeof(jmp_buf))))
        return false;
    lib.png_set_read_fn(s->png, s, readBytes);
    lib.png_set_user_limits(s->png, KitImage::kMaxSide, KitImage::kMaxSide);
    lib.png_read_info(s->png, s->info);

    png_uint_32 width = lib.png_get_image_width(s->png, s->info);
    png_uint_32 height = lib.png_get_image_height(s->png, s->info);
    int colourType = lib.png_get_color_type(s->png, s->info);
    // Everything becomes 8-bit RGBA.
    lib.png_set_expand(s->png);
    lib.png_set_scale_16(s->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        lib.png_set_gray_to_rgb(s->png);
    lib.png_set_add_alpha(s->png, 0xFF, PNG_FILLER_AFTER);
    int passes = lib.png_set_interlace_handling(s->png);
    lib.png_read_update_info(s->png, s->info);
    if (lib.png_get_rowbytes(s->png, s->info) != size_t(width) * 4)
        return false;
    if (!s->image->allocate(width, height))
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            lib.png_read_row(s->png, s->image->getRow(int(y)), nullptr);
    lib.png_read_end(s->png, nullptr);
    return true;
}

} // namespace

bool PngDecoder::probe(const ImageBytes& in) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return in.has(0, 8) && std::memcmp(in.data(), kSignature, 8) == 0;
}

bool PngDecoder::decode(const ImageBytes& in, KitImage& image) {
    if (!probe(in) || !in.has(0, 33) || !plausible(in))
        return false;
    const PngLibrary* lib = libpng();
    if (!lib)
        return false;
    PngSession s{lib, &in, 0, &image, nullptr, nullptr};
    bool ok = runSession(&s);
    lib->png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    return ok;
}
