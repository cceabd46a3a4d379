#pragma once
#include <cstdint>

#include "core/Rect.h"

namespace qs {

class RandomSource;

// The panel that hosts a Flash movie over the show's screen (PanelDisplay): a native child window
// of the main window that the web view sits in. It takes no input, so mouse and keys over it still
// reach the show's exit conditions. (Video clips draw into the show's own frame, in the rectangle
// MediaPanelRect gives.) User-interface thread only.
class MediaPanel {
public:
    virtual ~MediaPanel() = default;
    // Position and size in the main window's client coordinates.
    virtual void SetBounds(const Rect& bounds) = 0;
    virtual Rect Bounds() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The native window the Flash view goes into.
    virtual uint64_t WindowId() = 0;
};

// Where a media item of natural size (0, 0, w, h) goes on a screenW x screenH screen by its size
// mode: 1 the whole screen; 0 fitted; 2 and 4 centred at its own size when it fits, else fitted;
// 3, 5 and any other mode at a random place, fitted first when larger than the screen. At its own
// size the panel is one pixel wider and higher than the media. A random offset whose range is empty
// (a panel as large as the screen) is 0, so the panel starts on the screen; only non-empty ranges
// draw from random.
Rect MediaPanelRect(int32_t mode, const Rect& natural, int screenW, int screenH, RandomSource& random);

// Sizes and places the panel by MediaPanelRect.
void PlaceMediaPanel(MediaPanel& panel, int32_t mode, const Rect& natural, int screenW, int screenH,
                     RandomSource& random);

}  // namespace qs
