#pragma once
#include <cstdint>

#include "package/PackageRecords.h"

namespace qs {

// Colour values of the package and the settings: red in the lowest byte, then green, then blue; a
// negative value names a system colour by its low byte; kNoColor (package records) means none.

// The opaque pixel 0xFFRRGGBB of a colour value. System colours come from the classic Windows
// scheme (no such setting exists here); the top byte is dropped, so kNoColor gives opaque white.
uint32_t ColorToPixel(int32_t color);

// The red, green and blue bytes of a colour value as an opaque pixel, without system-colour lookup.
constexpr uint32_t RgbOfColorValue(int32_t color) {
    const auto c = static_cast<uint32_t>(color);
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

// A colour value (0x00BBGGRR) from red, green and blue bytes.
constexpr int32_t ColorValue(int red, int green, int blue) {
    return static_cast<int32_t>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

}  // namespace qs
