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

}  // namespace qs
