/*
 * Checks copying, stretching, filling and blending of 32-bit bitmaps in two ways. Small cases
 * worked out by hand pin down clipping, sampling and rounding; then the fast forms must equal the
 * plain ones in the reference namespace bit for bit on seeded random pictures. A case usually
 * fills a source with recognisable pixels, draws on a destination of known content and reads
 * pixels back, including some that must not change. Rectangles are left, top, right, bottom, with
 * right and bottom exclusive, and pixels hold alpha in the top byte.
 */
#include <gtest/gtest.h>

#include <random>

#include "TestBitmaps.h"
#include "core/Raster.h"

namespace qs {
namespace {

using test::Solid;

// Each pixel encodes its own position, so a misplaced one is recognised: (3, 1) holds 0xFF000103.
// Values stay distinct up to a width of 256.
Bitmap32 Numbered(int w, int h) {
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y * 256 + x));
    return b;
}

// Alpha is random too, independent of the colour channels. Each pixel takes one draw from the
// shared generator, so a change of size or call order changes everything drawn after it.
Bitmap32 RandomBitmap(std::mt19937& rng, int w, int h) {
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, static_cast<uint32_t>(rng()));
    return b;
}

// The expected value is x / 255 rounded to nearest in whole numbers: 127 gives 509 / 510 = 0 and
// 128 gives 511 / 510 = 1. Ties cannot occur because 255 is odd. The range includes 255 * 255 =
// 65025, the largest product of two channel values.
TEST(Div255Round, ExactOverTheWholeRange) {
    for (uint32_t x = 0; x <= 65535; ++x) ASSERT_EQ(Div255Round(x), (2 * x + 255) / 510) << x;
}

TEST(CopyPixelsTest, ClipsAgainstBothBitmaps) {
    Bitmap32 src = Numbered(4, 4);
    Bitmap32 dst = Solid(4, 4, 0xFF00FF00u);
    CopyPixels(dst, -1, 2, src, {0, 0, 4, 4});
    // Source column 1.. lands at column 0, rows 0..1 at rows 2..3.
    EXPECT_EQ(dst.Pixel(0, 2), src.Pixel(1, 0));
    EXPECT_EQ(dst.Pixel(2, 3), src.Pixel(3, 1));
    // Column 3 would need source column 4, which does not exist, and row 1 lies above the copy, so
    // both keep the fill.
    EXPECT_EQ(dst.Pixel(3, 2), 0xFF00FF00u);
    EXPECT_EQ(dst.Pixel(0, 1), 0xFF00FF00u);
}

// Cutting two columns and rows off the source rectangle must move the target by the same two, so
// source (0, 0) lands at (2, 2) and not at (0, 0).
TEST(CopyPixelsTest, SourceRectOutsideTheSourceCopiesOnlyThePartInside) {
    Bitmap32 src = Numbered(3, 3);
    Bitmap32 dst = Solid(5, 5, 0);
    CopyPixels(dst, 0, 0, src, {-2, -2, 3, 3});
    EXPECT_EQ(dst.Pixel(2, 2), src.Pixel(0, 0));
    EXPECT_EQ(dst.Pixel(1, 1), 0u);
    EXPECT_EQ(dst.Pixel(4, 4), src.Pixel(2, 2));
}

TEST(StretchNearestTest, OnePixelFillsTheDestination) {
    Bitmap32 src = Solid(1, 1, 0xFF123456u);
    Bitmap32 dst(3, 3);
    StretchNearest(dst, {0, 0, 3, 3}, src, {0, 0, 1, 1});
    EXPECT_EQ(dst, Solid(3, 3, 0xFF123456u));
}

TEST(StretchNearestTest, TakesThePixelUnderTheCentre) {
    Bitmap32 src = Numbered(2, 1);
    Bitmap32 dst(5, 1);
    StretchNearest(dst, {0, 0, 5, 1}, src, {0, 0, 2, 1});
    // Centres 0.5 .. 4.5 map to 0.2, 0.6, 1.0, 1.4, 1.8.
    const int expected[5] = {0, 0, 1, 1, 1};
    // Centre 2.5 maps to exactly 1.0, the border between the two source pixels, and must take the
    // right one.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.Pixel(x, 0), src.Pixel(expected[x], 0)) << x;
}

