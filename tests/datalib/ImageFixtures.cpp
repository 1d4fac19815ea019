/*
 * Builds the image fixtures the decoder tests compare against. Each Fixture holds a name, the
 * encoded bytes, a width and height, the expected pixels in row-major order as 0xRRGGBBAA, and a
 * last number that is 12 or 6 for the JPEG fixtures and 0 for all others. PNG, JPEG, TIFF, GIF and
 * JBIG bytes come from their libraries, and JBIG is built only when jbig.h is found. BMP, TGA, PCX
 * and WBMP bytes are assembled by hand. allFixtures runs each add function in turn, and pngRgba,
 * gifWithIndices, bmpRle8 and tgaRleGrey let other tests build single images the same way.
 */
#include "ImageFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#if __has_include(<jbig.h>)
extern "C" {
#include <jbig.h>
}
// Defined only when the JBIG header exists; it gates both jbig() and addJbig.
#define QV_TEST_JBIG 1
#endif

namespace ImageFixtures {

namespace {

// Colours are packed with red in the top byte and alpha in the low byte, so kRed is 0xFF0000FF.
// kClear is fully transparent black.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF,
                   kBlack = 0x000000FF, kClear = 0x00000000;
// Red, green, blue, white in row-major order: the 2x2 image most fixtures encode, with red top
// left and white bottom right.
const std::vector<uint32_t> kFour = {kRed, kGreen, kBlue, kWhite};

// Puts the same value in red, green and blue with full alpha, so grey(0x55) is 0x555555FF.
uint32_t grey(uint8_t v) {
    return (uint32_t(v) << 24) | (uint32_t(v) << 16) | (uint32_t(v) << 8) | 0xFF;
}

// Writes the low byte first, as BMP and TGA headers need.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    // Low half first, so put32(b, 0x00010002) appends 02 00 01 00.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// ---- PNG through libpng

void pngWrite(png_structp png, png_bytep data, size_t n) {
    // libpng's write callback; the io pointer is the Bytes that writePng passed to
    // png_set_write_fn.
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Output goes straight into memory, so a flush has nothing to do.
void pngFlush(png_structp) {}

// rows holds one pointer per image row. A paletteCount or trnsCount of 0 means that chunk is not
// written.
struct PngSpec {
    uint32_t width, height;
    int colourType, depth;
    bool interlace;
    png_bytepp rows;
    png_colorp palette;
    int paletteCount;
    png_bytep trns;
    int trnsCount;
};

// libpng reports errors by longjmp: nothing here has a destructor.
bool writePng(Bytes* out, const PngSpec* s) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The jump point must be set before libpng is asked to do anything. Any later error inside
    // libpng lands here, frees both structs and reports false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_IHDR(png, info, s->width, s->height, s->depth, s->colourType,
                 s->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // PLTE and tRNS must go in before png_write_info writes the header chunks.
    if (s->paletteCount)
        png_set_PLTE(png, info, s->palette, s->paletteCount);
    if (s->trnsCount)
        png_set_tRNS(png, info, s->trns, s->trnsCount, nullptr);
    png_write_info(png, info);
    png_write_image(png, s->rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// rows, palette and trns are taken by value so the row pointers and arrays handed to libpng stay
// valid until writePng returns.
Bytes png(uint32_t width, uint32_t height, int colourType, int depth, bool interlace, std::vector<Bytes> rows,
          std::vector<png_color> palette = {}, Bytes trns = {}) {
    std::vector<png_bytep> rowPointers;
    for (Bytes& r : rows)
        rowPointers.push_back(r.data());
    PngSpec png{width,          height,
                colourType,     depth,
                interlace,      rowPointers.data(),
                palette.data(), int(palette.size()),
                trns.data(),    int(trns.size())};
    Bytes out;
    if (!writePng(&out, &png))
        throw std::runtime_error("libpng could not write the fixture");
    return out;
}

// A gradient big enough for every Adam7 pass.
std::vector<uint32_t> gradient(int w, int h) {
    // Each channel depends on the coordinate: red is x*28, green is y*28 and blue is (x+y)*14.
    // These stay within a byte for x and y up to 9, so pixel (8, 8) is 0xE0E0E0FF.
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back((uint32_t(x * 28) << 24) | (uint32_t(y * 28) << 16) | (uint32_t((x + y) * 14) << 8) |
                         0xFF);
    return px;
}

void addPng(std::vector<Fixture>& f) {
    std::vector<png_color> four = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // The half-transparent green keeps its colour at alpha 0x80. The last pixel is white with
    // alpha 0 and is expected as 0xFFFFFF00, so colour is not dropped under zero alpha.
    f.push_back({"png rgba8",
                 png(2, 2, PNG_COLOR_TYPE_RGBA, 8, false,
                     {{255, 0, 0, 255, 0, 255, 0, 0x80}, {0, 0, 255, 255, 255, 255, 255, 0}}),
                 2,
                 2,
                 {kRed, 0x00FF0080, kBlue, 0xFFFFFF00},
                 0});
    f.push_back(
        {"png rgb8",
         png(2, 2, PNG_COLOR_TYPE_RGB, 8, false, {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}}), 2, 2,
         kFour, 0});
    f.push_back({"png rgb8 interlaced",
                 png(2, 2, PNG_COLOR_TYPE_RGB, 8, true, {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}}),
                 2, 2, kFour, 0});
    {
        std::vector<uint32_t> px = gradient(9, 9);
        std::vector<Bytes> rows(9);
        // Splits each 0xRRGGBBAA pixel from the high byte down, giving four bytes per pixel in R,
        // G, B, A order.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < 4; ++c)
                    rows[size_t(y)].push_back(uint8_t(px[size_t(y * 9 + x)] >> (24 - 8 * c)));
        f.push_back({"png rgba8 9x9 interlaced", png(9, 9, PNG_COLOR_TYPE_RGBA, 8, true, rows), 9, 9, px, 0});
    }
    // Each 16-bit sample is two bytes, high byte first, so 255,255 is full intensity and 0,0 is
    // none.
    f.push_back({"png rgb16",
                 png(2, 2, PNG_COLOR_TYPE_RGB, 16, false,
                     {{255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0},
                      {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}}),
                 2, 2, kFour, 0});
    f.push_back({"png rgba16",
                 png(2, 2, PNG_COLOR_TYPE_RGBA, 16, false,
                     {{255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0x80, 0x00},
                      {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}}),
                 2,
                 2,
                 {kRed, 0x00FF0080, kBlue, kWhite},
                 0});
    f.push_back({"png grey8",
                 png(2, 2, PNG_COLOR_TYPE_GRAY, 8, false, {{0x00, 0x55}, {0xAA, 0xFF}}),
                 2,
                 2,
                 {grey(0), grey(0x55), grey(0xAA), grey(0xFF)},
                 0});
    f.push_back({"png grey16",
                 png(2, 2, PNG_COLOR_TYPE_GRAY, 16, false, {{0, 0, 0x55, 0x55}, {0xAA, 0xAA, 0xFF, 0xFF}}),
                 2,
                 2,
                 {grey(0), grey(0x55), grey(0xAA), grey(0xFF)},
                 0});
    // Two 4-bit samples share a byte: 0x05 holds 0 and 5, and 5 scales to 0x55 (5 × 17). Likewise
    // 0xAF holds 0xA and 0xF, which scale to 0xAA and 0xFF.
    f.push_back({"png grey4",
                 png(2, 2, PNG_COLOR_TYPE_GRAY, 4, false, {{0x05}, {0xAF}}),
                 2,
                 2,
                 {grey(0), grey(0x55), grey(0xAA), grey(0xFF)},
                 0});
    // A set bit is white, so 0x80 in the top row gives white then black, and 0x40 gives black then
    // white.
    f.push_back({"png grey1",
                 png(2, 2, PNG_COLOR_TYPE_GRAY, 1, false, {{0x80}, {0x40}}),
                 2,
                 2,
                 {kWhite, kBlack, kBlack, kWhite},
                 0});
    // Grey and alpha alternate. (0xFF, 0x80) gives 0xFFFFFF80, and (0x55, 0x00) keeps its grey as
    // 0x55555500.
    f.push_back(
        {"png grey alpha8",
         png(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{0xFF, 0x80, 0x00, 0xFF}, {0x55, 0x00, 0xAA, 0xFF}}),
         2,
         2,
         {0xFFFFFF80, kBlack, 0x55555500, grey(0xAA)},
         0});
    // Only palette entry 3 is given partial alpha; entries 0 to 2 stay opaque.
    f.push_back(
        {"png palette8 trns",
         png(2, 2, PNG_COLOR_TYPE_PALETTE, 8, false, {{0, 1}, {2, 3}}, four, {0xFF, 0xFF, 0xFF, 0x40}),
         2,
         2,
         {kRed, kGreen, kBlue, 0xFFFFFF40},
         0});
    // Four 2-bit indices fit in each byte: 0x10 reads 0,1 and 0xB0 reads 2,3.
    f.push_back({"png palette2", png(2, 2, PNG_COLOR_TYPE_PALETTE, 2, false, {{0x10}, {0xB0}}, four), 2, 2,
                 kFour, 0});
    // With a two-colour palette, 0x40 reads indices 0,1 (red, blue) and 0x80 reads 1,0 (blue,
    // red).
    f.push_back({"png palette1",
                 png(2, 2, PNG_COLOR_TYPE_PALETTE, 1, false, {{0x40}, {0x80}}, {{255, 0, 0}, {0, 0, 255}}),
                 2,
                 2,
                 {kRed, kBlue, kBlue, kRed},
                 0});
}

// ---- JPEG through libjpeg (its default error handler exits, which a fixture never meets)

Bytes jpeg(int w, int h, int components, J_COLOR_SPACE space, const Bytes& samples, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer itself and sets size when compression finishes.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = space;
    // jpeg_set_defaults depends on in_color_space, so it must follow the colour space and
    // component count.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // Setting every component to a sampling factor of 1 stops chroma from being averaged over 2x2
    // blocks, which would blend the four colours of a 2x2 image.
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Rows are packed with no padding, so row y starts at y × w × components.
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * size_t(w * components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    // The buffer came from jpeg_mem_dest and is freed only after its bytes have been copied into
    // out.
    free(buffer);
    return out;
}

void addJpeg(std::vector<Fixture>& f) {
    Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    f.push_back({"jpeg rgb", jpeg(2, 2, 3, JCS_RGB, rgb, false), 2, 2, kFour, 12});
    f.push_back({"jpeg progressive", jpeg(2, 2, 3, JCS_RGB, rgb, true), 2, 2, kFour, 12});
    f.push_back({"jpeg grey",
                 jpeg(2, 2, 1, JCS_GRAYSCALE, {0x00, 0x55, 0xAA, 0xFF}, false),
                 2,
                 2,
                 {grey(0), grey(0x55), grey(0xAA), grey(0xFF)},
                 6});
    // libjpeg marks CMYK with the Adobe marker, whose convention stores the inks inverted.
    Bytes cmyk = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Red, for example, is no cyan, full magenta and yellow, and no black, which is stored
    // inverted as 255,0,0,255.
    f.push_back({"jpeg cmyk", jpeg(2, 2, 4, JCS_CMYK, cmyk, false), 2, 2, kFour, 12});
    std::vector<uint32_t> px = gradient(9, 9);
    Bytes samples;
    // Uses the gradient's red, green and blue bytes and drops alpha, which JPEG cannot hold.
    for (uint32_t p : px)
        for (int c = 0; c < 3; ++c)
            samples.push_back(uint8_t(p >> (24 - 8 * c)));
    f.push_back({"jpeg 9x9 gradient", jpeg(9, 9, 3, JCS_RGB, samples, false), 9, 9, px, 12});
}

// ---- TIFF through libtiff, written to a temporary file

struct TiffSpec {
    // The defaults describe a 2x2 image with 8-bit RGB, no compression, top-left origin and
    // little-endian byte order. Each fixture changes only what it needs.
    int width = 2, height = 2;
    int samples = 3, bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    int orientation = ORIENTATION_TOPLEFT;
    bool bigEndian = false;
    bool unassociatedAlpha = false;
    bool palette = false;
    std::vector<Bytes> rows;
};

Bytes tiff(const TiffSpec& s) {
    // libtiff writes to a path. A unique file is made with mkstemp and its descriptor closed, then
    // TIFFOpen rewrites the file by name. Afterwards it is read back into memory and removed.
    char path[] = "/tmp/qv-image-fixture-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("no temporary file");
    close(fd);
    // "b" and "l" choose big-endian or little-endian byte order.
    TIFF* t = TIFFOpen(path, s.bigEndian ? "wb" : "wl");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(s.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(s.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(s.samples));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(s.bits));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(s.photometric));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(s.compression));
    TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(s.orientation));
    // One row per strip lets every row go through its own TIFFWriteScanline call, whatever the
    // compression.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    if (s.unassociatedAlpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    // The colour map holds 256 entries for 8-bit indices. Only the first four are set, at full
    // 16-bit scale (65535).
    std::vector<uint16_t> r(256), g(256), b(256);
    if (s.palette) {
        uint16_t map[4][3] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 65535}};
        for (int i = 0; i < 4; ++i) {
            r[size_t(i)] = map[i][0];
            g[size_t(i)] = map[i][1];
            b[size_t(i)] = map[i][2];
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    for (int y = 0; y < s.height; ++y) {
        // The row is copied so a writable buffer is passed, as TIFFWriteScanline's signature asks.
        Bytes row = s.rows[size_t(y)];
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
    Bytes out;
    if (FILE* in = std::fopen(path, "rb")) {
        unsigned char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(in);
    }
    std::remove(path);
    return out;
}

void addTiff(std::vector<Fixture>& f) {
    std::vector<Bytes> rgb = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
    struct Compression {
        const char* name;
        int code;
    };
    for (Compression c :
         {Compression{"none", COMPRESSION_NONE}, Compression{"lzw", COMPRESSION_LZW},
          Compression{"deflate", COMPRESSION_ADOBE_DEFLATE}, Compression{"packbits", COMPRESSION_PACKBITS}}) {
        // The same 2x2 RGB rows are written with each compression in turn, and all must decode to
        // kFour.
        TiffSpec s;
        s.compression = c.code;
        s.rows = rgb;
        f.push_back({std::string("tiff rgb8 ") + c.name, tiff(s), 2, 2, kFour, 0});
    }
    {
        TiffSpec s;
        s.bigEndian = true;
        s.bits = 16;
        // Two bytes per sample, high byte first, matching the big-endian file.
        s.rows = {{255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0},
                  {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}};
        f.push_back({"tiff rgb16 big-endian", tiff(s), 2, 2, kFour, 0});
    }
    {
        TiffSpec s;
        s.samples = 4;
        s.unassociatedAlpha = true;
        s.rows = {{255, 0, 0, 255, 0, 255, 0, 0x80}, {0, 0, 255, 0, 255, 255, 255, 255}};
        // Green at alpha 0x80 is expected to keep its colour, but blue at alpha 0 is expected as
        // kClear, unlike the PNG fixtures, which keep colour at zero alpha.
        f.push_back({"tiff rgba8 unassociated", tiff(s), 2, 2, {kRed, 0x00FF0080, kClear, kWhite}, 0});
    }
    {
        TiffSpec s;
        s.samples = 1;
        s.photometric = PHOTOMETRIC_MINISBLACK;
        s.rows = {{0x00, 0x55}, {0xAA, 0xFF}};
        f.push_back({"tiff grey8", tiff(s), 2, 2, {grey(0), grey(0x55), grey(0xAA), grey(0xFF)}, 0});
    }
    {
        TiffSpec s;
        s.samples = 1;
        s.bits = 1;
        // With min-is-white a clear bit is white, so 0x40 reads white then black. Fax4 compression
        // only takes one bit per sample.
        s.photometric = PHOTOMETRIC_MINISWHITE;
        s.compression = COMPRESSION_CCITTFAX4;
        s.rows = {{0x40}, {0x80}};
        f.push_back({"tiff bilevel fax4", tiff(s), 2, 2, {kWhite, kBlack, kBlack, kWhite}, 0});
    }
    {
        TiffSpec s;
        s.samples = 1;
        s.photometric = PHOTOMETRIC_PALETTE;
        s.palette = true;
        s.rows = {{0, 1}, {2, 3}};
        f.push_back({"tiff palette8", tiff(s), 2, 2, kFour, 0});
    }
    {
        // Turned a quarter clockwise for display, then half round.
        TiffSpec s;
        s.rows = rgb;
        s.orientation = ORIENTATION_RIGHTTOP;
        // Orientation 6 turns the stored rows R G / B W into B R / W G. Orientation 3 turns them
        // half round into W B / G R.
        f.push_back({"tiff orientation 6", tiff(s), 2, 2, {kBlue, kRed, kWhite, kGreen}, 0});
        s.orientation = ORIENTATION_BOTRIGHT;
        f.push_back({"tiff orientation 3", tiff(s), 2, 2, {kWhite, kBlue, kGreen, kRed}, 0});
        s.width = 3;
        s.height = 1;
        s.rows = {{255, 0, 0, 0, 255, 0, 0, 0, 255}};
        s.orientation = ORIENTATION_LEFTBOT;
        // Orientation 8 turns a stored 3x1 row of red, green, blue into an image 1 wide and 3
        // tall, blue at the top.
        f.push_back({"tiff orientation 8", tiff(s), 1, 3, {kBlue, kGreen, kRed}, 0});
    }
}

// ---- GIF through giflib

int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
    // giflib's output callback; returning n reports every byte as written.
    Bytes* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

struct GifSpec {
    // The logical screen can be larger than the image, which is placed at left, top with width,
    // height. indices are row-major over the image only. A transparent index of -1 writes no
    // graphics control extension.
    int screenW = 2, screenH = 2;
    std::vector<GifColorType> global = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<GifColorType> local;
    int left = 0, top = 0, width = 2, height = 2;
    bool interlace = false;
    int transparent = -1;
    std::vector<int> indices;
};

Bytes gif(const GifSpec& s) {
    Bytes out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, gifWrite, &err);
    // Marks the file as GIF89a, the version that carries the graphics control extension.
    EGifSetGifVersion(g, true);
    ColorMapObject* global = GifMakeMapObject(int(s.global.size()), s.global.data());
    ColorMapObject* local = s.local.empty() ? nullptr : GifMakeMapObject(int(s.local.size()), s.local.data());
    // Colour resolution 8 and background index 0, with the global map from the spec.
    EGifPutScreenDesc(g, s.screenW, s.screenH, 8, 0, global);
    if (s.transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = s.transparent;
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
    }
    EGifPutImageDesc(g, s.left, s.top, s.width, s.height, s.interlace, local);
    std::vector<int> order;
    // Interlaced GIF stores rows in four passes, starting at rows 0, 4, 2 and 1 with steps of 8,
    // 8, 4 and 2. For height 9 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7. Only the writing order
    // changes; indices stay row-major.
    if (s.interlace) {
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < s.height; y += kStep[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < s.height; ++y)
            order.push_back(y);
    }
    for (int y : order) {
        std::vector<GifPixelType> line;
        for (int x = 0; x < s.width; ++x)
            line.push_back(GifPixelType(s.indices[size_t(y * s.width + x)]));
        EGifPutLine(g, line.data(), s.width);
    }
    EGifCloseFile(g, &err);
    GifFreeMapObject(global);
    if (local)
        GifFreeMapObject(local);
    return out;
}

