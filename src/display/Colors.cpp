#include "display/Colors.h"

#include <array>

namespace qs {
namespace {

// The classic scheme's system colours by index (scroll bar, desktop, active caption, ...), as
// colour values. Shows packaged for the system colour names get these familiar greys and blues.
constexpr std::array<int32_t, 31> kSystemColors = {
    ColorValue(212, 208, 200),  // 0 scroll bar
    ColorValue(58, 110, 165),   // 1 background (desktop)
    ColorValue(10, 36, 106),    // 2 active caption
    ColorValue(128, 128, 128),  // 3 inactive caption
    ColorValue(212, 208, 200),  // 4 menu
    ColorValue(255, 255, 255),  // 5 window
    ColorValue(0, 0, 0),        // 6 window frame
    ColorValue(0, 0, 0),        // 7 menu text
    ColorValue(0, 0, 0),        // 8 window text
    ColorValue(255, 255, 255),  // 9 caption text
    ColorValue(212, 208, 200),  // 10 active border
    ColorValue(212, 208, 200),  // 11 inactive border
    ColorValue(128, 128, 128),  // 12 application workspace
    ColorValue(10, 36, 106),    // 13 highlight
    ColorValue(255, 255, 255),  // 14 highlight text
    ColorValue(212, 208, 200),  // 15 button face
    ColorValue(128, 128, 128),  // 16 button shadow
    ColorValue(128, 128, 128),  // 17 grey text
    ColorValue(0, 0, 0),        // 18 button text
    ColorValue(212, 208, 200),  // 19 inactive caption text
    ColorValue(255, 255, 255),  // 20 button highlight
    ColorValue(64, 64, 64),     // 21 3D dark shadow
    ColorValue(212, 208, 200),  // 22 3D light
    ColorValue(0, 0, 0),        // 23 info text
    ColorValue(255, 255, 225),  // 24 info background
    ColorValue(181, 181, 181),  // 25 (unused slot)
    ColorValue(0, 0, 128),      // 26 hot light
    ColorValue(166, 202, 240),  // 27 gradient active caption
    ColorValue(192, 192, 192),  // 28 gradient inactive caption
    ColorValue(49, 106, 197),   // 29 menu highlight
    ColorValue(236, 233, 216),  // 30 menu bar
};

}  // namespace

uint32_t ColorToPixel(int32_t color) {
    if (color < 0) {
        const unsigned index = static_cast<uint32_t>(color) & 0xFFu;
        color = index < kSystemColors.size() ? kSystemColors[index] : 0;
    }
    return RgbOfColorValue(color);
}

}  // namespace qs
