#pragma once
#include "core/Bitmap32.h"

namespace qs {

// A snapshot of the whole screen as it shows now (the host layer grabs it). User-interface thread.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;
    // The screen from (0, 0), screen width x screen height, opaque. Throws std::runtime_error when
    // the screen cannot be read.
    virtual Bitmap32 GrabScreen() = 0;
};

// Copies the screen onto target at (0, 0), clipped to it; without a grabber nothing changes.
void CopyDesktop(Bitmap32& target, ScreenGrabber* screen);

}  // namespace qs
