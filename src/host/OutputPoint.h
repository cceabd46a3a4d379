#pragma once
#include <optional>

#include "host/RunLoop.h"

namespace qs {

// Where an output shows a screen: its top-left corner in the compositor's layout and its size
// there (logical pixels), the screen stretched over it.
struct OutputPlace {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// The pixel of a screen of screenWidth x screenHeight, shown over place, under the layout point
// at; none when at is off that output (or the output has no size yet).
std::optional<ScreenPoint> ScreenPointOn(const OutputPlace& place, int screenWidth, int screenHeight, ScreenPoint at);

}  // namespace qs