void addGif(std::vector<Fixture>& f) {
    // One spec is reused, so each fixture below builds on the settings of the one before.
    GifSpec s;
    s.indices = {0, 1, 2, 3};
    f.push_back({"gif 4 colours", gif(s), 2, 2, kFour, 0});
    s.transparent = 3;
    f.push_back({"gif transparent", gif(s), 2, 2, {kRed, kGreen, kBlue, kClear}, 0});
    s.transparent = -1;
    s.local = {{255, 0, 0}, {0, 0, 255}};
    s.indices = {0, 1, 1, 0};
    f.push_back({"gif local map", gif(s), 2, 2, {kRed, kBlue, kBlue, kRed}, 0});
    s.local.clear();
    s.screenW = 3;
    s.left = 1;
    s.indices = {0, 1, 2, 3};
    // The screen is 3 wide and the image starts at column 1, so column 0 is never drawn and is
    // expected as kClear.
    f.push_back({"gif frame offset", gif(s), 3, 2, {kClear, kRed, kGreen, kClear, kBlue, kWhite}, 0});
    GifSpec big;
    big.screenW = big.screenH = big.width = big.height = 9;
    big.interlace = true;
    std::vector<uint32_t> px;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // The index (x + 2y) mod 4 differs between neighbouring rows, so a pass order written
            // in the wrong sequence would show up.
            big.indices.push_back((x + 2 * y) % 4);
            px.push_back(kFour[size_t((x + 2 * y) % 4)]);
        }
    f.push_back({"gif interlaced 9x9", gif(big), 9, 9, px, 0});
}

