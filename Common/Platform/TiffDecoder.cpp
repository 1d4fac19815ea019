#include "TiffDecoder.h"

#include "PlatformSharedLibrary.h"

#include <algorithm>
#include <cstring>
#include <tiffio.h>

namespace {

// The libtiff functions this decoder calls. libtiff (and the many libraries it needs) is opened on the first
// TIFF picture to decode, not at start.
#define QV_TIFF_FUNCTIONS(F)                                                                                 \
    F(TIFFOpenOptionsAlloc)                                                                                  \
    F(TIFFOpenOptionsFree)                                                                                   \
    F(TIFFOpenOptionsSetErrorHandlerExtR)                                                                    \
    F(TIFFOpenOptionsSetWarningHandlerExtR)                                                                  \
    F(TIFFOpenOptionsSetMaxSingleMemAlloc)                                                                   \
    F(TIFFClientOpenExt)                                                                                     \
    F(TIFFClose)                                                                                             \
    F(TIFFGetField)                                                                                          \
    F(TIFFGetFieldDefaulted)                                                                                 \
    F(TIFFRGBAImageOK)                                                                                       \
    F(TIFFReadRGBAImageOriented)

QV_LIBRARY_TABLE(TiffLibrary, QV_TIFF_FUNCTIONS);

// Null when libtiff cannot be loaded: no TIFF picture can be decoded then, as if each were damaged.
const TiffLibrary* libtiff() {
    return PlatformSharedLibrary::loadOnce<TiffLibrary>(QV_TIFF_SONAME);
}

struct MemoryFile {
    const ImageBytes* in;
    toff_t pos;
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    MemoryFile* f = static_cast<MemoryFile*>(h);
    if (n < 0 || f->pos >= f->in->size())
        return 0;
    size_t count = std::min<size_t>(size_t(n), f->in->size() - size_t(f->pos));
    std::memcpy(buf, f->in->data() + f->pos, count);
    f->pos += count;
    return tmsize_t(count);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
    MemoryFile* f = static_cast<MemoryFile*>(h);
    uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->in->size() : 0;
    // libtiff passes negative offsets as huge unsigned ones; wrap-around arithmetic gives the right place.
    uint64_t target = base + off;
    if (target > (uint64_t(1) << 62))
        return toff_t(-1);
    f->pos = target;
    return f->pos;
}

int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t h) {
    return static_cast<MemoryFile*>(h)->in->size();
}

int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// libtiff prints nothing of its own for this handle. It carries on after some errors (a colour map cut
// short turns a palette picture grey); any error makes the picture invalid.
int quietWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

int countError(TIFF*, void* errors, const char*, const char*, va_list) {
    ++*static_cast<int*>(errors);
    return 1;
}

struct TiffCloser {
    const TiffLibrary& lib;
    TIFF* tif;
    ~TiffCloser() {
        if (tif)
            lib.TIFFClose(tif);
    }
};

struct OptionsFreer {
    const TiffLibrary& lib;
    TIFFOpenOptions* opts;
    ~OptionsFreer() { lib.TIFFOpenOptionsFree(opts); }
};

// libtiff gives packed 0xAABBGGRR with colour premultiplied by alpha; the picture wants bytes R, G, B, A
// straight.
void unpackRaster(KitImage& image) {
    unsigned char* p = image.getPixels();
    size_t n = size_t(image.getWidth()) * size_t(image.getHeight());
    for (size_t i = 0; i < n; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        uint32_t a = TIFFGetA(v);
        uint32_t rgb[3] = {TIFFGetR(v), TIFFGetG(v), TIFFGetB(v)};
        for (int c = 0; c < 3; ++c) {
            uint32_t x = rgb[c];
            if (a == 0)
                x = 0;
            else if (a < 255)
                x = std::min<uint32_t>(255, (x * 255 + a / 2) / a);
            p[c] = uint8_t(x);
        }
        p[3] = uint8_t(a);
    }
}

// Turns a raster read in stored order upright: `orientation` says where the stored first row and first
// column belong.
bool applyOrientation(KitImage& image, int orientation) {
    int w = image.getWidth(), h = image.getHeight();
    bool transpose = orientation >= 5 && orientation <= 8;
    bool flipX = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    bool flipY = orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
    if (!transpose && !flipX && !flipY)
        return true;
    KitImage out;
    if (!out.allocate(transpose ? h : w, transpose ? w : h))
        return false;
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = image.getRow(y);
        for (int x = 0; x < w; ++x) {
            // Stored (x, y) goes to (col, row) of the upright picture.
            int col = transpose ? y : x;
            int row = transpose ? x : y;
            if (flipX)
                col = out.getWidth() - 1 - col;
            if (flipY)
                row = out.getHeight() - 1 - row;
            std::memcpy(out.getRow(row) + size_t(col) * 4, src + size_t(x) * 4, 4);
        }
    }
    image.swap(out);
    return true;
}

