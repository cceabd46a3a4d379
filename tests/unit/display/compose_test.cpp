#include <gtest/gtest.h>

#include <random>

#include "TestBitmaps.h"
#include "core/Raster.h"
#include "display/Compose.h"

namespace qs {
namespace {

using test::Solid;

constexpr uint32_t kGreen = 0xFF00FF00u;  // the stage's background
constexpr uint32_t kRed = 0xFFFF0000u;

TEST(ComposePicture, OnePixelScaledFillsItsRectangleOnly) {
    Bitmap32 src = Solid(1, 1, 0x00FF0000u);  // transparent, but made opaque
    Bitmap32 dst = Solid(5, 5, kGreen);
    ComposePicture(src, dst, {1, 1, 4, 4}, true, nullptr);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 4;
            EXPECT_EQ(dst.Pixel(x, y), inside ? kRed : kGreen) << x << "," << y;
        }
    EXPECT_EQ(src.Pixel(0, 0), kRed);  // makeOpaque changed the source
}

TEST(ComposePicture, EqualSizeIsNotResampled) {
    Bitmap32 src(2, 2);
    src.SetPixel(0, 0, 0xFF010203u);
    src.SetPixel(1, 0, 0xFFFFFFFFu);
    src.SetPixel(0, 1, 0xFF000000u);
    src.SetPixel(1, 1, 0xFF405060u);
    Bitmap32 dst = Solid(4, 4, kGreen);
    ComposePicture(src, dst, {2, 2, 4, 4}, true, nullptr);
    EXPECT_EQ(dst.Pixel(2, 2), 0xFF010203u);
    EXPECT_EQ(dst.Pixel(3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Pixel(2, 3), 0xFF000000u);
    EXPECT_EQ(dst.Pixel(3, 3), 0xFF405060u);
}

TEST(ComposePicture, TransparentPixelsShowTheBackgroundWhenNotMadeOpaque) {
    Bitmap32 src(2, 1);
    src.SetPixel(0, 0, kRed);
    src.SetPixel(1, 0, 0x000000FFu);
    Bitmap32 dst = Solid(2, 1, kGreen);
    ComposePicture(src, dst, {0, 0, 2, 1}, false, nullptr);
    EXPECT_EQ(dst.Pixel(0, 0), kRed);
    EXPECT_EQ(dst.Pixel(1, 0), kGreen);
}

TEST(ComposePicture, DestinationKeepsItsAlpha) {
    Bitmap32 src = Solid(1, 1, kRed);
    Bitmap32 dst = Solid(1, 1, 0x1000FF00u);
    ComposePicture(src, dst, {0, 0, 1, 1}, true, nullptr);
    EXPECT_EQ(dst.Pixel(0, 0), 0x10FF0000u);
}

TEST(ComposePicture, MaskBlueBecomesTheAlpha) {
    Bitmap32 src = Solid(3, 1, kRed);
    Bitmap32 mask(3, 1);
    mask.SetPixel(0, 0, 0xFFFFFFFFu);  // white: shows
    mask.SetPixel(1, 0, 0xFF000080u);  // blue 128: half
    mask.SetPixel(2, 0, 0xFFFFFF00u);  // yellow has no blue: hides
    Bitmap32 dst = Solid(5, 1, kGreen);
    ComposePicture(src, dst, {1, 0, 4, 1}, true, &mask);
    EXPECT_EQ(dst.Pixel(0, 0), kGreen);
    EXPECT_EQ(dst.Pixel(1, 0), kRed);
    EXPECT_EQ(dst.Pixel(2, 0), 0xFF807F00u);  // 128/255 red over green
    EXPECT_EQ(dst.Pixel(3, 0), kGreen);
    EXPECT_EQ(dst.Pixel(4, 0), kGreen);
}

TEST(ComposePicture, MaskAlphaBlendsOverBlack) {
    // A mask pixel of alpha 0 leaves the black under it: hidden, whatever its colour.
    Bitmap32 src = Solid(2, 1, kRed);
    Bitmap32 mask(2, 1);
    mask.SetPixel(0, 0, 0x00FFFFFFu);
    mask.SetPixel(1, 0, 0xFFFFFFFFu);
    Bitmap32 dst = Solid(2, 1, kGreen);
    ComposePicture(src, dst, {0, 0, 2, 1}, true, &mask);
    EXPECT_EQ(dst.Pixel(0, 0), kGreen);
    EXPECT_EQ(dst.Pixel(1, 0), kRed);
}

TEST(ComposePicture, EmptyMaskHidesThePicture) {
    Bitmap32 src = Solid(2, 2, kRed);
    const Bitmap32 empty;
    Bitmap32 dst = Solid(4, 4, kGreen);
    ComposePicture(src, dst, {0, 0, 4, 4}, true, &empty);
    EXPECT_EQ(dst, Solid(4, 4, kGreen));
}

TEST(ComposePicture, RectanglePartlyOutsideIsCropped) {
    // Mode 2 with a larger picture: the visible part comes from the middle of the source.
    Bitmap32 src(4, 1);
    for (int x = 0; x < 4; ++x) src.SetPixel(x, 0, 0xFF000000u | static_cast<uint32_t>(x + 1));
    Bitmap32 dst = Solid(2, 1, kGreen);
    ComposePicture(src, dst, {-1, 0, 3, 1}, true, nullptr);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF000002u);
    EXPECT_EQ(dst.Pixel(1, 0), 0xFF000003u);
    Bitmap32 masked = Solid(2, 1, kGreen);
    Bitmap32 white = Solid(4, 1, 0xFFFFFFFFu);
    ComposePicture(src, masked, {-1, 0, 3, 1}, true, &white);
    EXPECT_EQ(masked, dst);
}

TEST(ComposePicture, NothingOutsideTheDestination) {
    Bitmap32 src = Solid(2, 2, kRed);
    Bitmap32 dst = Solid(3, 3, kGreen);
    ComposePicture(src, dst, {5, 5, 9, 9}, true, nullptr);
    ComposePicture(src, dst, {1, 1, 1, 3}, true, nullptr);
    EXPECT_EQ(dst, Solid(3, 3, kGreen));
}

TEST(DrawScaledBlended, SameAsOneLayerAcrossBands) {
    // Taller than one band of rows: the bands join without a seam.
    Bitmap32 src(3, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 3; ++x) src.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y * 30 << 8 | x * 90));
    Bitmap32 banded = Solid(20, 100, kGreen);
    DrawScaledBlended(banded, {2, -5, 18, 95}, src);
    Bitmap32 layer(20, 100);
    StretchBilinear(layer, {2, -5, 18, 95}, src, src.BoundsRect());
    // The source is opaque, so the blended result is the scaled pixel itself.
    for (int y = 0; y < 95; ++y)
        for (int x = 2; x < 18; ++x) ASSERT_EQ(banded.Pixel(x, y), layer.Pixel(x, y)) << x << "," << y;
    EXPECT_EQ(banded.Pixel(1, 10), kGreen);
    EXPECT_EQ(banded.Pixel(5, 97), kGreen);
}