// ---- JBIG through libjbig

#ifdef QV_TEST_JBIG
void jbigOut(unsigned char* start, size_t len, void* file) {
    // libjbig's output callback, appending each chunk of the encoded stream.
    Bytes* out = static_cast<Bytes*>(file);
    out->insert(out->end(), start, start + len);
}

Bytes jbig(unsigned long w, unsigned long h, int planes, std::vector<Bytes> planeBits) {
    // planeBits is taken by value so jbg_enc_init can be given writable pointers to each plane.
    std::vector<unsigned char*> p;
    for (Bytes& b : planeBits)
        p.push_back(b.data());
    Bytes out;
    jbg_enc_state s;
    jbg_enc_init(&s, w, h, planes, p.data(), jbigOut, &out);
    jbg_enc_out(&s);
    jbg_enc_free(&s);
    return out;
}

void addJbig(std::vector<Fixture>& f) {
    // Each row is one byte with one bit per pixel; a set bit is expected as black, so 0x40 reads
    // white then black.
    f.push_back({"jbig bilevel", jbig(2, 2, 1, {{0x40, 0x80}}), 2, 2, {kWhite, kBlack, kBlack, kWhite}, 0});
    // Two planes of grey, split the way the encoder's tools do (Gray code).
    unsigned char values[4] = {0, 1, 2, 3};
    Bytes plane0(2), plane1(2);
    unsigned char* dest[2] = {plane0.data(), plane1.data()};
    // Splits the values 0 to 3 of the 2x2 image into two bit planes, with the final 1 asking for
    // Gray code, and the grey fixture is expected to decode back to four even levels.
    jbg_split_planes(2, 2, 2, 2, values, dest, 1);
    f.push_back({"jbig grey 2 planes",
                 jbig(2, 2, 2, {plane0, plane1}),
                 2,
                 2,
                 {grey(0), grey(0x55), grey(0xAA), grey(0xFF)},
                 0});
}
#endif

