#pragma once
// GIF files written through giflib with every block the animation reads under the test's control:
// frames with their own rectangle, colour indices, control block (delay, disposal, transparent
// index), extra control blocks, and the repeat block.
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qs::test {

struct GifFramePlan {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Indices;  // Width x Height, row by row
    bool Control = true;           // write a graphic control block
    int DelayCs = 10;              // hundredths of a second
    int Disposal = 0;
    int TransparentIndex = -1;
    std::vector<int> ExtraDelaysCs;  // further control blocks before the image (delays only)
    bool Interlaced = false;
    std::vector<uint32_t> LocalPalette;  // 0xRRGGBB; empty: the global one

    // A frame of one colour index over the rectangle.
    static GifFramePlan Solid(int left, int top, int width, int height, uint8_t index) {
        GifFramePlan f;
        f.Left = left, f.Top = top, f.Width = width, f.Height = height;
        f.Indices.assign(static_cast<size_t>(width) * height, index);
        return f;
    }
};

struct AnimatedGifPlan {
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int BackgroundIndex = 0;
    std::vector<uint32_t> Palette;  // 0xRRGGBB, padded to a power of two
    bool Loops = false;
    std::vector<GifFramePlan> Frames;
};

inline int GifWriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A colour map of the palette, padded with black to a power of two (at least 2 entries).
inline ColorMapObject* MakeGifMap(const std::vector<uint32_t>& palette) {
    int colors = 2;
    while (colors < static_cast<int>(palette.size())) colors *= 2;
    std::vector<GifColorType> entries(static_cast<size_t>(colors));
    for (size_t i = 0; i < palette.size(); ++i)
        entries[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                      static_cast<GifByteType>(palette[i])};
    return GifMakeMapObject(colors, entries.data());
}

inline bool PutGifControl(GifFileType* gif, int delayCs, int disposal, int transparentIndex) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = disposal;
    gcb.DelayTime = delayCs;
    gcb.TransparentColor = transparentIndex;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
}

inline bool PutGifLoopBlock(GifFileType* gif) {
    static const GifByteType id[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType repeat[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof id, id) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof repeat, repeat) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

inline bool PutGifFrame(GifFileType* gif, const GifFramePlan& f) {
    bool ok = true;
    if (f.Control) ok = PutGifControl(gif, f.DelayCs, f.Disposal, f.TransparentIndex);
    for (int delay : f.ExtraDelaysCs) ok = ok && PutGifControl(gif, delay, f.Disposal, f.TransparentIndex);
    ColorMapObject* local = f.LocalPalette.empty() ? nullptr : MakeGifMap(f.LocalPalette);
    ok = ok && EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlaced, local) == GIF_OK;
    if (local) GifFreeMapObject(local);
    // Interlaced images are written in pass order.
    std::vector<int> rows;
    if (f.Interlaced) {
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < f.Height; y += step[pass]) rows.push_back(y);
    } else {
        for (int y = 0; y < f.Height; ++y) rows.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(f.Width));
    for (int y : rows) {
        std::memcpy(line.data(), f.Indices.data() + static_cast<size_t>(y) * f.Width, line.size());
        ok = ok && EGifPutLine(gif, line.data(), f.Width) == GIF_OK;
    }
    // giflib keeps its copy of a local colour table until the next frame with one, and loses it when
    // the next frame has none: free it here.
    if (gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    return ok;
}

inline std::vector<uint8_t> EncodeAnimatedGif(const AnimatedGifPlan& plan) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, GifWriteToVector, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    ColorMapObject* map = MakeGifMap(plan.Palette);
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, plan.ScreenWidth, plan.ScreenHeight, 8, plan.BackgroundIndex, map) == GIF_OK;
    if (plan.Loops) ok = ok && PutGifLoopBlock(gif);
    for (const GifFramePlan& f : plan.Frames) ok = ok && PutGifFrame(gif, f);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    if (!ok) throw std::runtime_error("GIF encoding failed");
    return bytes;
}

}  // namespace qs::test
