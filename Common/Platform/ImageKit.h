#pragma once

#include "KitImage.h"

#include <cstddef>
#include <memory>

// Decodes a picture held in memory, its format found from its first bytes: PNG, JPEG, TIFF, GIF, BMP, TGA,
// PCX, WBMP, and JBIG where libjbig was found. Anything else (WMF among them) is refused like a damaged
// picture. Every size is checked against KitImage's limits before pixels are allocated; a truncated or
// hostile picture gives the error code, never a crash.
class ImageKit {
public:
    enum Format {
        FormatUnknown = 0,
        FormatPng,
        FormatJpeg,
        FormatGif,
        FormatTiff,
        FormatBmp,
        FormatJbig,
        FormatPcx,
        FormatTga,
        FormatWbmp,
    };

    static constexpr int kOk = 0;
    // The data library's code for "the picture cannot be decoded".
    static constexpr int kCannotDecode = 36;

    // 0 and a new picture in `out`, or kCannotDecode and `out` empty.
    static int decode(const unsigned char* data, size_t size, std::unique_ptr<KitImage>& out);

    // The format that the first bytes claim, without decoding; FormatUnknown when none does.
    static Format detectFormat(const unsigned char* data, size_t size);
};