// ---- BMP, built byte by byte

struct BmpSpec {
    // infoSize selects the header: 12 is the core header with 16-bit sizes and 3-byte palette
    // entries, 40 is the info header, and more than 40 puts four masks inside the header. A
    // negative height is stored as its 32-bit two's complement.
    uint32_t infoSize = 40;
    int32_t width = 2, height = 2;
    int bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> palette; // 0x00RRGGBB
    std::vector<uint32_t> masks;
    uint32_t colorsUsed = 0;
    Bytes pixels;
};

Bytes bmp(const BmpSpec& s) {
    bool core = s.infoSize == 12;
    // With a 40-byte header, masks follow it as separate words. The pixel offset adds them and the
    // palette, so an 8-bit image with four colours starts at 14 + 40 + 0 + 16 = 70.
    size_t masksAfter = (s.infoSize == 40 && !s.masks.empty()) ? s.masks.size() * 4 : 0;
    size_t paletteBytes = s.palette.size() * (core ? 3 : 4);
    uint32_t offset = uint32_t(14 + s.infoSize + masksAfter + paletteBytes);
    Bytes b = {'B', 'M'};
    put32(b, uint32_t(offset + s.pixels.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, s.infoSize);
    // The core header stores width, height, planes and bits as 16-bit values and has no
    // compression field.
    if (core) {
        put16(b, uint32_t(s.width));
        put16(b, uint32_t(s.height));
        put16(b, 1);
        put16(b, uint32_t(s.bits));
    } else {
        put32(b, uint32_t(s.width));
        put32(b, uint32_t(s.height));
        put16(b, 1);
        put16(b, uint32_t(s.bits));
        put32(b, s.compression);
        put32(b, uint32_t(s.pixels.size()));
        put32(b, 2835);
        put32(b, 2835);
        put32(b, s.colorsUsed);
        put32(b, 0);
        // Four masks fill 16 bytes after the 40 already written, and resize pads the rest of the
        // header with zeros up to infoSize (124 for the V5 fixture).
        if (s.infoSize > 40) {
            for (size_t i = 0; i < 4; ++i)
                put32(b, i < s.masks.size() ? s.masks[i] : 0);
            b.resize(14 + s.infoSize, 0);
        } else {
            for (uint32_t m : s.masks)
                put32(b, m);
        }
    }
    // Each palette entry is written blue, green, red, plus a zero byte unless the header is the
    // core one.
    for (uint32_t c : s.palette) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        if (!core)
            b.push_back(0);
    }
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

// Palette entries as 0x00RRGGBB, so index 0 is red and index 3 is white.
const std::vector<uint32_t> kBmpFour = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

void addBmp(std::vector<Fixture>& f) {
    BmpSpec s;
    s.bits = 1;
    s.palette = {0x000000, 0xFFFFFF};
    // Rows are padded to 4 bytes. The bottom row 0x40 reads black then white, and the top row 0x80
    // reads white then black.
    s.pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0}; // bottom row first
    f.push_back({"bmp 1-bit", bmp(s), 2, 2, {kWhite, kBlack, kBlack, kWhite}, 0});
    s.bits = 4;
    s.palette = kBmpFour;
    // Two indices per byte: the bottom row 0x23 gives blue, white and the top row 0x01 gives red,
    // green.
    s.pixels = {0x23, 0, 0, 0, 0x01, 0, 0, 0};
    f.push_back({"bmp 4-bit", bmp(s), 2, 2, kFour, 0});
    s.bits = 8;
    s.pixels = {2, 3, 0, 0, 0, 1, 0, 0};
    f.push_back({"bmp 8-bit", bmp(s), 2, 2, kFour, 0});
    // A negative height stores rows top first, so the index order becomes 0, 1 then 2, 3.
    s.height = -2;
    s.pixels = {0, 1, 0, 0, 2, 3, 0, 0};
    f.push_back({"bmp 8-bit top-down", bmp(s), 2, 2, kFour, 0});
    // The core header uses 3-byte palette entries, moving the pixel offset, while the pixel bytes
    // stay the same.
    s.infoSize = 12;
    s.height = 2;
    s.pixels = {2, 3, 0, 0, 0, 1, 0, 0};
    f.push_back({"bmp os2 8-bit", bmp(s), 2, 2, kFour, 0});

    BmpSpec d;
    d.bits = 16;
    // With no compression 16-bit pixels are 5-5-5, little-endian: 0x001F blue, 0x7FFF white,
    // 0x7C00 red, 0x03E0 green.
    d.pixels = {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03};
    f.push_back({"bmp 16-bit 555", bmp(d), 2, 2, kFour, 0});
    d.compression = 3;
    d.masks = {0xF800, 0x07E0, 0x001F};
    // Compression 3 with masks reads 5-6-5, so white is 0xFFFF and green is 0x07E0.
    d.pixels = {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07};
    f.push_back({"bmp 16-bit 565 bit fields", bmp(d), 2, 2, kFour, 0});
    d = BmpSpec();
    // Blue, green, red per pixel, with each 6-byte row padded to 8: the bottom row is blue, white
    // and the top row is red, green.
    d.pixels = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    f.push_back({"bmp 24-bit", bmp(d), 2, 2, kFour, 0});
    d.infoSize = 12;
    f.push_back({"bmp os2 24-bit", bmp(d), 2, 2, kFour, 0});
    d = BmpSpec();
    d.bits = 32;
    // With no masks the fourth byte of each pixel is zero, yet all four pixels are expected
    // opaque.
    d.pixels = {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    f.push_back({"bmp 32-bit", bmp(d), 2, 2, kFour, 0});
    d.infoSize = 124;
    d.compression = 3;
    d.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // The alpha mask 0xFF000000 makes the fourth byte alpha, so the white pixel with 0 becomes
    // 0xFFFFFF00 and the green pixel with 0x80 becomes 0x00FF0080.
    d.pixels = {255, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 255, 0, 0x80};
    f.push_back({"bmp 32-bit v5 alpha", bmp(d), 2, 2, {kRed, 0x00FF0080, kBlue, 0xFFFFFF00}, 0});

    // The RLE8 bytes decode bottom row first. 0,4 starts four literal indices 2,3,2,3, then 0,0
    // ends the line. 2,0 and 2,1 are runs of two reds and two greens, and 0,1 ends the bitmap.
    f.push_back({"bmp rle8",
                 bmpRle8(4, 2, {0, 4, 2, 3, 2, 3, 0, 0, 2, 0, 2, 1, 0, 1}),
                 4,
                 2,
                 {kRed, kRed, kGreen, kGreen, kBlue, kWhite, kBlue, kWhite},
                 0});
    // A delta skips a pixel, which stays transparent.
    f.push_back({"bmp rle8 delta",
                 bmpRle8(3, 2, {1, 2, 0, 2, 1, 0, 1, 3, 0, 0, 3, 0, 0, 1}),
                 3,
                 2,
                 {kRed, kRed, kRed, kBlue, kClear, kWhite},
                 0});
    BmpSpec r;
    r.width = 4;
    r.bits = 4;
    r.compression = 2;
    r.palette = kBmpFour;
    // RLE4 with nibble indices: 0,4 starts four literal pixels from 0x23 0x23 (blue, white, blue,
    // white), then 0,0 ends the line. 4,0x01 is a run of four alternating red and green, and 0,1
    // ends the bitmap.
    r.pixels = {0, 4, 0x23, 0x23, 0, 0, 4, 0x01, 0, 1};
    f.push_back({"bmp rle4", bmp(r), 4, 2, {kRed, kGreen, kRed, kGreen, kBlue, kWhite, kBlue, kWhite}, 0});
}

// ---- TGA, built byte by byte

Bytes tgaHeader(int type, int mapType, int mapFirst, int mapLength, int mapBits, int w, int h, int depth,
                int desc) {
    // The 18-byte TGA header: ID length 0, map type, image type, first map index, map length, map
    // entry bits, a zero origin, width, height, depth and descriptor. In the descriptor 0x20 puts
    // the origin at the top, 0x10 stores rows right to left, and the low bits count alpha bits
    // (0x28 means top origin with 8 alpha bits).
    Bytes b = {0, uint8_t(mapType), uint8_t(type)};
    put16(b, uint32_t(mapFirst));
    put16(b, uint32_t(mapLength));
    b.push_back(uint8_t(mapBits));
    put16(b, 0);
    put16(b, 0);
    put16(b, uint32_t(w));
    put16(b, uint32_t(h));
    b.push_back(uint8_t(depth));
    b.push_back(uint8_t(desc));
    return b;
}

// Takes the first part by value and appends the second, so calls can nest.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void addTga(std::vector<Fixture>& f) {
    // Blue, green, red per pixel, bottom row first and unpadded: blue, white, then red, green.
    Bytes bgrBottomUp = {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0};
    f.push_back({"tga 24-bit", cat(tgaHeader(2, 0, 0, 0, 0, 2, 2, 24, 0), bgrBottomUp), 2, 2, kFour, 0});
    // BGRA, top row first, with 8 alpha bits declared: red opaque, green at 0x80, blue opaque,
    // white at 0.
    f.push_back({"tga 32-bit top-left alpha",
                 cat(tgaHeader(2, 0, 0, 0, 0, 2, 2, 32, 0x28),
                     {0, 0, 255, 255, 0, 255, 0, 0x80, 255, 0, 0, 255, 255, 255, 255, 0}),
                 2,
                 2,
                 {kRed, 0x00FF0080, kBlue, 0xFFFFFF00},
                 0});
    // 16-bit pixels are 5-5-5 little-endian: 0x7C00 red, 0x03E0 green, 0x001F blue, 0x7FFF white.
    // Their top bit is clear yet all are expected opaque, since the descriptor declares no alpha
    // bits.
    f.push_back(
        {"tga 16-bit",
         cat(tgaHeader(2, 0, 0, 0, 0, 2, 2, 16, 0x20), {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}), 2,
         2, kFour, 0});
    // Each row is stored right to left, so the stored green, red of the top row shows as red,
    // green.
    f.push_back(
        {"tga right-to-left",
         cat(tgaHeader(2, 0, 0, 0, 0, 2, 2, 24, 0x30), {0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0}), 2,
         2, kFour, 0});
    // Four 24-bit map entries stored blue, green, red: red, green, blue, white.
    Bytes map = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    f.push_back({"tga colour-mapped", cat(cat(tgaHeader(1, 1, 0, 4, 24, 2, 2, 8, 0x20), map), {0, 1, 2, 3}),
                 2, 2, kFour, 0});
    // The map starts at index 2, so the stored indices 2 to 5 select entries 0 to 3.
    f.push_back({"tga colour-mapped first 2",
                 cat(cat(tgaHeader(1, 1, 2, 4, 24, 2, 2, 8, 0x20), map), {2, 3, 4, 5}), 2, 2, kFour, 0});
    f.push_back({"tga grey",
                 cat(tgaHeader(3, 0, 0, 0, 0, 2, 2, 8, 0x20), {0x00, 0x55, 0xAA, 0xFF}),
                 2,
                 2,
                 {grey(0), grey(0x55), grey(0xAA), grey(0xFF)},
                 0});
    // Packets cross from the bottom row into the top one.
    f.push_back({"tga rle 24-bit",
                 cat(tgaHeader(10, 0, 0, 0, 0, 4, 2, 24, 0),
                     {0x82, 255, 0, 0, 0x01, 255, 255, 255, 0, 0, 255, 0x82, 0, 255, 0}),
                 4,
                 2,
                 {kRed, kGreen, kGreen, kGreen, kBlue, kBlue, kBlue, kWhite},
                 0});
    // 0x81 is a run of two index 0 (red), and 0x01 is two literal indices, 2 and 3 (blue, white).
    f.push_back({"tga rle colour-mapped",
                 cat(cat(tgaHeader(9, 1, 0, 4, 24, 2, 2, 8, 0x20), map), {0x81, 0, 0x01, 2, 3}),
                 2,
                 2,
                 {kRed, kRed, kBlue, kWhite},
                 0});
    // One packet, 0x83, repeats grey 0x55 four times across both rows.
    f.push_back({"tga rle grey",
                 tgaRleGrey(2, 2, {0x83, 0x55}),
                 2,
                 2,
                 {grey(0x55), grey(0x55), grey(0x55), grey(0x55)},
                 0});
}