TEST(StretchNearestTest, ShrinkAndSkipSourceOutside) {
    Bitmap32 src = Numbered(4, 1);
    Bitmap32 dst = Solid(4, 1, 7);
    StretchNearest(dst, {0, 0, 2, 1}, src, {0, 0, 4, 1});
    // Two source pixels per target pixel: centres 0.5 and 1.5 map to 1.0 and 3.0, hence columns 1
    // and 3.
    EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(1, 0));
    EXPECT_EQ(dst.Pixel(1, 0), src.Pixel(3, 0));
    // Source rectangle half outside: destination pixels mapping outside stay.
    dst = Solid(4, 1, 7);
    StretchNearest(dst, {0, 0, 4, 1}, src, {-2, 0, 2, 1});
    EXPECT_EQ(dst.Pixel(0, 0), 7u);
    // Centre 1.5 maps to -0.5, which must count as column -1, outside; truncating toward zero
    // would wrongly draw column 0 here.
    EXPECT_EQ(dst.Pixel(1, 0), 7u);
    EXPECT_EQ(dst.Pixel(2, 0), src.Pixel(0, 0));
    EXPECT_EQ(dst.Pixel(3, 0), src.Pixel(1, 0));
}

TEST(CopyRectTest, SameSizeCopiesDifferentSizeScales) {
    Bitmap32 src = Numbered(2, 2);
    Bitmap32 dst(4, 4);
    CopyRect(dst, {2, 2, 4, 4}, src, {0, 0, 2, 2});
    EXPECT_EQ(dst.Pixel(3, 3), src.Pixel(1, 1));
    CopyRect(dst, {0, 0, 4, 4}, src, {0, 0, 2, 2});
    // Doubling maps centre 1.5 to 0.75, still in source pixel 0, and centre 2.5 to 1.25, in pixel
    // 1.
    EXPECT_EQ(dst.Pixel(1, 1), src.Pixel(0, 0));
    EXPECT_EQ(dst.Pixel(2, 1), src.Pixel(1, 0));
}

struct BlendCase {
    uint32_t Src, Dst;
    // Scales the source pixel's own alpha: the effective alpha is their product over 255.
    uint8_t Master;
    uint32_t Expected;
};

class BlendTable : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendTable, Pixel) {
    const BlendCase& c = GetParam();
    Bitmap32 src = Solid(1, 1, c.Src), dst = Solid(1, 1, c.Dst);
    BlendDraw(dst, 0, 0, src, src.BoundsRect(), c.Master);
    EXPECT_EQ(dst.Pixel(0, 0), c.Expected) << std::hex << c.Src << " over " << c.Dst;
}

// In the last case a = 191: red becomes 255 * 191 / 255 = 191 (BF), blue keeps 255 * 64 / 255 = 64
// (40), and the alpha 0x12 is untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlendTable,
    ::testing::Values(BlendCase{0xFFFFFFFFu, 0xFF000000u, 255, 0xFFFFFFFFu},  // opaque source replaces
                      BlendCase{0xFFFFFFFFu, 0xFF000000u, 0, 0xFF000000u},    // master 0 leaves
                      BlendCase{0x00FFFFFFu, 0xFF000000u, 255, 0xFF000000u},  // transparent pixel leaves
                      // a = 128: 255 * 128 / 255 = 128 white over black.
                      BlendCase{0xFFFFFFFFu, 0xFF000000u, 128, 0xFF808080u},
                      // Per-pixel 128 and master 128: a = round(64.25) = 64.
                      BlendCase{0x80FFFFFFu, 0xFF000000u, 128, 0xFF404040u},
                      // Channels separately; destination keeps its alpha.
                      BlendCase{0xFFFF0000u, 0x120000FFu, 191, 0x12BF0040u}));

