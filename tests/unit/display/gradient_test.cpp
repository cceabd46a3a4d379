#include <gtest/gtest.h>

#include <set>

#include "core/Numbers.h"
#include "display/Colors.h"
#include "display/Gradient.h"

namespace qs {
namespace {

// Black to white: every band's pixel reads its own Colour value in each channel.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kWhite = 0xFFFFFF;

int Level(const Bitmap32& b, int x, int y) { return static_cast<int>(b.Pixel(x, y) & 0xFF); }

Bitmap32 Paint(int style, int w, int h, int32_t c1 = kBlack, int32_t c2 = kWhite) {
    Bitmap32 b(w, h);
    PaintGradient(b, style, c1, c2, w, h);
    return b;
}

TEST(Gradient, StyleOneBandsAt1024x768) {
    const Bitmap32 b = Paint(1, 1024, 768);
    for (int y : {0, 1, 2}) EXPECT_EQ(Level(b, 500, y), 0) << y;
    EXPECT_EQ(Level(b, 500, 3), 1);
    for (int y : {765, 766, 767}) EXPECT_EQ(Level(b, 0, y), 255) << y;
    EXPECT_EQ(Level(b, 1023, 764), 254);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF000000u);
}

TEST(Gradient, StyleTwoAtWidth100HasOneBandPerColumn) {
    const Bitmap32 b = Paint(2, 100, 4);
    std::set<int> levels;
    for (int x = 0; x < 100; ++x) levels.insert(Level(b, x, 2));
    EXPECT_EQ(levels.size(), 100u);
    EXPECT_EQ(Level(b, 0, 0), 1);    // band 0 is empty, band 1 covers column 0
    EXPECT_EQ(Level(b, 99, 3), 254);  // band 255 is empty: (100, 0, 100, 4)
}

TEST(Gradient, StyleFourLastRectanglesAt1024x768) {
    const Bitmap32 b = Paint(4, 1024, 768);
    EXPECT_EQ(Level(b, 511, 383), 255);  // the single pixel (511, 383, 512, 384)
    EXPECT_EQ(Level(b, 510, 383), 254);
    EXPECT_EQ(Level(b, 509, 382), 254);  // rectangle 254: (509, 382, 514, 385)
    EXPECT_EQ(Level(b, 513, 384), 254);
    EXPECT_EQ(Level(b, 505, 379), 252);  // rectangle 252: (505, 379, 518, 388)
    EXPECT_EQ(Level(b, 517, 387), 252);
    EXPECT_EQ(Level(b, 504, 379), 251);
    EXPECT_EQ(Level(b, 0, 0), 0);
}

TEST(Gradient, StyleFiveMirrorsRows) {
    const Bitmap32 even = Paint(5, 8, 768);
    EXPECT_EQ(Level(even, 3, 0), 0);
    EXPECT_EQ(Level(even, 3, 767), 0);
    EXPECT_EQ(Level(even, 3, 383), 255);
    EXPECT_EQ(Level(even, 3, 384), 255);
    // Odd height: N = 383 and the middle row gets the second colour from both sides.
    const Bitmap32 odd = Paint(5, 8, 767);
    EXPECT_EQ(Level(odd, 0, 383), 255);
    EXPECT_EQ(Level(odd, 0, 382), MulDiv(382, 255, 383));
    EXPECT_EQ(Level(odd, 0, 384), MulDiv(382, 255, 383));
    EXPECT_EQ(Level(odd, 0, 766), 0);
}

TEST(Gradient, StyleSixMirrorsColumns) {
    const Bitmap32 b = Paint(6, 9, 3);
    EXPECT_EQ(Level(b, 0, 1), 0);
    EXPECT_EQ(Level(b, 8, 1), 0);
    EXPECT_EQ(Level(b, 4, 1), 255);
    EXPECT_EQ(Level(b, 1, 1), Level(b, 7, 1));
}

TEST(Gradient, StyleSevenCorners) {
    const Bitmap32 b = Paint(7, 1024, 768);
    EXPECT_EQ(Level(b, 0, 0), 0);
    EXPECT_EQ(Level(b, 1023, 767), 0);
    EXPECT_EQ(Level(b, 1023, 0), 255);
    EXPECT_EQ(Level(b, 0, 767), 255);
}

TEST(Gradient, StyleEightNarrowsToTheDiagonal) {
    const Bitmap32 b = Paint(8, 1024, 768);
    EXPECT_EQ(Level(b, 0, 0), 0);
    EXPECT_EQ(Level(b, 1023, 767), 0);
    EXPECT_GE(Level(b, 100, 693), 240);  // on the bottom-left to top-right diagonal
}

TEST(Gradient, StyleThreeCentreIsTheSecondColour) {
    const Bitmap32 b = Paint(3, 1024, 768);
    EXPECT_EQ(Level(b, 512, 385), 255);
    // The corner lies in the first eight ellipses (the eighth has radii 730.4 x 548.3 about (514, 386)).
    EXPECT_EQ(Level(b, 0, 0), MulDiv(7, 255, 155));
}

TEST(Gradient, EqualColoursGiveOneFlatColourInEveryStyle) {
    const int32_t colour = 0x123456;
    for (int style = 0; style <= 9; ++style) {
        const Bitmap32 b = Paint(style, 64, 48, colour, colour);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(b.Pixel(x, y), 0xFF563412u) << "style " << style << " at " << x << "," << y;
    }
}

TEST(Gradient, ColourStaysBetweenTheTwoColours) {
    const int32_t c1 = ColorValue(250, 3, 128), c2 = ColorValue(7, 255, 128);
    for (int n : {1, 2, 155, 255, 384}) {
        for (int i = 0; i <= n; ++i) {
            const uint32_t p = GradientColor(c1, c2, i, n);
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            ASSERT_TRUE(r >= 7 && r <= 250 && g >= 3 && g <= 255 && b == 128) << i << "/" << n;
        }
        EXPECT_EQ(GradientColor(c1, c2, 0, n), RgbOfColorValue(c1));
        EXPECT_EQ(GradientColor(c1, c2, n, n), RgbOfColorValue(c2));
    }
    // A one-pixel mirrored area (N = 0) keeps the first colour.
    EXPECT_EQ(GradientColor(c1, c2, 0, 0), RgbOfColorValue(c1));
}

TEST(Gradient, PaintsOnlyTheGivenAreaAndIsOpaque) {
    Bitmap32 b(10, 10);
    PaintGradient(b, 1, kBlack, kWhite, 6, 4);
    EXPECT_EQ(b.Pixel(5, 3) >> 24, 0xFFu);
    EXPECT_EQ(b.Pixel(6, 3), 0u);
    EXPECT_EQ(b.Pixel(5, 4), 0u);
}

// The fast painter paints each shape only where the next one leaves it visible; the plain one
// paints every shape whole. Both must give the same pixels for every style and awkward sizes.
TEST(Gradient, LayeredPaintingEqualsPaintingEveryShapeWhole) {
    const int sizes[][2] = {{1024, 768}, {333, 97}, {7, 300}, {1, 1}, {2, 3}, {640, 481}};
    for (const auto& size : sizes) {
        for (int style = 1; style <= 8; ++style) {
            Bitmap32 fast(size[0] + 3, size[1] + 2), plain(size[0] + 3, size[1] + 2);
            PaintGradient(fast, style, 0x102030, 0xF0E0D0, size[0], size[1]);
            reference::PaintGradient(plain, style, 0x102030, 0xF0E0D0, size[0], size[1]);
            ASSERT_EQ(fast, plain) << "style " << style << " at " << size[0] << "x" << size[1];
        }
    }
}

}  // namespace
}  // namespace qs