// ---- PCX, built byte by byte

Bytes pcxHeader(int bits, int planes, int w, int h, int bytesPerLine,
                const std::vector<uint32_t>& egaPalette = {}) {
    // The 128-byte PCX header: 0x0A marker, version 5, encoding 1 (RLE), bits per pixel per plane,
    // the maximum x and y as w-1 and h-1 (only the low byte written, so sizes up to 256), a
    // 16-entry EGA palette from offset 16, the plane count at 65 and bytes per plane line at 66.
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = uint8_t(bits);
    b[8] = uint8_t(w - 1);
    b[10] = uint8_t(h - 1);
    for (size_t i = 0; i < egaPalette.size(); ++i) {
        b[16 + i * 3] = uint8_t(egaPalette[i] >> 16);
        b[17 + i * 3] = uint8_t(egaPalette[i] >> 8);
        b[18 + i * 3] = uint8_t(egaPalette[i]);
    }
    b[65] = uint8_t(planes);
    b[66] = uint8_t(bytesPerLine);
    return b;
}

void addPcx(std::vector<Fixture>& f) {
    // The 8-bit palette trailer: a 0x0C marker followed by 256 RGB entries, all black except those
    // set below.
    Bytes vga(769, 0);
    vga[0] = 0x0C;
    auto setVga = [&](int i, uint32_t rgb) {
        vga[size_t(1 + i * 3)] = uint8_t(rgb >> 16);
        vga[size_t(2 + i * 3)] = uint8_t(rgb >> 8);
        vga[size_t(3 + i * 3)] = uint8_t(rgb);
    };
    setVga(0, 0xFF0000);
    setVga(1, 0x00FF00);
    setVga(2, 0x0000FF);
    setVga(0xC5, 0xFFFFFF);
    // Index 0xC5 needs a run of one, since a byte of 0xC0 and above starts a run.
    Bytes data = {0xC2, 0, 0xC2, 1, 2, 0xC1, 0xC5, 2, 0xC1, 0xC5};
    // The top row is two runs: 0xC2 0 gives red red and 0xC2 1 gives green green. The bottom row
    // is 2, 0xC1 0xC5, 2, 0xC1 0xC5: blue, white, blue, white.
    f.push_back({"pcx 8-bit",
                 cat(cat(pcxHeader(8, 1, 4, 2, 4), data), vga),
                 4,
                 2,
                 {kRed, kRed, kGreen, kGreen, kBlue, kWhite, kBlue, kWhite},
                 0});
    // Three planes of 8 bits: each row is all red, then all green, then all blue.
    Bytes rgb = {0xC1, 0xFF, 0, 0, 0xC1, 0xFF, 0, 0, 0, 0xC1, 0xFF, 0, 0xC1, 0xFF, 0xC2, 0xFF};
    // Per row each plane has two bytes. The top row is R 255,0 / G 0,255 / B 0,0, giving red,
    // green. The bottom row is R 0,0 / G 0,0 / B 255,255, with 0xC2 0xFF as a run of two, giving
    // blue, white.
    f.push_back({"pcx 24-bit", cat(pcxHeader(8, 3, 2, 2, 2), rgb), 2, 2, kFour, 0});
    // One plane, one bit per pixel, rows padded to 2 bytes. A set bit is white, so 0x80 reads
    // white then black.
    f.push_back({"pcx mono",
                 cat(pcxHeader(1, 1, 2, 2, 2), {0x80, 0, 0x40, 0}),
                 2,
                 2,
                 {kWhite, kBlack, kBlack, kWhite},
                 0});
    // The 16-entry header palette is black except the four indices the image uses.
    std::vector<uint32_t> ega(16, 0);
    ega[1] = 0xFF0000;
    ega[2] = 0x00FF00;
    ega[4] = 0x0000FF;
    ega[15] = 0xFFFFFF;
    // Indices 1 2 / 4 15, one bit in each of four planes.
    Bytes planes = {0x80, 0, 0x40, 0, 0, 0, 0, 0, 0x40, 0, 0x40, 0, 0xC1, 0xC0, 0, 0x40, 0};
    // Each row holds four planes of two bytes, and plane k gives bit k of the index. In the top
    // row plane 0 sets pixel 0 and plane 1 sets pixel 1, giving indices 1 and 2. In the bottom row
    // pixel 1 has all four planes set, giving 15, and plane 2's byte 0xC0 has to be written as the
    // run 0xC1 0xC0.
    f.push_back({"pcx 16-colour planes", cat(pcxHeader(1, 4, 2, 2, 2, ega), planes), 2, 2, kFour, 0});
}