TEST(FillAndAlpha, FillClipsSetAlphaKeepsColour) {
    Bitmap32 b(3, 2);
    // Clipped to the 3 by 2 bitmap, this leaves columns 0 and 1 of row 1. The value is stored as
    // it is, alpha included, without blending.
    FillRect(b, {-5, 1, 2, 9}, 0x11223344u);
    EXPECT_EQ(b.Pixel(0, 1), 0x11223344u);
    EXPECT_EQ(b.Pixel(2, 1), 0u);
    EXPECT_EQ(b.Pixel(0, 0), 0u);
    SetAlpha(b, 0xFF);
    EXPECT_EQ(b.Pixel(0, 1), 0xFF223344u);
    // A pixel the fill never reached was zero and now has alpha as well: SetAlpha works on the
    // whole bitmap.
    EXPECT_EQ(b.Pixel(2, 0), 0xFF000000u);
}

TEST(StretchBilinearTest, TwoPixelsToFourInterpolate) {
    Bitmap32 src(2, 1);
    src.SetPixel(0, 0, 0xFF000000u);
    src.SetPixel(1, 0, 0xFF0000FFu);
    Bitmap32 dst(4, 1);
    StretchBilinear(dst, {0, 0, 4, 1}, src, {0, 0, 2, 1});
    // Centres map to -0.25 (edge), 0.25, 0.75, 1.25 (edge): blue 0, 64, 191, 255.
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF000000u);
    // 255 * 0.25 = 63.75 rounds to 64 (40), and 255 * 0.75 = 191.25 to 191 (BF).
    EXPECT_EQ(dst.Pixel(1, 0), 0xFF000040u);
    EXPECT_EQ(dst.Pixel(2, 0), 0xFF0000BFu);
    EXPECT_EQ(dst.Pixel(3, 0), 0xFF0000FFu);
}

// At equal size each target centre falls on a source centre, so neighbours get no weight and even
// random alpha must come through exactly.
TEST(StretchBilinearTest, SameSizeIsACopy) {
    std::mt19937 rng(5);
    Bitmap32 src = RandomBitmap(rng, 7, 5);
    Bitmap32 dst(7, 5);
    StretchBilinear(dst, dst.BoundsRect(), src, src.BoundsRect());
    EXPECT_EQ(dst, src);
}

// The blended draw against the real-number formula: channel = (s a + d (255 - a)) / 255 with
// a = A M / 255, within one unit, over every source and destination value of a channel and a grid
// of pixel and master alphas. Rows are long enough for the vector path.
TEST(BlendDrawTest, WithinOneUnitOfTheFormula) {
    Bitmap32 src(256, 256), base(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The source value runs along x and the destination value along y, so one 256 by 256
            // draw covers all 65536 pairs. Alpha is added below for each round.
            src.SetPixel(x, y, static_cast<uint32_t>(x) * 0x010101u);
            base.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y) * 0x010101u);
        }
    for (uint32_t pixelAlpha : {0u, 1u, 77u, 128u, 200u, 254u, 255u}) {
        Bitmap32 alphaSrc = src;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) alphaSrc.SetPixel(x, y, (src.Pixel(x, y) & 0xFFFFFFu) | pixelAlpha << 24);
        // Steps of 15 hit both ends, 0 and 255.
        for (int master = 0; master <= 255; master += 15) {
            Bitmap32 dst = base;
            BlendDraw(dst, 0, 0, alphaSrc, alphaSrc.BoundsRect(), static_cast<uint8_t>(master));
            // Kept unrounded, so the tolerance of one unit has to absorb the rounding of the alpha
            // as well as that of the channel.
            const double a = pixelAlpha * master / 255.0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    // For x = 200, y = 100 and a = 128: (25600 + 12700) / 255 = 150.2, so 150 or
                    // 151 passes.
                    const double exact = (x * a + y * (255 - a)) / 255;
                    const uint32_t p = dst.Pixel(x, y);
                    ASSERT_EQ(p >> 24, 0xFFu);
                    for (int shift = 0; shift < 24; shift += 8)
                        ASSERT_NEAR(static_cast<double>((p >> shift) & 255), exact, 1.0)
                            << "s " << x << " d " << y << " A " << pixelAlpha << " M " << master;
                }
        }
    }
}

