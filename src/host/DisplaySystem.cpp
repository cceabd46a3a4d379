/*
 * Decides which display system a start uses and which kind of surface a show draws on.
 * TakePlatformOption first removes the option from the arguments, and its result then goes into
 * ChooseDisplaySystem along with the launch request and environment. The functions work on their
 * parameters alone, with no shared state.
 */
#include "host/DisplaySystem.h"

namespace qs {

namespace {

// A variable that is set but empty counts as unset.
bool IsSet(const char* value) { return value && *value; }

// Prefixes are accepted for "xcb" and "wayland", so "wayland-egl" matches, but "x11" has to match
// exactly.
std::optional<DisplaySystem> SystemNamed(const std::string& name) {
    if (name == "x11" || name.starts_with("xcb")) return DisplaySystem::X11;
    if (name.starts_with("wayland")) return DisplaySystem::Wayland;
    return std::nullopt;
}

// The modes whose window lives inside another program's X window.
bool NeedsX11(const LaunchRequest& request) {
    return request.TargetWindow.has_value() || request.Mode == LaunchMode::Preview;
}

}  // namespace

std::string TakePlatformOption(std::vector<std::string>& args) {
    std::string platform;
    // After an erase the next argument sits at the same index, so i advances only past arguments
    // that stay. A final "--platform" without a value is left in args.
    for (size_t i = 0; i < args.size();) {
        if (args[i] == "--platform" && i + 1 < args.size()) {
            platform = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        } else if (args[i].starts_with("--platform=")) {
            platform = args[i].substr(11);
            args.erase(args.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    return platform;
}

DisplayChoice ChooseDisplaySystem(const LaunchRequest& request, const std::string& platformOption,
                                  const DisplayEnvironment& env) {
    // Tested first, so a --platform option is not even looked at in these modes.
    if (NeedsX11(request)) {
        if (IsSet(env.Display)) return {DisplaySystem::X11, {}};
        return {DisplaySystem::X11, "quillsaver: drawing into a host's window needs an X display (DISPLAY is not set)"};
    }
    if (!platformOption.empty()) {
        if (const auto system = SystemNamed(platformOption)) return {*system, {}};
        return {DisplaySystem::X11, "quillsaver: unknown --platform '" + platformOption + "' (x11 or wayland)"};
    }
    // An unknown name here falls to QtDefault without an error, whereas an unknown --platform
    // value is refused above.
    if (IsSet(env.QtPlatform)) return {SystemNamed(env.QtPlatform).value_or(DisplaySystem::QtDefault), {}};
    if (IsSet(env.WaylandDisplay)) return {DisplaySystem::Wayland, {}};
    return {DisplaySystem::X11, {}};
}

ShowSurfaces ChooseShowSurfaces(DisplaySystem system, bool compositorHasLayerShell, bool showHasFlash) {
    if (system == DisplaySystem::Wayland && compositorHasLayerShell && !showHasFlash) return ShowSurfaces::LayerSurfaces;
    return ShowSurfaces::QtWindows;
}

}  // namespace qs