void addWbmp(std::vector<Fixture>& f) {
    // Type 0 and a zero header byte, then width 2 and height 2, then one byte per row where a set
    // bit is white.
    f.push_back({"wbmp", {0, 0, 2, 2, 0x80, 0x40}, 2, 2, {kWhite, kBlack, kBlack, kWhite}, 0});
    // The width is a multi-byte integer whose high bit means another byte follows: 0x81 0x02 is 1
    // × 128 + 2 = 130. The height is 1, and the row needs 17 bytes (130 bits rounded up).
    Bytes wide = {0, 0, 0x81, 0x02, 1};
    wide.resize(wide.size() + 17, 0);
    // The last byte covers pixels 128 to 135. Its bit 0x40 is pixel 129, the only white one.
    wide.back() = 0x40;
    std::vector<uint32_t> px(130, kBlack);
    px[129] = kWhite;
    f.push_back({"wbmp 130 wide", wide, 130, 1, px, 0});
}

} // namespace

// Pixels are row-major 0xRRGGBBAA and are written as 8-bit RGBA, split from the high byte down.
Bytes pngRgba(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    std::vector<Bytes> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                rows[y].push_back(uint8_t(pixels[y * width + x] >> (24 - 8 * c)));
    return png(width, height, PNG_COLOR_TYPE_RGBA, 8, false, rows);
}

