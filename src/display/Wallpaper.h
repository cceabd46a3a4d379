#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/Bitmap32.h"
#include "package/Package.h"

namespace qs {

class PictureReader;

// How the desktop shows its wallpaper picture.
enum class WallpaperStyle { Tiled, Centred, Stretched };

// The desktop's wallpaper setting (GNOME's settings, the X root window ...). The host layer
// implements it; the picture file stays where it is and is read by the desktop. User-interface thread.
class DesktopWallpaper {
public:
    virtual ~DesktopWallpaper() = default;
    // Makes the BMP file at path the wallpaper with that style; failures are silent.
    virtual void Apply(const std::string& path, WallpaperStyle style) = 0;
};

// The desktop values SetDesktopWallpaper writes: style 0 tiled, 1 centred, 2 stretched, 3 centred
// at the given origin (any other style kept with the origin at 0,0).
struct DesktopWallpaperValues {
    std::string Wallpaper;
    std::string TileWallpaper;   // "1" tiled, else "0"
    std::string WallpaperStyle;  // "0" centred or tiled, "2" stretched
    std::string WallpaperOriginX;
    std::string WallpaperOriginY;

    qs::WallpaperStyle Outcome() const;
};
DesktopWallpaperValues DesktopValuesFor(const std::string& path, int style, int originX, int originY);

// Writes the desktop values and tells the desktop (through `desktop`).
void SetDesktopWallpaper(DesktopWallpaper& desktop, const std::string& path, int style, int originX, int originY);

// Thrown when the wallpaper file cannot be made (extraction, decoding, writing).
class WallpaperError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The wallpaper file: WindowsFolder() + "/Screen Saver Wallpaper.bmp". The folder is made 0700 when
// missing and refused when it is a symlink or not the user's own. Throws WallpaperError.
std::string WallpaperFilePath();

// Writes picture as a 24-bit BMP file (bottom-up rows). With hasAlpha the picture is drawn over
// white, as onto a new device bitmap; otherwise its colours are taken as they are. The file is written beside path and renamed over it, so a symlink at path is
// replaced, never followed. Throws WallpaperError.
void WriteBmpFile(const std::string& path, const Bitmap32& picture, bool hasAlpha);

// Steps 3 to 5 of making item `index` the wallpaper: extracts it as packaged into tempPath
// ("SSWIMG" + its extension), decodes it and writes it anew as a BMP of its full size at
// wallpaperPath (a packaged BMP too), and deletes the temporary file. Throws WallpaperError or PictureError.
void WriteWallpaperFile(const std::string& exePath, const Package& package, int32_t index,
                        const PictureReader& reader, const std::string& tempPath, const std::string& wallpaperPath);

// The wallpaper style for the user's "Stretch" setting: 1 (stretch to fit) gives 2, anything else 1.
int WallpaperStyleForStretch(int32_t stretch);

}  // namespace qs