size_t typeSize(uint32_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0; // unknown types are skipped by libtiff too
    }
}

// libtiff shrugs off a tag whose values lie past the end of the bytes (a palette picture then reads as
// grey): every value of the first directory must be inside the bytes.
bool firstDirectoryInside(const ImageBytes& in) {
    bool big = in.u8(0) == 'M';
    auto u16 = [&](uint64_t at) -> uint64_t { return big ? in.be16(size_t(at)) : in.le16(size_t(at)); };
    auto u32 = [&](uint64_t at) -> uint64_t { return big ? in.be32(size_t(at)) : in.le32(size_t(at)); };
    auto u64 = [&](uint64_t at) -> uint64_t {
        return big ? (u32(at) << 32) | u32(at + 4) : u32(at) | (u32(at + 4) << 32);
    };
    bool bigTiff = u16(2) == 43;
    uint64_t ifd = bigTiff ? u64(8) : u32(4);
    uint64_t count = bigTiff ? u64(ifd) : u16(ifd);
    uint64_t entrySize = bigTiff ? 20 : 12, inlineSize = bigTiff ? 8 : 4;
    uint64_t first = ifd + (bigTiff ? 8 : 2);
    if (ifd >= in.size() || count > in.size() / entrySize ||
        !in.has(size_t(first), size_t(count * entrySize)))
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t e = first + i * entrySize;
        uint64_t values = bigTiff ? u64(e + 4) : u32(e + 4);
        uint64_t size = typeSize(uint32_t(u16(e + 2)));
        if (size == 0)
            continue;
        if (values > in.size())
            return false;
        uint64_t bytes = values * size;
        if (bytes > inlineSize) {
            uint64_t at = bigTiff ? u64(e + 12) : u32(e + 8);
            if (at > in.size() || bytes > in.size() - at)
                return false;
        }
    }
    return true;
}

} // namespace

bool TiffDecoder::probe(const ImageBytes& in) {
    if (!in.has(0, 4))
        return false;
    const unsigned char* d = in.data();
    bool intel = d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0;
    bool motorola = d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43);
    return intel || motorola;
}

bool TiffDecoder::decode(const ImageBytes& in, KitImage& image) {
    if (!probe(in) || !in.has(0, 16) || !firstDirectoryInside(in))
        return false;
    const TiffLibrary* lib = libtiff();
    if (!lib)
        return false;
    OptionsFreer opts{*lib, lib->TIFFOpenOptionsAlloc()};
    if (!opts.opts)
        return false;
    int errors = 0;
    lib->TIFFOpenOptionsSetErrorHandlerExtR(opts.opts, countError, &errors);
    lib->TIFFOpenOptionsSetWarningHandlerExtR(opts.opts, quietWarning, nullptr);
    // No single allocation inside libtiff may exceed what our largest picture needs.
    lib->TIFFOpenOptionsSetMaxSingleMemAlloc(opts.opts, KitImage::kMaxPixels * 4);
    MemoryFile file{&in, 0};
    TiffCloser tif{*lib, lib->TIFFClientOpenExt("memory", "rm", &file, readProc, writeProc, seekProc,
                                                closeProc, sizeProc, mapProc, unmapProc, opts.opts)};
    if (!tif.tif || errors)
        return false;
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (!lib->TIFFGetField(tif.tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !lib->TIFFGetField(tif.tif, TIFFTAG_IMAGELENGTH, &height))
        return false;
    lib->TIFFGetFieldDefaulted(tif.tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < 1 || orientation > 8)
        orientation = ORIENTATION_TOPLEFT;
    char message[1024];
    if (!KitImage::sizeAllowed(width, height) || !lib->TIFFRGBAImageOK(tif.tif, message))
        return false;
    if (!image.allocate(width, height))
        return false;
    // Asking for the file's own orientation reads the rows in stored order; turning them upright is ours,
    // since libtiff does not transpose.
    if (!lib->TIFFReadRGBAImageOriented(tif.tif, width, height,
                                        reinterpret_cast<uint32_t*>(image.getPixels()), orientation, 1) ||
        errors)
        return false;
    unpackRaster(image);
    return applyOrientation(image, orientation);
}
