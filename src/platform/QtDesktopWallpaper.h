#pragma once
#include "display/Wallpaper.h"

namespace qs {

// The wallpaper of the Linux desktop, set where desktops read it:
// - GNOME's settings "org.gnome.desktop.background" (picture-uri, picture-uri-dark, picture-options)
//   through GIO, when that schema is installed;
// - on an X display, the root window's background pixmap with the _XROOTPMAP_ID and
//   ESETROOT_PMAP_ID properties that X wallpaper setters and compositors use; the pixmap is kept
//   by the X server after the program ends (the previous one so kept is freed).
// On Wayland there is no root window: GNOME's settings on GNOME, Plasma's own script interface
// (org.kde.PlasmaShell.evaluateScript) on KDE, and elsewhere one line on standard error that says
// where the file is. User-interface thread.
class QtDesktopWallpaper : public DesktopWallpaper {
public:
    void Apply(const std::string& path, WallpaperStyle style) override;
};

// The parts on their own, for tests. Each returns whether it changed anything.
bool ApplyGnomeWallpaper(const std::string& path, WallpaperStyle style);
bool ApplyRootWindowWallpaper(const std::string& path, WallpaperStyle style);
bool ApplyPlasmaWallpaper(const std::string& path, WallpaperStyle style);

// The desktops whose wallpaper a Wayland session can set.
enum class WallpaperDesktop { Gnome, Plasma, Other };
// By XDG_CURRENT_DESKTOP, a colon-separated list ("ubuntu:GNOME", "KDE"); null counts as Other.
WallpaperDesktop WaylandWallpaperDesktop(const char* currentDesktop);

}  // namespace qs
