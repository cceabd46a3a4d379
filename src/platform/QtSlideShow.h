#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "display/PictureDecoder.h"
#include "host/PresPanel.h"

class QWidget;

namespace qs {

class QtMainWindow;
class Surface;
struct ScreenPoint;

// The windows of the show that live in ui/, made by the program start.
struct ShowCompanions {
    // Makes the presentation's control panel inside window; onAction runs for each of its clicks.
    // The window owns the panel.
    std::function<PresPanelView*(QWidget* window, std::function<void(PresAction)> onAction)> MakePresPanel;
    // Shows the exit banner modally.
    std::function<void(const DecodedPicture& picture, const std::string& link)> ShowExitBanner;
};

// Where the running show draws: the main window's own surface (X11, Wayland toplevels) or native
// surfaces that stand in for it (Wayland layer surfaces). The show owns it.
class ShowScreens {
public:
    virtual ~ShowScreens() = default;
    virtual Surface* Main() = 0;
    // The main screen's size; Main() has that size afterwards.
    virtual std::pair<int, int> ClientSize() = 0;
    // The width of the monitor the main screen is on.
    virtual int ScreenWidth() = 0;
    // Shows the screens at once; later calls do nothing.
    virtual void Show() = 0;
    virtual ScreenPoint CursorPos() = 0;
    // The main screen's pixel under a pointer position (as CursorPos and input give it); none
    // where no output shows the main screen.
    virtual std::optional<ScreenPoint> MainScreenPoint(ScreenPoint at) { return at; }
    // The second monitor's surface; null with one monitor.
    virtual Surface* CreateSecondMonitor() = 0;
};

// Gives the window the slide show of the running saver and the presentation: its screen surface
// (replacing the plain display area), main timer, UI-thread dispatcher, picture decoders and text,
// the desktop wallpaper and the companions. Call before window.Start(); the window's logic owns the show.
// screens: null for the window's own surface.
void InstallSlideShow(QtMainWindow& window, ShowCompanions companions = {}, std::unique_ptr<ShowScreens> screens = nullptr);

}  // namespace qs
