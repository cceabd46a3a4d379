/*
 * Pins exact pixel results for the image flags, the grey conversion, the conversion of colour
 * values to pixels and exact colour replacement. Bitmaps of a few pixels are filled with values
 * that tell where each pixel came from, changed in place, and read back one pixel at a time.
 * Expected values are worked out by hand, so a change in weights, rounding, channel order or alpha
 * handling shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "display/Colors.h"
#include "display/ImageFlags.h"

namespace qs {
namespace {

// 3 x 2 with every pixel distinct: 0xFF0000yx.
Bitmap32 Numbered() {
    Bitmap32 b(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y << 4 | x));
    return b;
}

// Repeats the formula of Numbered(), so N(2, 0) = 0xFF000002 names the pixel that started at
// column 2, row 0.
uint32_t N(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 4 | x); }

TEST(ApplyImageFlags, MirrorFlipAndBoth) {
    struct Case {
        int32_t flags;
        uint32_t topLeft, bottomRight;
    };
    // Two opposite corners tell all four results apart: the mirror brings (2, 0) to the top left,
    // the flip (0, 1), both together (2, 1).
    const Case cases[] = {
        {0, N(0, 0), N(2, 1)},
        {1, N(2, 0), N(0, 1)},
        {2, N(0, 1), N(2, 0)},
        {3, N(2, 1), N(0, 0)},  // 180 degrees
        {8, N(0, 0), N(2, 1)},  // unknown bits do nothing
    };
    for (const Case& c : cases) {
        Bitmap32 b = Numbered();
        ApplyImageFlags(b, c.flags);
        EXPECT_EQ(b.Pixel(0, 0), c.topLeft) << c.flags;
        EXPECT_EQ(b.Pixel(2, 1), c.bottomRight) << c.flags;
    }
}

TEST(ApplyImageFlags, OddHeightFlipKeepsTheMiddleRow) {
    Bitmap32 b(1, 3);
    for (int y = 0; y < 3; ++y) b.SetPixel(0, y, static_cast<uint32_t>(y));
    ApplyImageFlags(b, kFlagFlip);
    EXPECT_EQ(b.Pixel(0, 0), 2u);
    EXPECT_EQ(b.Pixel(0, 1), 1u);
    EXPECT_EQ(b.Pixel(0, 2), 0u);
}

TEST(GreyPixel, WeightsAndHalvesToEven) {
    struct Case {
        uint32_t in, out;
    };
    // The inputs 25.5 and 76.5 separate halves-to-even from rounding up, which would give 77 for
    // blue.
    const Case cases[] = {
        {0xFFFF0000u, 0xFF1A1A1Au},  // red: Round(25.5) = 26
        {0xFF0000FFu, 0xFF4C4C4Cu},  // blue: Round(76.5) = 76
        {0xFF00FF00u, 0xFF999999u},  // green: 153
        {0xFFFFFFFFu, 0xFFFFFFFFu},
        {0x00FF0000u, 0x001A1A1Au},  // alpha kept (a transparent GIF pixel stays transparent)
        {0x80102030u, 0x80232323u},  // 0.3 * 48 + 0.6 * 32 + 0.1 * 16 = 35.2
    };
    for (const Case& c : cases) EXPECT_EQ(GreyPixel(c.in), c.out) << std::hex << c.in;
}

TEST(ApplyImageFlags, GreyAfterMirror) {
    Bitmap32 b(2, 1);
    b.SetPixel(0, 0, 0xFFFF0000u);
    // Alpha 0 on the blue pixel shows that alpha travels with its pixel through the mirror and
    // survives the grey step.
    b.SetPixel(1, 0, 0x000000FFu);
    ApplyImageFlags(b, kFlagMirror | kFlagGrey);
    EXPECT_EQ(b.Pixel(0, 0), 0x004C4C4Cu);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF1A1A1Au);
}

TEST(Colors, ColourValuesBecomeOpaquePixels) {
    EXPECT_EQ(ColorToPixel(0x0000FF), 0xFFFF0000u);  // red in the low byte
    EXPECT_EQ(ColorToPixel(0xFF0000), 0xFF0000FFu);
    EXPECT_EQ(ColorToPixel(0x123456), 0xFF563412u);
    EXPECT_EQ(ColorToPixel(kNoColor), 0xFFFFFFFFu);  // the top byte is dropped
    EXPECT_EQ(ColorToPixel(static_cast<int32_t>(0x80000005)), 0xFFFFFFFFu);  // system colour 5: window
    EXPECT_EQ(ColorToPixel(static_cast<int32_t>(0x80000008)), 0xFF000000u);  // window text
    EXPECT_EQ(ColorToPixel(static_cast<int32_t>(0x800000F0)), 0xFF000000u);  // no such index
}

TEST(ReplaceColor, OnlyExactMatches) {
    Bitmap32 b(3, 1);
    b.SetPixel(0, 0, 0xFF00FF00u);
    // Differs from the searched colour only in alpha, so the comparison must cover all 32 bits.
    b.SetPixel(1, 0, 0xFE00FF00u);
    b.SetPixel(2, 0, 0xFF00FF01u);
    ReplaceColor(b, 0xFF00FF00u, 0);
    EXPECT_EQ(b.Pixel(0, 0), 0u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFE00FF00u);
    EXPECT_EQ(b.Pixel(2, 0), 0xFF00FF01u);
}

}  // namespace
}  // namespace qs
