#include "display/Caption.h"

#include <cmath>

#include <algorithm>
#include <string_view>

#include "core/Numbers.h"
#include "core/Raster.h"
#include "display/Colors.h"
#include "display/Fitting.h"

namespace qs {
namespace {

constexpr uint32_t kShadowPixel = 0xFF000000u;
constexpr int kBoxMargin = 5;
constexpr int32_t kDefaultPointSize = 8;
// Beyond any laid-out text, and small enough to be doubled for the antialiased lines.
constexpr int kMaxTextExtent = 1 << 28;

// Splits at CR LF, CR or LF.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The part of a text placed at (x, y) that can reach target, in the text's own coordinates; one
// pixel more up and left for the shadow drawn 1 pixel right and down.
Rect VisiblePart(const Bitmap32& target, int x, int y) {
    // No text is laid out wider or higher than kMaxTextExtent, so clipping to it loses nothing.
    auto text = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1, kMaxTextExtent)); };
    return {text(int64_t{-1} - x), text(int64_t{-1} - y), text(int64_t{target.Width()} - x),
            text(int64_t{target.Height()} - y)};
}

// Level-1 antialiasing: the line at twice the size in one bit per pixel, averaged 2 x 2 (the
// visible part doubled, so its corner falls on a 2 x 2 block).
TextMask RenderAntialiasedLine(TextRenderer& renderer, FontSpec font, std::string_view line, const Rect& visible) {
    font.PixelSize *= 2;
    const Rect doubled{2 * visible.Left, 2 * visible.Top, 2 * visible.Right, 2 * visible.Bottom};
    return HalveMask(renderer.Render(font, line, false, doubled));
}

}  // namespace

FontSpec CaptionFont(const std::string& fontName, int32_t fontSize, int32_t styleBits) {
    FontSpec font;
    font.Family = fontName.empty() ? std::string(kDefaultCaptionFont) : Cp1252ToUtf8(fontName);
    const int32_t points = fontSize == 0 ? kDefaultPointSize : fontSize;
    // Points at 96 dpi, as the captions were laid out; a negative size is already pixels.
    const int64_t pixels = points > 0 ? MulDiv(points, 96, 72) : -static_cast<int64_t>(points);
    font.PixelSize = static_cast<int>(std::clamp<int64_t>(pixels, 1, kMaxCaptionPixels));
    font.Underline = styleBits & kStyleUnderline;
    font.Bold = styleBits & kStyleBold;
    font.Italic = styleBits & kStyleItalic;
    font.StrikeOut = styleBits & kStyleStrikeOut;
    return font;
}

TextLabel CaptionLabel(const ItemEntry& entry) {
    TextLabel label;
    label.Text = entry.CaptionText;
    label.TextColor = entry.CaptionColor;
    label.BoxColor = entry.CaptionBoxColor;
    label.FontName = entry.CaptionFont;
    label.FontSize = entry.CaptionSize;
    label.StyleBits = entry.CaptionStyle;
    label.OffsetX = entry.CaptionOffsetX;
    label.OffsetY = entry.CaptionOffsetY;
    label.Code = entry.CaptionPosition;
    label.NoBox = entry.CaptionNoBox != 0;
    label.MultiLine = entry.CaptionMultiLine != 0;
    label.Shadow = entry.CaptionShadow != 0;
    return label;
}

void DrawTextLabel(Bitmap32& target, const TextLabel& label, TextRenderer& renderer) {
    const FontSpec font = CaptionFont(label.FontName, label.FontSize, label.StyleBits);
    const std::string text = Cp1252ToUtf8(label.Text);
    const TextExtent extent = renderer.Measure(font, text);
    const Rect r = AnchorRect(target.Width(), target.Height(), extent.Width, extent.Height, label.Code,
                              label.OffsetX, label.OffsetY);
    if (!label.NoBox)
        FillRect(target, {r.Left - kBoxMargin, r.Top - kBoxMargin, r.Right + kBoxMargin, r.Bottom + kBoxMargin},
                 ColorToPixel(label.BoxColor));
    const uint32_t textPixel = ColorToPixel(label.TextColor);
    if (label.MultiLine) {
        const int lineHeight = renderer.Measure(font, "A").Height;
        int64_t y = r.Top;
        for (std::string_view line : SplitLines(text)) {
            if (y > target.Height()) break;  // this line and all after it lie below the target
            const int lineY = static_cast<int>(std::max<int64_t>(y, -kFarOffScreen));
            const TextMask mask = RenderAntialiasedLine(renderer, font, line, VisiblePart(target, r.Left, lineY));
            if (label.Shadow) BlendCoverage(target, r.Left + 1, lineY + 1, mask, kShadowPixel);
            BlendCoverage(target, r.Left, lineY, mask, textPixel);
            y += lineHeight;
        }
        return;
    }
    const TextMask mask = renderer.Render(font, text, true, VisiblePart(target, r.Left, r.Top));
    if (label.Shadow) BlendCoverage(target, r.Left + 1, r.Top + 1, mask, kShadowPixel);
    BlendCoverage(target, r.Left, r.Top, mask, textPixel);
}

TextLabel ScaledLabel(TextLabel label, double scale) {
    if (scale == 1.0) return label;
    const int pixels = CaptionFont(label.FontName, label.FontSize, label.StyleBits).PixelSize;
    // A negative size is a pixel height, so the scaled size needs no second conversion.
    label.FontSize = -std::max(1, static_cast<int>(std::lround(pixels * scale)));
    label.OffsetX = static_cast<int32_t>(std::lround(label.OffsetX * scale));
    label.OffsetY = static_cast<int32_t>(std::lround(label.OffsetY * scale));
    return label;
}

void DrawCaption(const std::vector<ItemEntry>& images, int32_t index, Bitmap32& target, TextRenderer& renderer,
                 double scale) {
    if (index < 0 || static_cast<size_t>(index) >= images.size() || images[index].CaptionText.empty()) return;
    DrawTextLabel(target, ScaledLabel(CaptionLabel(images[index]), scale), renderer);
}

void BlendCoverage(Bitmap32& target, int x, int y, const TextMask& mask, uint32_t pixel) {
    if (mask.Width <= 0 || mask.Height <= 0) return;
    x += mask.Left;
    y += mask.Top;
    const Rect drawn = Rect::FromSize(x, y, mask.Width, mask.Height).Intersect(target.BoundsRect());
    for (int ty = drawn.Top; ty < drawn.Bottom; ++ty) {
        uint32_t* row = target.Row(ty);
        for (int tx = drawn.Left; tx < drawn.Right; ++tx) {
            const uint32_t a = mask.At(tx - x, ty - y);
            if (a != 0) row[tx] = BlendByAlpha(pixel, row[tx], a);
        }
    }
}

TextMask HalveMask(const TextMask& mask) {
    TextMask half;
    half.Left = mask.Left / 2;
    half.Top = mask.Top / 2;
    half.Width = (mask.Width + 1) / 2;
    half.Height = (mask.Height + 1) / 2;
    half.Coverage.assign(static_cast<size_t>(half.Width) * half.Height, 0);
    for (int y = 0; y < half.Height; ++y)
        for (int x = 0; x < half.Width; ++x) {
            uint32_t sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int sx = 2 * x + dx, sy = 2 * y + dy;
                    if (sx < mask.Width && sy < mask.Height) sum += mask.At(sx, sy);
                }
            half.Coverage[static_cast<size_t>(y) * half.Width + x] = static_cast<uint8_t>((sum + 2) / 4);
        }
    return half;
}

}  // namespace qs
