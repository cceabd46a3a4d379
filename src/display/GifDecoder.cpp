#include "display/GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "display/FileBytes.h"

namespace qs {
namespace {

constexpr int64_t kMaxGifBytes = int64_t{256} << 20;

struct MemoryInput {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), input->bytes->size() - input->position);
    std::memcpy(buffer, input->bytes->data() + input->position, n);
    input->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void Fail(const std::string& path, int error) {
    const char* text = GifErrorString(error);
    throw PictureError(path + ": " + (text ? text : "damaged GIF"));
}

uint32_t PaletteColor(const ColorMapObject* map, int index) {
    if (!map || index < 0 || index >= map->ColorCount) return 0xFF000000u;
    const GifColorType& c = map->Colors[index];
    return 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
}

// The row order of an interlaced image: four passes of every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    return rows;
}

struct FirstFrame {
    GifImageDesc desc{};
    int transparentIndex = NO_TRANSPARENT_COLOR;
    std::vector<GifPixelType> indices;
    std::vector<bool> rowDone;
};

void SkipExtension(GifFileType* gif, const std::string& path, FirstFrame& frame) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) Fail(path, gif->Error);
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) frame.transparentIndex = gcb.TransparentColor;
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) Fail(path, gif->Error);
    }
}

// Reads the image rows; stops quietly at damage, keeping the rows read so far.
void ReadRows(GifFileType* gif, FirstFrame& frame) {
    const int w = frame.desc.Width, h = frame.desc.Height;
    frame.indices.assign(static_cast<size_t>(w) * h, 0);
    frame.rowDone.assign(static_cast<size_t>(h), false);
    for (int y : RowOrder(h, frame.desc.Interlace)) {
        if (DGifGetLine(gif, frame.indices.data() + static_cast<size_t>(y) * w, w) == GIF_ERROR) return;
        frame.rowDone[static_cast<size_t>(y)] = true;
    }
}

FirstFrame ReadFirstFrame(GifFileType* gif, const std::string& path) {
    FirstFrame frame;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) Fail(path, gif->Error);
        if (type == EXTENSION_RECORD_TYPE) {
            SkipExtension(gif, path, frame);
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) Fail(path, gif->Error);
            frame.desc = gif->Image;
            CheckPictureSize(path, frame.desc.Width, frame.desc.Height);
            ReadRows(gif, frame);
            return frame;
        } else if (type == TERMINATE_RECORD_TYPE) {
            throw PictureError(path + ": GIF without an image");
        }
    }
}

}  // namespace

DecodedPicture GifDecoder::Decode(const std::string& path, PictureFormat, const DecodeSizeHint&) {
    const std::vector<uint8_t> bytes = ReadPictureFile(path, kMaxGifBytes);
    MemoryInput input{&bytes};
    int error = 0;
    GifHandle gif(DGifOpen(&input, ReadFromMemory, &error));
    if (!gif) Fail(path, error);

    const FirstFrame frame = ReadFirstFrame(gif.get(), path);
    const GifImageDesc& d = frame.desc;
    // A GIF that declares no screen size is as large as its first frame reaches.
    int width = gif->SWidth, height = gif->SHeight;
    if (width <= 0 || height <= 0) {
        width = d.Left + d.Width;
        height = d.Top + d.Height;
    }
    CheckPictureSize(path, width, height);

    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) throw PictureError(path + ": GIF without a colour table");
    DecodedPicture picture;
    picture.Natural = {width, height};
    picture.Pixels.SetSize(width, height);
    const bool transparent = frame.transparentIndex != NO_TRANSPARENT_COLOR;
    uint32_t fill = PaletteColor(gif->SColorMap, gif->SBackGroundColor);
    if (transparent) {
        picture.HasAlpha = true;
        picture.TransparentKey = PaletteColor(map, frame.transparentIndex);
        fill = *picture.TransparentKey & 0x00FFFFFFu;
    }
    std::fill(picture.Pixels.Bits(), picture.Pixels.Bits() + static_cast<size_t>(width) * height, fill);

    for (int y = 0; y < d.Height; ++y) {
        const int ty = d.Top + y;
        if (!frame.rowDone[static_cast<size_t>(y)] || ty < 0 || ty >= height) continue;
        const GifPixelType* row = frame.indices.data() + static_cast<size_t>(y) * d.Width;
        uint32_t* out = picture.Pixels.Row(ty);
        for (int x = 0; x < d.Width; ++x) {
            const int tx = d.Left + x;
            if (tx >= width) break;
            if (tx < 0 || (transparent && row[x] == frame.transparentIndex)) continue;
            out[tx] = PaletteColor(map, row[x]);
        }
    }
    return picture;
}

}  // namespace qs