TEST(BlendDrawTest, LongRowsMatchThePlainForm) {
    std::mt19937 rng(11);
    // 1003 is odd, so a path taking pixels in even-sized groups also has a remainder to finish at
    // the end of each row.
    const Bitmap32 src = RandomBitmap(rng, 1003, 3), base = RandomBitmap(rng, 1003, 3);
    for (int master = 0; master <= 255; ++master) {
        Bitmap32 fast = base, plain = base;
        BlendDraw(fast, 0, 0, src, src.BoundsRect(), static_cast<uint8_t>(master));
        reference::BlendDraw(plain, 0, 0, src, src.BoundsRect(), static_cast<uint8_t>(master));
        ASSERT_EQ(fast, plain) << "master " << master;
    }
}

// The fast forms against the plain ones over random sizes, rectangles (partly outside) and pixels.
// A failure names the seed to replay.
Rect RandomRect(std::mt19937& rng, int w, int h) {
    std::uniform_int_distribution<int> x(-w / 2, w + w / 2), y(-h / 2, h + h / 2);
    int l = x(rng), t = y(rng);
    // The size may be zero, so empty rectangles occur, but right and bottom never lie before left
    // and top. For w = 40, left is -20 to 60 and right at most 100.
    return {l, t, l + std::uniform_int_distribution<int>(0, w)(rng), t + std::uniform_int_distribution<int>(0, h)(rng)};
}

TEST(FastAgainstReference, RandomCases) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // A fresh generator for each seed lets a failing case be replayed without running those
        // before it.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> size(1, 40);
        Bitmap32 src = RandomBitmap(rng, size(rng), size(rng));
        Bitmap32 base = RandomBitmap(rng, size(rng), size(rng));
        Rect s = RandomRect(rng, src.Width(), src.Height());
        Rect d = RandomRect(rng, base.Width(), base.Height());
        auto master = static_cast<uint8_t>(rng());

        // Both start from the same picture, so pixels outside the drawn area are compared too;
        // each later operation resets them first.
        Bitmap32 fast = base, plain = base;
        StretchNearest(fast, d, src, s);
        reference::StretchNearest(plain, d, src, s);
        ASSERT_EQ(fast, plain) << "StretchNearest differs, first seed " << seed;

        fast = plain = base;
        // Only the corner of d is used; the size comes from s.
        BlendDraw(fast, d.Left, d.Top, src, s, master);
        reference::BlendDraw(plain, d.Left, d.Top, src, s, master);
        ASSERT_EQ(fast, plain) << "BlendDraw differs, first seed " << seed;

        // Composite: base as the destination's size, src over a random picture under it.
        Bitmap32 under = RandomBitmap(rng, size(rng), size(rng));
        fast = plain = base;
        BlendComposite(fast, under, src, master);
        reference::BlendComposite(plain, under, src, master);
        ASSERT_EQ(fast, plain) << "BlendComposite differs, first seed " << seed;

        fast = plain = base;
        StretchBilinear(fast, d, src, s);
        reference::StretchBilinear(plain, d, src, s);
        ASSERT_EQ(fast, plain) << "StretchBilinear differs, first seed " << seed;
    }
}

// Targets large enough to be split over threads, shrinking and enlarging, against the plain form.
TEST(FastAgainstReference, LargeTargetsSplitOverThreads) {
    struct Case {
        int srcW, srcH;
        Rect dst;
    };
    // The first enlarges 3.456 times both ways; the second shrinks to 974 by 642 and starts three
    // columns left of the target.
    const Case cases[] = {{375, 250, {0, 0, 1296, 864}}, {1500, 1000, {-3, 5, 971, 647}}};
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        // The seed also picks the case, so a further case needs a higher loop bound.
        const Case& c = cases[seed - 1];
        std::mt19937 rng(seed);
        Bitmap32 src = RandomBitmap(rng, c.srcW, c.srcH);
        // Sized to the rectangle's right and bottom edges: the first case covers the whole target,
        // the second leaves the top five rows, which must stay unchanged.
        Bitmap32 base = RandomBitmap(rng, c.dst.Right, c.dst.Bottom);
        Bitmap32 fast = base, plain = base;
        StretchBilinear(fast, c.dst, src, src.BoundsRect());
        reference::StretchBilinear(plain, c.dst, src, src.BoundsRect());
        ASSERT_EQ(fast, plain) << "StretchBilinear differs, first seed " << seed;
    }
}

}  // namespace
}  // namespace qs
