#pragma once
// Picture files generated in the test so that every expected pixel is known: JPEG through
// TurboJPEG, GIF through giflib (BMP files come from TestFiles.h).
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "GifFiles.h"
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

inline std::vector<uint8_t> EncodeGif(const GifSpec& desc) {
    AnimatedGifPlan plan;
    plan.ScreenWidth = desc.ScreenWidth;
    plan.ScreenHeight = desc.ScreenHeight;
    plan.BackgroundIndex = desc.BackgroundIndex;
    plan.Palette = desc.Palette;
    for (int frame = 0; frame <= desc.ExtraFrames; ++frame) {
        GifFramePlan f = GifFramePlan::Solid(desc.Left, desc.Top, desc.Width, desc.Height, 0);
        if (frame == 0) f.Indices = desc.Indices;
        f.TransparentIndex = desc.TransparentIndex;
        f.Interlaced = desc.Interlaced;
        plan.Frames.push_back(std::move(f));
    }
    return EncodeAnimatedGif(plan);
}

}  // namespace qs::test
