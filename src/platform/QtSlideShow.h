#pragma once
#include <functional>
#include <string>

#include "display/PictureDecoder.h"
#include "host/PresPanel.h"

class QWidget;

namespace qs {

class QtMainWindow;

// The windows of the show that live in ui/, made by the program start.
struct ShowCompanions {
    // Makes the presentation's control panel inside window; onAction runs for each of its clicks.
    // The window owns the panel.
    std::function<PresPanelView*(QWidget* window, std::function<void(PresAction)> onAction)> MakePresPanel;
    // Shows the exit banner modally.
    std::function<void(const DecodedPicture& picture, const std::string& link)> ShowExitBanner;
};

// Gives the window the slide show of the running saver and the presentation: its screen surface
// (replacing the plain display area), main timer, UI-thread dispatcher, picture decoders and text,
// the desktop wallpaper and the companions. Call before window.Start(); the window's logic owns the show.
void InstallSlideShow(QtMainWindow& window, ShowCompanions companions = {});

}  // namespace qs
