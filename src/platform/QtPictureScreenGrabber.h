#pragma once
#include "display/ScreenGrabber.h"

namespace qs {

// The primary screen through QScreen::grabWindow(0). User-interface thread, with a
// QGuiApplication.
class QtPictureScreenGrabber final : public ScreenGrabber {
public:
    Bitmap32 GrabScreen() override;
};

}  // namespace qs