// A 4K-sized draw is split over threads; it must equal the picture stretched whole and blended
// once, by the plain per-pixel forms. Rectangles partly off the target, pixels with random alpha.
TEST(DrawScaledBlended, LargeTargetMatchesTheWholeLayerDrawnOnce) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        std::mt19937 rng(seed);
        auto random = [&](int w, int h) {
            Bitmap32 b(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) b.SetPixel(x, y, static_cast<uint32_t>(rng()));
            return b;
        };
        const Bitmap32 src = random(seed == 1 ? 300 : 2000, seed == 1 ? 200 : 1300);
        const Bitmap32 base = random(1400, 900);
        const Rect dstRect = seed == 1 ? Rect{-7, 3, 1380, 950} : Rect{40, -20, 1400, 880};

        Bitmap32 fast = base;
        DrawScaledBlended(fast, dstRect, src);
        Bitmap32 layer(dstRect.Width(), dstRect.Height());
        reference::StretchBilinear(layer, layer.BoundsRect(), src, src.BoundsRect());
        Bitmap32 plain = base;
        reference::BlendDraw(plain, dstRect.Left, dstRect.Top, layer, layer.BoundsRect(), 255);
        ASSERT_EQ(fast, plain) << "differs, first seed " << seed;
    }
}

}  // namespace
}  // namespace qs