Bytes gifWithIndices(int mapSize, const std::vector<int>& indices, int width, int height) {
    // The screen and the image share the given size, and a local map of mapSize entries, all the
    // same colour, is attached to the image alongside the default global map.
    GifSpec s;
    s.screenW = s.width = width;
    s.screenH = s.height = height;
    s.local.assign(size_t(mapSize), GifColorType{10, 20, 30});
    s.indices = indices;
    return gif(s);
}

Bytes bmpRle8(int width, int height, const Bytes& rle) {
    // RLE8 (compression 1) with the four-colour palette. The rle bytes become the pixel data
    // unchanged.
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bits = 8;
    s.compression = 1;
    s.palette = kBmpFour;
    s.pixels = rle;
    return bmp(s);
}

Bytes tgaRleGrey(int width, int height, const Bytes& packets) {
    // Image type 11 is run-length grey, 8 bits deep with top-left origin; packets are appended as
    // given.
    return cat(tgaHeader(11, 0, 0, 0, 0, width, height, 8, 0x20), packets);
}

std::vector<Fixture> allFixtures() {
    // Every call rebuilds every fixture, in the order PNG, JPEG, TIFF, GIF, JBIG when built, BMP,
    // TGA, PCX and WBMP.
    std::vector<Fixture> f;
    addPng(f);
    addJpeg(f);
    addTiff(f);
    addGif(f);
#ifdef QV_TEST_JBIG
    addJbig(f);
#endif
    addBmp(f);
    addTga(f);
    addPcx(f);
    addWbmp(f);
    return f;
}

} // namespace ImageFixtures
