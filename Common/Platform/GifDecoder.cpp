#include "GifDecoder.h"

#include "PlatformSharedLibrary.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <vector>

namespace {

// The giflib functions this decoder calls. giflib is opened on the first GIF picture to decode, not at start.
#define QV_GIF_FUNCTIONS(F)                                                                                  \
    F(DGifOpen)                                                                                              \
    F(DGifCloseFile)                                                                                         \
    F(DGifGetRecordType)                                                                                     \
    F(DGifGetExtension)                                                                                      \
    F(DGifGetExtensionNext)                                                                                  \
    F(DGifExtensionToGCB)                                                                                    \
    F(DGifGetImageDesc)                                                                                      \
    F(DGifGetLine)

QV_LIBRARY_TABLE(GifLibrary, QV_GIF_FUNCTIONS);

// Null when giflib cannot be loaded: no GIF picture can be decoded then, as if each were damaged.
const GifLibrary* giflib() {
    return PlatformSharedLibrary::loadOnce<GifLibrary>(QV_GIF_SONAME);
}

struct MemoryFile {
    const ImageBytes* in;
    size_t pos;
};

int readProc(GifFileType* gif, GifByteType* out, int n) {
    MemoryFile* f = static_cast<MemoryFile*>(gif->UserData);
    if (n <= 0)
        return 0;
    size_t count = std::min(size_t(n), f->in->remaining(f->pos));
    std::memcpy(out, f->in->data() + f->pos, count);
    f->pos += count;
    return int(count);
}

struct GifCloser {
    const GifLibrary& lib;
    GifFileType* gif;
    ~GifCloser() {
        if (gif) {
            int error = 0;
            lib.DGifCloseFile(gif, &error);
        }
    }
};

// Skips an extension, keeping the transparent index of a graphic control block.
bool readExtension(const GifLibrary& lib, GifFileType* gif, int& transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (lib.DGifGetExtension(gif, &code, &block) != GIF_OK)
        return false;
    while (block) {
        if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
            GraphicsControlBlock gcb;
            if (lib.DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                transparent = gcb.TransparentColor;
            code = 0; // only the first block of it counts
        }
        if (lib.DGifGetExtensionNext(gif, &block) != GIF_OK)
            return false;
    }
    return true;
}

// A 12-bit LZW code stands for at most 4096 pixels, and the codes before the table fills give fewer than
// 8.4 million together: the bytes left bound the frame's size.
bool plausible(const GifImageDesc& d, size_t bytesLeft) {
    return uint64_t(d.Width) * uint64_t(d.Height) <= uint64_t(bytesLeft) * 2731 + 4096 * 4096 / 2;
}

bool readFrame(const GifLibrary& lib, GifFileType* gif, int transparent, KitImage& image) {
    if (lib.DGifGetImageDesc(gif) != GIF_OK)
        return false;
    const GifImageDesc& d = gif->Image;
    const MemoryFile* file = static_cast<const MemoryFile*>(gif->UserData);
    if (d.Left < 0 || d.Top < 0 || !KitImage::sizeAllowed(d.Width, d.Height) ||
        !plausible(d, file->in->remaining(file->pos)))
        return false;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors)
        return false;
    // The canvas is the logical screen, grown to hold the frame when a writer got the screen wrong. What the
    // frame leaves uncovered stays transparent.
    int64_t canvasW = std::max<int64_t>(gif->SWidth, int64_t(d.Left) + d.Width);
    int64_t canvasH = std::max<int64_t>(gif->SHeight, int64_t(d.Top) + d.Height);
    if (!image.allocate(canvasW, canvasH))
        return false;
    std::vector<GifPixelType> line(size_t(d.Width));
    // Interlaced rows come in four passes.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        int start = d.Interlace ? kStart[pass] : 0;
        int step = d.Interlace ? kStep[pass] : 1;
        for (int y = start; y < d.Height; y += step) {
            if (lib.DGifGetLine(gif, line.data(), d.Width) != GIF_OK)
                return false;
            unsigned char* out = image.getRow(d.Top + y) + size_t(d.Left) * 4;
            for (int x = 0; x < d.Width; ++x, out += 4) {
                int index = line[size_t(x)];
                if (index == transparent)
                    continue;
                if (index >= map->ColorCount)
                    return false;
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
                out[3] = 255;
            }
        }
    }
    return true;
}

} // namespace

bool GifDecoder::probe(const ImageBytes& in) {
    return in.has(0, 6) &&
           (std::memcmp(in.data(), "GIF87a", 6) == 0 || std::memcmp(in.data(), "GIF89a", 6) == 0);
}

bool GifDecoder::decode(const ImageBytes& in, KitImage& image) {
    if (!probe(in))
        return false;
    const GifLibrary* lib = giflib();
    if (!lib)
        return false;
    MemoryFile file{&in, 0};
    int error = 0;
    GifCloser gif{*lib, lib->DGifOpen(&file, readProc, &error)};
    if (!gif.gif)
        return false;
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (lib->DGifGetRecordType(gif.gif, &type) != GIF_OK)
            return false;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
            return readFrame(*lib, gif.gif, transparent, image);
        case EXTENSION_RECORD_TYPE:
            if (!readExtension(*lib, gif.gif, transparent))
                return false;
            break;
        default:
            return false; // the trailer before any frame, or garbage
        }
    }
}
