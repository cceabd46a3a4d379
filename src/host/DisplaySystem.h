#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/LaunchMode.h"

namespace qs {

enum class DisplaySystem { X11, Wayland, QtDefault };

// The environment the choice reads (null: the variable is unset).
struct DisplayEnvironment {
    const char* Display = nullptr;         // DISPLAY
    const char* WaylandDisplay = nullptr;  // WAYLAND_DISPLAY
    const char* QtPlatform = nullptr;      // QT_QPA_PLATFORM
};

struct DisplayChoice {
    DisplaySystem System = DisplaySystem::X11;
    // Set when the program cannot run as asked: the one line to print before exiting with 1.
    std::string Error;
};

// Takes "--platform NAME" / "--platform=NAME" out of args (the program's arguments without its
// name); the last one given, or "" when there is none.
std::string TakePlatformOption(std::vector<std::string>& args);

// Which display system runs this start. The X11-only modes (drawing into a host's X window:
// xscreensaver's or a preview parent) take X11 whenever DISPLAY is set, whatever else is; without
// it they fail. Otherwise --platform, then QT_QPA_PLATFORM (another Qt platform such as offscreen
// is left to Qt), then a Wayland session (WAYLAND_DISPLAY) decides; X11 is the default.
DisplayChoice ChooseDisplaySystem(const LaunchRequest& request, const std::string& platformOption,
                                  const DisplayEnvironment& env);

// How a running show puts itself on screen: full-screen Qt windows, or surfaces of its own client
// on the compositor's overlay layer.
enum class ShowSurfaces { QtWindows, LayerSurfaces };

// Layer surfaces only on Wayland where the compositor has wlr-layer-shell, and never for a show
// with a Flash item: its web view is a child window of the main window, which never maps there.
ShowSurfaces ChooseShowSurfaces(DisplaySystem system, bool compositorHasLayerShell, bool showHasFlash);

}  // namespace qs
