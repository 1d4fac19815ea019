#include "JbigDecoder.h"

#ifdef QV_HAVE_JBIG
#include "PlatformSharedLibrary.h"

// jbig.h declares C functions without saying so.
extern "C" {
#include <jbig.h>
}
#endif

namespace {

constexpr size_t kHeaderSize = 20;
constexpr int kMaxPlanes = 8;

#ifdef QV_HAVE_JBIG
// The libjbig functions this decoder calls. libjbig is opened on the first JBIG picture to decode, not at
// start.
#define QV_JBIG_FUNCTIONS(F)                                                                                 \
    F(jbg_dec_init)                                                                                          \
    F(jbg_dec_free)                                                                                          \
    F(jbg_dec_maxsize)                                                                                       \
    F(jbg_dec_in)                                                                                            \
    F(jbg_dec_getwidth)                                                                                      \
    F(jbg_dec_getheight)                                                                                     \
    F(jbg_dec_getimage)                                                                                      \
    F(jbg_dec_merge_planes)

QV_LIBRARY_TABLE(JbigLibrary, QV_JBIG_FUNCTIONS);

// Null when libjbig cannot be loaded: no JBIG picture can be decoded then, as if each were damaged.
const JbigLibrary* libjbig() {
    return PlatformSharedLibrary::loadOnce<JbigLibrary>(QV_JBIG_SONAME);
}

struct DecoderState {
    const JbigLibrary& lib;
    jbg_dec_state s;
    explicit DecoderState(const JbigLibrary& library) : lib(library) { lib.jbg_dec_init(&s); }
    ~DecoderState() { lib.jbg_dec_free(&s); }
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;
};

struct GreyOutput {
    KitImage* image;
    size_t next;
    int maxValue;
};

// Merged planes arrive as one byte a pixel in row order, 0 black up to maxValue white.
void takeGrey(unsigned char* start, size_t len, void* file) {
    GreyOutput* out = static_cast<GreyOutput*>(file);
    size_t total = size_t(out->image->getWidth()) * size_t(out->image->getHeight());
    unsigned char* pixels = out->image->getPixels();
    for (size_t i = 0; i < len && out->next < total; ++i, ++out->next) {
        unsigned v = start[i] > out->maxValue ? 255 : (start[i] * 255u + out->maxValue / 2) / out->maxValue;
        unsigned char* p = pixels + out->next * 4;
        p[0] = p[1] = p[2] = static_cast<unsigned char>(v);
        p[3] = 255;
    }
}
#endif

} // namespace

bool JbigDecoder::available() {
#ifdef QV_HAVE_JBIG
    return true;
#else
    return false;
#endif
}

// The 20-byte header: lowest and highest resolution layer, planes, a zero byte, width, height, stripe rows,
// the two adaptive-template limits, the order and the options.
bool JbigDecoder::probe(const ImageBytes& in) {
    if (!in.has(0, kHeaderSize))
        return false;
    int dl = in.u8(0), d = in.u8(1), planes = in.u8(2);
    return dl <= d && planes >= 1 && in.u8(3) == 0 && in.be32(4) > 0 && in.be32(8) > 0 && in.be32(12) > 0 &&
           in.u8(16) <= 127 && in.u8(17) == 0 && (in.u8(18) & 0xF0) == 0 && (in.u8(19) & 0x80) == 0;
}

bool JbigDecoder::decode(const ImageBytes& in, KitImage& image) {
#ifdef QV_HAVE_JBIG
    if (!probe(in))
        return false;
    int planes = in.u8(2);
    // Limits from the header before libjbig allocates anything.
    if (planes > kMaxPlanes || !KitImage::sizeAllowed(in.be32(4), in.be32(8)))
        return false;
    const JbigLibrary* lib = libjbig();
    if (!lib)
        return false;
    DecoderState state(*lib);
    lib->jbg_dec_maxsize(&state.s, KitImage::kMaxSide, KitImage::kMaxSide);
    size_t used = 0;
    int rc = lib->jbg_dec_in(&state.s, const_cast<unsigned char*>(in.data()), in.size(), &used);
    if (rc != JBG_EOK)
        return false;
    unsigned long width = lib->jbg_dec_getwidth(&state.s), height = lib->jbg_dec_getheight(&state.s);
    if (!KitImage::sizeAllowed(int64_t(width), int64_t(height)) || jbg_dec_getplanes(&state.s) != planes)
        return false;
    if (!image.allocate(int64_t(width), int64_t(height)))
        return false;
    if (planes == 1) {
        // One plane: a set bit is black.
        const unsigned char* bits = lib->jbg_dec_getimage(&state.s, 0);
        if (!bits)
            return false;
        size_t rowBytes = (width + 7) / 8;
        for (unsigned long y = 0; y < height; ++y) {
            unsigned char* out = image.getRow(int(y));
            for (unsigned long x = 0; x < width; ++x, out += 4) {
                bool black = (bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                out[0] = out[1] = out[2] = black ? 0 : 255;
                out[3] = 255;
            }
        }
        return true;
    }
    GreyOutput out{&image, 0, (1 << planes) - 1};
    lib->jbg_dec_merge_planes(&state.s, 1, takeGrey, &out);
    return out.next == width * height;
#else
    (void)in;
    (void)image;
    return false;
#endif
}
