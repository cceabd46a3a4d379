#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Rect.h"

namespace qs {

// A font as captions ask for it.
struct FontSpec {
    std::string Family;  // UTF-8; never empty (callers substitute the default)
    int PixelSize = 11;  // character height in pixels
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// Coverage of rendered text: Width x Height values 0..255, rows top to bottom. Left and Top place
// the mask's first value within the laid-out text (non-zero when only a part was rendered).
struct TextMask {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Coverage;
    int Left = 0;
    int Top = 0;

    uint8_t At(int x, int y) const { return Coverage[static_cast<size_t>(y) * Width + x]; }
};

struct TextExtent {
    int Width = 0;
    int Height = 0;
};

// Lays out and rasterises text (the host layer implements it with the platform's fonts). Text is
// UTF-8, left-aligned from (0, 0), one line per line break (CR LF, CR or LF) and no other wrapping.
// User-interface thread only.
class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    // The bounding size of the laid-out text.
    virtual TextExtent Measure(const FontSpec& font, std::string_view text) = 0;
    // The text's coverage, antialiased or one bit per pixel (0/255), of the part of its measured
    // extent that lies inside `visible` (in the text's own coordinates): what cannot be seen is
    // never rasterised, so a huge caption costs no more than the screen. Throws when the raster
    // cannot be allocated.
    virtual TextMask Render(const FontSpec& font, std::string_view text, bool antialiased, const Rect& visible) = 0;
};

// Package texts are single-byte Windows-1252 text; the renderer wants UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace qs
