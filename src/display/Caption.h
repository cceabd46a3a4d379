#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Bitmap32.h"
#include "display/TextRenderer.h"
#include "package/PackageRecords.h"

namespace qs {

// Font used when a caption names none; fontconfig substitutes a look-alike where it is missing.
inline constexpr const char* kDefaultCaptionFont = "Verdana";

// Style bits of a caption font.
enum CaptionStyleBit : int32_t {
    kStyleUnderline = 1,
    kStyleBold = 2,
    kStyleItalic = 4,
    kStyleStrikeOut = 8,
};

// One text label with its box and shadow. Text and font name are package text (Windows-1252).
struct TextLabel {
    std::string Text;
    int32_t TextColor = 0;
    int32_t BoxColor = 0;
    std::string FontName;
    int32_t FontSize = 0;  // points; negative: character height in pixels
    int32_t StyleBits = 0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    int32_t Code = 0;  // position code of AnchorRect
    bool NoBox = false;
    bool MultiLine = false;
    bool Shadow = false;
};

// The font of a label: the default family for an empty name, the size in points at 96 dpi turned
// into pixels (0 gives 8 points; the height is kept to 1..kMaxCaptionPixels), the style bits.
inline constexpr int kMaxCaptionPixels = 400;
FontSpec CaptionFont(const std::string& fontName, int32_t fontSize, int32_t styleBits);

// The label of an item's caption fields.
TextLabel CaptionLabel(const ItemEntry& entry);

// Places the label by its code and offsets on target and draws the box (5 pixels larger than the
// text on every side) unless NoBox, the black shadow 1 pixel right and down when Shadow, and the
// text. MultiLine draws line by line, LineHeight (the height of "A") apart, each line rendered
// antialiased at twice the size and averaged over 2 x 2 blocks; otherwise the renderer lays out the
// whole text. The background between the glyphs stays untouched.
void DrawTextLabel(Bitmap32& target, const TextLabel& label, TextRenderer& renderer);

// The label drawn at scale (a window smaller than the screen it was made for): the font's pixel
// size (at least 1) and the offsets multiplied by scale.
TextLabel ScaledLabel(TextLabel label, double scale);

// The caption of images[index]; nothing when index is outside the table or its text is empty.
// scale below 1 draws it smaller (ScaledLabel).
void DrawCaption(const std::vector<ItemEntry>& images, int32_t index, Bitmap32& target, TextRenderer& renderer,
                 double scale = 1.0);

// Blends `pixel`'s colour onto target by the mask's coverage with the mask's top-left at (x, y).
// The target keeps its alpha. Clipped to target.
void BlendCoverage(Bitmap32& target, int x, int y, const TextMask& mask, uint32_t pixel);

// Averages every 2 x 2 block of coverage into one value (a mask of half the size, rounded up).
TextMask HalveMask(const TextMask& mask);

}  // namespace qs
