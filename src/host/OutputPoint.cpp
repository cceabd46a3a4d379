#include "host/OutputPoint.h"

namespace qs {

std::optional<ScreenPoint> ScreenPointOn(const OutputPlace& place, int screenWidth, int screenHeight, ScreenPoint at) {
    if (place.Width <= 0 || place.Height <= 0) return std::nullopt;
    const long x = at.X - place.X, y = at.Y - place.Y;
    if (x < 0 || y < 0 || x >= place.Width || y >= place.Height) return std::nullopt;
    // Scaled by whole-number division, so the output's last logical pixel stays on the screen.
    return ScreenPoint{static_cast<int>(x * screenWidth / place.Width), static_cast<int>(y * screenHeight / place.Height)};
}

}  // namespace qs
