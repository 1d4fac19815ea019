#include "ImageKit.h"

#include "BmpDecoder.h"
#include "GifDecoder.h"
#include "ImageBytes.h"
#include "JbigDecoder.h"
#include "JpegDecoder.h"
#include "PcxDecoder.h"
#include "PngDecoder.h"
#include "TgaDecoder.h"
#include "TiffDecoder.h"
#include "WbmpDecoder.h"

#include <new>

namespace {

struct Decoder {
    ImageKit::Format format;
    bool (*probe)(const ImageBytes&);
    bool (*decode)(const ImageBytes&, KitImage&);
};

// Formats with a signature first; Targa and WBMP, which have none, last.
const Decoder kDecoders[] = {
    {ImageKit::FormatPng, PngDecoder::probe, PngDecoder::decode},
    {ImageKit::FormatJpeg, JpegDecoder::probe, JpegDecoder::decode},
    {ImageKit::FormatGif, GifDecoder::probe, GifDecoder::decode},
    {ImageKit::FormatTiff, TiffDecoder::probe, TiffDecoder::decode},
    {ImageKit::FormatBmp, BmpDecoder::probe, BmpDecoder::decode},
    {ImageKit::FormatJbig, JbigDecoder::probe, JbigDecoder::decode},
    {ImageKit::FormatPcx, PcxDecoder::probe, PcxDecoder::decode},
    {ImageKit::FormatTga, TgaDecoder::probe, TgaDecoder::decode},
    {ImageKit::FormatWbmp, WbmpDecoder::probe, WbmpDecoder::decode},
};

} // namespace

ImageKit::Format ImageKit::detectFormat(const unsigned char* data, size_t size) {
    ImageBytes in(data, size);
    for (const Decoder& d : kDecoders)
        if (d.probe(in))
            return d.format;
    return FormatUnknown;
}

int ImageKit::decode(const unsigned char* data, size_t size, std::unique_ptr<KitImage>& out) {
    out.reset();
    ImageBytes in(data, size);
    try {
        // Every decoder whose header check passes gets its turn: the formats without a signature can match
        // by chance.
        for (const Decoder& d : kDecoders) {
            if (!d.probe(in))
                continue;
            auto image = std::make_unique<KitImage>();
            if (d.decode(in, *image) && image->isValid()) {
                out = std::move(image);
                return kOk;
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while decoding: this picture cannot be shown.
    }
    return kCannotDecode;
}
