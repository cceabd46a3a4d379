/*
 * Checks how captions are measured, placed, scaled and blended, down to single pixels.
 * BoxTextRenderer stands in for a real font renderer: its glyphs are solid boxes, so the edges of
 * a label follow from simple arithmetic, and it records the calls it receives. Most drawing tests
 * take a Label, draw it on a fresh Stage and probe pixels on both sides of an expected edge. The
 * rest test the steps beneath: AnchorRect for placement, CaptionFont and ScaledLabel for sizes,
 * HalveMask and BlendCoverage for masks, and Cp1252ToUtf8 for text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "core/Raster.h"
#include "display/Caption.h"
#include "display/Fitting.h"

namespace qs {
namespace {

// A renderer whose glyphs are solid boxes: each character PixelSize / 2 wide, each line PixelSize
// high, so the label's geometry is known exactly. Records what it was asked.
class BoxTextRenderer final : public TextRenderer {
public:
    TextExtent Measure(const FontSpec& font, std::string_view text) override {
        // Lines start at 1, so empty text is still one line high with no width.
        size_t longest = 0, lines = 1, current = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                // A carriage return followed by a line feed is one break; either alone is a break
                // too. "ab\r\nlonger\rx" therefore has 3 lines, the longest of 6 characters.
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                ++lines;
                current = 0;
            } else {
                longest = std::max(longest, ++current);
            }
        }
        return {static_cast<int>(longest) * (font.PixelSize / 2), static_cast<int>(lines) * font.PixelSize};
    }
    TextMask Render(const FontSpec& font, std::string_view text, bool antialiased, const Rect& visible) override {
        // Recorded before clipping, so a call whose visible part is empty still shows up in the
        // lists.
        rendered.emplace_back(text);
        renderedFonts.push_back(font);
        antialiasFlags.push_back(antialiased);
        const TextExtent e = Measure(font, text);
        // Visible is in the text's own coordinates, with the origin at its top left. The mask
        // holds just the overlap, and Left and Top tell where that part belongs within the whole
        // text.
        const Rect part = Rect::FromSize(0, 0, e.Width, e.Height).Intersect(visible);
        largestArea = std::max(largestArea, static_cast<int64_t>(part.Width()) * part.Height());
        TextMask mask{part.Width(), part.Height(), std::vector<uint8_t>(static_cast<size_t>(part.Width()) * part.Height(), 255)};
        mask.Left = part.Left;
        mask.Top = part.Top;
        return mask;
    }
    int64_t largestArea = 0;  // of all rendered parts, in pixels
    std::vector<std::string> rendered;
    std::vector<FontSpec> renderedFonts;
    std::vector<bool> antialiasFlags;
};

constexpr uint32_t kBackground = 0xFF202020u;

Bitmap32 Stage() {
    Bitmap32 b(200, 100);
    FillRect(b, b.BoundsRect(), kBackground);
    return b;
}

TextLabel Label(const std::string& text) {
    TextLabel label;
    label.Text = text;
    // The low byte is red here, unlike in bitmap pixels, where red sits above green and blue:
    // 0x0000FF is drawn as 0xFFFF0000.
    label.TextColor = 0x0000FF;     // red
    label.BoxColor = 0x00FF00;      // green
    label.FontSize = -10;           // 10 pixels: characters 5 x 10
    label.Code = 0;
    label.OffsetX = 20;
    label.OffsetY = 20;
    return label;
}

TEST(DrawTextLabel, BoxIsFivePixelsLargerOnEverySide) {
    BoxTextRenderer renderer;
    Bitmap32 b = Stage();
    DrawTextLabel(b, Label("abc"), renderer);  // text (20, 20, 35, 30), box (15, 15, 40, 35)
    EXPECT_EQ(b.Pixel(15, 15), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(39, 34), 0xFF00FF00u);
    // The next three probes lie one pixel beyond the box on the left, right and bottom, since its
    // right and bottom sides are exclusive.
    EXPECT_EQ(b.Pixel(14, 15), kBackground);
    EXPECT_EQ(b.Pixel(40, 34), kBackground);
    EXPECT_EQ(b.Pixel(39, 35), kBackground);
    EXPECT_EQ(b.Pixel(20, 20), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(34, 29), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(35, 29), 0xFF00FF00u);
}

TEST(DrawTextLabel, ShadowLiesOnePixelRightAndDown) {
    BoxTextRenderer renderer;
    TextLabel label = Label("abc");
    label.Shadow = true;
    label.NoBox = true;
    Bitmap32 b = Stage();
    // The text covers (20, 20, 35, 30) and the shadow (21, 21, 36, 31), so (35, 30) is the
    // shadow's last pixel and (20, 30) belongs to neither.
    DrawTextLabel(b, label, renderer);
    EXPECT_EQ(b.Pixel(35, 30), 0xFF000000u);  // only the shadow reaches here
    EXPECT_EQ(b.Pixel(21, 30), 0xFF000000u);
    EXPECT_EQ(b.Pixel(34, 29), 0xFFFF0000u);  // the text covers the rest of the shadow
    EXPECT_EQ(b.Pixel(20, 30), kBackground);
    EXPECT_EQ(b.Pixel(19, 19), kBackground);  // no box
}

TEST(DrawTextLabel, MultiLineLinesAreLineHeightApartAndAntialiasedAtDoubleSize) {
    BoxTextRenderer renderer;
    TextLabel label = Label("ab\r\nlonger\rx");
    label.MultiLine = true;
    label.NoBox = true;
    Bitmap32 b = Stage();
    DrawTextLabel(b, label, renderer);
    ASSERT_EQ(renderer.rendered, (std::vector<std::string>{"ab", "longer", "x"}));
    // One bit at twice the size (10 pixels), then averaged.
    for (bool aa : renderer.antialiasFlags) EXPECT_FALSE(aa);
    // Each line is rendered separately. At 20 pixels "ab" is 20 wide, and halving brings it back
    // to 10, so it ends before x = 30.
    ASSERT_EQ(renderer.renderedFonts.size(), 3u);
    for (const FontSpec& font : renderer.renderedFonts) EXPECT_EQ(font.PixelSize, 20);
    EXPECT_EQ(b.Pixel(29, 25), 0xFFFF0000u);  // "ab": 10 wide
    EXPECT_EQ(b.Pixel(30, 25), kBackground);
    EXPECT_EQ(b.Pixel(49, 35), 0xFFFF0000u);  // "longer" one line height (10) below
    EXPECT_EQ(b.Pixel(24, 45), 0xFFFF0000u);  // "x"
    EXPECT_EQ(b.Pixel(25, 45), kBackground);
}

TEST(DrawTextLabel, PlacedByAnchorOfTheMeasuredText) {
    BoxTextRenderer renderer;
    TextLabel label = Label("abcd");  // 20 x 10
    // Code 4 measures the offsets from the bottom right corner: 200 - 10 - 20 = 170 and 100 - 5 -
    // 10 = 85.
    label.Code = 4;
    label.OffsetX = 10;
    label.OffsetY = 5;
    label.NoBox = true;
    Bitmap32 b = Stage();
    DrawTextLabel(b, label, renderer);  // (170, 85, 190, 95)
    EXPECT_EQ(b.Pixel(170, 85), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(189, 94), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(169, 85), kBackground);
    EXPECT_EQ(b.Pixel(190, 94), kBackground);
}

// Offsets from a hostile package reach the placement unchecked: no overflow, nothing drawn, and
// a label partly on the target draws exactly its visible part.
TEST(DrawTextLabel, ExtremeOffsetsStayOffTheTarget) {
    // The limits are where plain int arithmetic breaks: negating INT32_MIN overflows, as does
    // adding a width to INT32_MAX.
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1000000000, 1000000000, INT32_MAX};
    for (int code = 0; code <= 6; ++code)
        for (int32_t ox : extremes)
            for (int32_t oy : extremes) {
                BoxTextRenderer renderer;
                TextLabel label = Label("abc\r\nde");
                label.Code = code;
                label.OffsetX = ox;
                label.OffsetY = oy;
                label.Shadow = true;
                // Both drawing paths are tried, with shadow and box on, since each of these parts
                // is placed from the same offsets.
                for (bool multi : {false, true}) {
                    label.MultiLine = multi;
                    Bitmap32 b = Stage();
                    DrawTextLabel(b, label, renderer);
                    // Comparing with a fresh stage catches a change to any pixel, not only to
                    // probed ones.
                    EXPECT_EQ(b, Stage()) << code << " " << ox << " " << oy;
                }
            }
}

TEST(DrawTextLabel, OnlyTheVisiblePartIsRasterised) {
    // 251 wide characters at the largest size would be a raster of hundreds of megabytes.
    for (bool multi : {false, true}) {
        BoxTextRenderer renderer;
        TextLabel label = Label(std::string(251, 'W') + "\r\n" + std::string(251, 'W'));
        label.FontSize = 100000;
        label.MultiLine = multi;
        label.Code = 6;
        label.NoBox = true;
        Bitmap32 b = Stage();
        DrawTextLabel(b, label, renderer);
        // Doubling the size doubles both width and height, hence 4 times the area.
        const int64_t scale = multi ? 4 : 1;  // lines are rendered at twice the size
        // The 200 x 100 target may gain one pixel on every side, which gives 202 x 102.
        EXPECT_LE(renderer.largestArea, scale * 202 * 102) << multi;
        EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u) << "the centred text covers the target";
        EXPECT_EQ(b.Pixel(199, 99), 0xFFFF0000u);
    }
    // Partly visible: the same pixels as a full render would give.
    BoxTextRenderer renderer;
    TextLabel label = Label("abcdefgh");  // 40 x 10
    label.OffsetX = -17;
    label.OffsetY = -3;
    label.Shadow = true;
    label.NoBox = true;
    Bitmap32 b = Stage();
    // The text covers (-17, -3, 23, 7) and the shadow (-16, -2, 24, 8). A mask clipped at the
    // target's edge but drawn at the unclipped position would shift these edges.
    DrawTextLabel(b, label, renderer);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(22, 6), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(23, 6), 0xFF000000u);  // the shadow's last column
    EXPECT_EQ(b.Pixel(23, 7), 0xFF000000u);
    EXPECT_EQ(b.Pixel(24, 0), kBackground);
    EXPECT_EQ(b.Pixel(0, 8), kBackground);
}

TEST(AnchorRect, OffsetsAtTheLimitsOfIntDoNotOverflow) {
    for (int code = 0; code <= 6; ++code)
        for (int32_t offset : {INT32_MIN, INT32_MAX}) {
            // The rectangle must stay within the far-off limits, so that later sums on its sides
            // have room, and still miss the screen.
            const Rect r = AnchorRect(1920, 1080, 300, 200, code, offset, offset);
            EXPECT_GE(r.Left, -kFarOffScreen);
            EXPECT_LE(r.Right, kFarOffScreen);
            EXPECT_TRUE(r.Intersect({0, 0, 1920, 1080}).IsEmpty()) << code << " " << offset;
        }
    // Ordinary offsets are unaffected by the limits: 1920 - 10 - 300 = 1610 and 1080 - 20 - 200 =
    // 860.
    EXPECT_EQ(AnchorRect(1920, 1080, 300, 200, 4, 10, 20), (Rect{1610, 860, 1910, 1060}));
}

TEST(CaptionFont, NameSizeAndStyleBits) {
    struct Case {
        std::string name;
        int32_t size, style;
        std::string family;
        int pixels;
        bool underline, bold, italic, strike;
    };
    // Positive sizes are points, taken times 4/3: 9 gives 12 and 8 gives 10.67, rounded to 11.
    // Negative sizes are pixels, and 0 falls back to 11 pixels. The style adds up bits: 1
    // underline, 2 bold, 4 italic, 8 strike-out, so 15 sets all four. An empty name becomes
    // Verdana.
    const Case cases[] = {
        {"", 12, 0, "Verdana", 16, false, false, false, false},
        {"Arial", 9, 1, "Arial", 12, true, false, false, false},
        {"Arial", 10, 2, "Arial", 13, false, true, false, false},  // 13.33 rounds to 13
        {"Arial", 10, 4, "Arial", 13, false, false, true, false},
        {"Arial", 10, 8, "Arial", 13, false, false, false, true},
        {"Arial", 10, 15, "Arial", 13, true, true, true, true},
        {"Arial", -20, 0, "Arial", 20, false, false, false, false},
        {"Arial", 0, 0, "Arial", 11, false, false, false, false},
        {"Arial", 100000, 0, "Arial", kMaxCaptionPixels, false, false, false, false},
        {"Caf\xE9", 8, 0, "Caf\xC3\xA9", 11, false, false, false, false},
    };
    for (const Case& c : cases) {
        const FontSpec f = CaptionFont(c.name, c.size, c.style);
        EXPECT_EQ(f.Family, c.family);
        EXPECT_EQ(f.PixelSize, c.pixels) << c.size;
        EXPECT_EQ(f.Underline, c.underline);
        EXPECT_EQ(f.Bold, c.bold);
        EXPECT_EQ(f.Italic, c.italic);
        EXPECT_EQ(f.StrikeOut, c.strike);
    }
}

TEST(DrawCaption, NothingForAMissingItemOrEmptyText) {
    BoxTextRenderer renderer;
    std::vector<ItemEntry> items(2);
    items[1].CaptionText = "hi";
    Bitmap32 b = Stage();
    DrawCaption(items, -1, b, renderer);
    DrawCaption(items, 0, b, renderer);
    DrawCaption(items, 2, b, renderer);
    // The indexes before the first and past the last item, and the item without text, must return
    // before reaching the renderer.
    EXPECT_TRUE(renderer.rendered.empty());
    DrawCaption(items, 1, b, renderer);
    EXPECT_EQ(renderer.rendered, std::vector<std::string>{"hi"});
    ASSERT_FALSE(renderer.antialiasFlags.empty());
    // A single line asks the renderer for antialiasing, unlike multi-line text, which is smoothed
    // by halving.
    EXPECT_TRUE(renderer.antialiasFlags.back());
}

// A small preview draws captions at its width over the screen's: font pixels and offsets scale.
TEST(DrawCaption, ScaledForASmallWindow) {
    BoxTextRenderer renderer;
    std::vector<ItemEntry> items(1);
    items[0].CaptionText = "hi";
    items[0].CaptionSize = 24;  // 32 pixels
    items[0].CaptionOffsetX = 40;
    items[0].CaptionOffsetY = 20;
    Bitmap32 b = Stage();
    DrawCaption(items, 0, b, renderer, 0.25);
    ASSERT_EQ(renderer.renderedFonts.size(), 1u);
    EXPECT_EQ(renderer.renderedFonts[0].PixelSize, 8) << "32 pixels at a quarter";
    const TextLabel scaled = ScaledLabel(CaptionLabel(items[0]), 0.25);
    // The scaled size is handed on as negative, meaning pixels: 24 points are 32 pixels, and a
    // quarter of that is 8.
    EXPECT_EQ(scaled.FontSize, -8);
    EXPECT_EQ(scaled.OffsetX, 10);
    EXPECT_EQ(scaled.OffsetY, 5);
    // 32 * 0.001 would round to 0, which CaptionFont takes as a request for its 11 pixel fallback.
    EXPECT_EQ(ScaledLabel(CaptionLabel(items[0]), 0.001).FontSize, -1) << "at least one pixel";
    EXPECT_EQ(ScaledLabel(CaptionLabel(items[0]), 1.0).FontSize, 24) << "unscaled as given";
}

TEST(HalveMask, AveragesTwoByTwoBlocks) {
    // The rows are 255, 0, 255 twice. An odd width rounds up, so 3 columns become 2, and the last
    // block has only one real column.
    const TextMask mask{3, 2, {255, 0, 255, 255, 0, 255}};
    const TextMask half = HalveMask(mask);
    ASSERT_EQ(half.Width, 2);
    ASSERT_EQ(half.Height, 1);
    EXPECT_EQ(half.At(0, 0), 128);  // (510 + 2) / 4
    EXPECT_EQ(half.At(1, 0), 128);  // the missing column counts as 0
}

TEST(BlendCoverage, PartialCoverageBlendsAndKeepsAlpha) {
    Bitmap32 b(2, 1);
    b.SetPixel(0, 0, 0x80000000u);
    b.SetPixel(1, 0, 0x80000000u);
    // Drawn from x = -1, the first coverage value falls off the bitmap, 255 lands on pixel 0 and
    // 51 on pixel 1. 51 of 255 is one fifth, and a fifth of white over black is 0x33.
    BlendCoverage(b, -1, 0, TextMask{3, 1, {255, 255, 51}}, 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(0, 0), 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(1, 0), 0x80333333u);
}

TEST(Cp1252ToUtf8, HighBytes) {
    EXPECT_EQ(Cp1252ToUtf8("plain"), "plain");
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(Cp1252ToUtf8("\xE9"), "\xC3\xA9");
    // Code page 1252 has no character at 0x81, so it becomes the replacement character U+FFFD.
    EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");
    // The length is given explicitly, because a plain C string would end at the embedded zero.
    EXPECT_EQ(Cp1252ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace qs
