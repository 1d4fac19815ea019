#include "JpegDecoder.h"

#include "PlatformSharedLibrary.h"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace {

// The libjpeg functions this decoder calls. libjpeg is opened on the first JPEG picture to decode, not at
// start.
#define QV_JPEG_FUNCTIONS(F)                                                                                 \
    F(jpeg_std_error)                                                                                        \
    F(jpeg_CreateDecompress)                                                                                 \
    F(jpeg_destroy_decompress)                                                                               \
    F(jpeg_mem_src)                                                                                          \
    F(jpeg_read_header)                                                                                      \
    F(jpeg_start_decompress)                                                                                 \
    F(jpeg_read_scanlines)                                                                                   \
    F(jpeg_finish_decompress)

QV_LIBRARY_TABLE(JpegLibrary, QV_JPEG_FUNCTIONS);

// Null when libjpeg cannot be loaded: no JPEG picture can be decoded then, as if each were damaged.
const JpegLibrary* libjpeg() {
    return PlatformSharedLibrary::loadOnce<JpegLibrary>(QV_JPEG_SONAME);
}

// A progressive picture needs a handful of scans; thousands of them only burn time.
constexpr int kMaxScans = 1000;

struct QuietError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool truncated;
};

// Everything the libjpeg session touches. Plain data only: errors leave by longjmp, which must not skip a
// destructor.
struct JpegSession {
    const JpegLibrary* lib;
    const ImageBytes* in;
    KitImage* image;
    jpeg_decompress_struct cinfo;
    QuietError err;
    jpeg_progress_mgr progress;
};

void errorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<QuietError*>(cinfo->err)->jump, 1);
}

// Warnings are not printed; running out of data is remembered, since libjpeg would otherwise finish the
// picture in grey.
void emitMessage(j_common_ptr cinfo, int level) {
    QuietError* err = reinterpret_cast<QuietError*>(cinfo->err);
    if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
}

void outputMessage(j_common_ptr) {}

void checkProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        errorExit(cinfo);
}

// Adobe writes CMYK inverted; others write it plain.
void cmykRowToRgba(const JSAMPLE* src, unsigned char* dst, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, src += 4, dst += 4) {
        unsigned c = src[0], m = src[1], y = src[2], k = src[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        dst[0] = JSAMPLE((c * k + 127) / 255);
        dst[1] = JSAMPLE((m * k + 127) / 255);
        dst[2] = JSAMPLE((y * k + 127) / 255);
        dst[3] = 255;
    }
}

// A Huffman-coded single-scan picture spends at least two bits on every 8x8 block (the DC difference and
// the end of block), so the bytes left after the header bound its size; progressive and arithmetic-coded
// pictures can be smaller and are left to the general limits.
bool plausible(j_decompress_ptr cinfo) {
    if (cinfo->progressive_mode || cinfo->arith_code)
        return true;
    uint64_t blocks = uint64_t((cinfo->image_width + 7) / 8) * uint64_t((cinfo->image_height + 7) / 8);
    return blocks <= uint64_t(cinfo->src->bytes_in_buffer) * 4 + 64;
}

// Runs the whole libjpeg session. No C++ object with a destructor lives in this frame or below it, so the
// longjmp on error is safe.
bool runSession(JpegSession* s) {
    const JpegLibrary& lib = *s->lib;
    j_decompress_ptr cinfo = &s->cinfo;
    cinfo->err = lib.jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = errorExit;
    s->err.pub.emit_message = emitMessage;
    s->err.pub.output_message = outputMessage;
    s->err.truncated = false;
    if (setjmp(s->err.jump)) {
        lib.jpeg_destroy_decompress(cinfo);
        return false;
    }
    lib.jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    s->progress.progress_monitor = checkProgress;
    cinfo->progress = &s->progress;
    lib.jpeg_mem_src(cinfo, s->in->data(), static_cast<unsigned long>(s->in->size()));
    lib.jpeg_read_header(cinfo, TRUE);
    if (!KitImage::sizeAllowed(cinfo->image_width, cinfo->image_height) || !plausible(cinfo)) {
        lib.jpeg_destroy_decompress(cinfo);
        return false;
    }
    bool cmyk = cinfo->num_components == 4;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    lib.jpeg_start_decompress(cinfo);
    JSAMPARRAY cmykRow = nullptr;
    if (cmyk)
        cmykRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                              cinfo->output_width * 4, 1);
    if (!s->image->allocate(cinfo->output_width, cinfo->output_height)) {
        lib.jpeg_destroy_decompress(cinfo);
        return false;
    }
    while (cinfo->output_scanline < cinfo->output_height && !s->err.truncated) {
        unsigned char* out = s->image->getRow(int(cinfo->output_scanline));
        if (cmyk) {
            lib.jpeg_read_scanlines(cinfo, cmykRow, 1);
            cmykRowToRgba(cmykRow[0], out, cinfo->output_width, cinfo->saw_Adobe_marker);
        } else {
            JSAMPROW row = out;
            lib.jpeg_read_scanlines(cinfo, &row, 1);
        }
    }
    if (!s->err.truncated)
        lib.jpeg_finish_decompress(cinfo);
    lib.jpeg_destroy_decompress(cinfo);
    return !s->err.truncated;
}

} // namespace

bool JpegDecoder::probe(const ImageBytes& in) {
    return in.has(0, 3) && in.u8(0) == 0xFF && in.u8(1) == 0xD8 && in.u8(2) == 0xFF;
}

bool JpegDecoder::decode(const ImageBytes& in, KitImage& image) {
    if (!probe(in))
        return false;
    const JpegLibrary* lib = libjpeg();
    if (!lib)
        return false;
    JpegSession s{};
    s.lib = lib;
    s.in = &in;
    s.image = &image;
    return runSession(&s);
}
