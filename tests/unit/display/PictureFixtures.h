#pragma once
// Picture files generated in the test so that every expected pixel is known: JPEG through
// TurboJPEG, GIF through giflib (BMP files come from TestFiles.h).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "TestFiles.h"
#include "core/Bitmap32.h"

namespace qs::test {

// A JPEG of tightly packed pixels in the given TurboJPEG pixel format.
inline std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, TJPF format, int quality = 95) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, pixels, width, 0, height, format, &out, &size, TJSAMP_444, quality, 0);
    std::vector<uint8_t> bytes;
    if (rc == 0) bytes.assign(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    if (rc != 0) throw std::runtime_error("JPEG encoding failed");
    return bytes;
}

inline std::vector<uint8_t> EncodeJpeg(const Bitmap32& picture, int quality = 95) {
    return EncodeJpeg(reinterpret_cast<const uint8_t*>(picture.Bits()), picture.Width(), picture.Height(), TJPF_BGRA,
                      quality);
}

// Every channel of actual within tolerance of expected; JPEG and resampling are not exact.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 4) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>(actual >> shift & 0xFF), e = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got " << actual << " want " << expected;
    }
    return ::testing::AssertionSuccess();
}

struct GifSpec {
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int BackgroundIndex = 0;
    std::vector<uint32_t> Palette;  // 0xRRGGBB, padded to a power of two
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Indices;  // Width x Height
    int TransparentIndex = -1;
    bool Interlaced = false;
    int ExtraFrames = 0;  // further frames (all index 0) after the first
};

inline int GifWriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

inline std::vector<uint8_t> EncodeGif(const GifSpec& desc) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, GifWriteToVector, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    int colors = 2;
    while (colors < static_cast<int>(desc.Palette.size())) colors *= 2;
    std::vector<GifColorType> palette(static_cast<size_t>(colors));
    for (size_t i = 0; i < desc.Palette.size(); ++i)
        palette[i] = {static_cast<GifByteType>(desc.Palette[i] >> 16), static_cast<GifByteType>(desc.Palette[i] >> 8),
                      static_cast<GifByteType>(desc.Palette[i])};
    ColorMapObject* map = GifMakeMapObject(colors, palette.data());
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, desc.ScreenWidth, desc.ScreenHeight, 8, desc.BackgroundIndex, map) == GIF_OK;
    for (int frame = 0; ok && frame <= desc.ExtraFrames; ++frame) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = 10;
        gcb.TransparentColor = desc.TransparentIndex;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
             EGifPutImageDesc(gif, desc.Left, desc.Top, desc.Width, desc.Height, desc.Interlaced, nullptr) == GIF_OK;
        // Interlaced images are written in pass order.
        std::vector<int> rows;
        if (desc.Interlaced) {
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < desc.Height; y += step[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < desc.Height; ++y) rows.push_back(y);
        }
        for (int y : rows) {
            std::vector<GifPixelType> line(static_cast<size_t>(desc.Width), 0);
            if (frame == 0) std::memcpy(line.data(), desc.Indices.data() + static_cast<size_t>(y) * desc.Width, line.size());
            ok = ok && EGifPutLine(gif, line.data(), desc.Width) == GIF_OK;
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    if (!ok) throw std::runtime_error("GIF encoding failed");
    return bytes;
}

}  // namespace qs::test
