#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "package/Expected.h"

namespace qs {

// The fixed names of the temporary files. Each is one file at a time, replaced whenever its item
// is prepared again; "+ ext" names get the item's extension appended as stored.
enum class TempName {
    Image,         // "SSIMG" + ext: the item being prepared
    Preview,       // "SSIMG.BMP": the preview picture
    DialogBanner,  // "SSIMGkk.BMP": the settings dialog's banner
    Background,    // "SSBG" + ext
    Logo,          // "SSLG" + ext
    ExitBanner,    // "SSEB" + ext
    Mask,          // "SSMASK" + ".bmp" / ".png" / ".gif"
    Melody,        // "SSSND" + ext: the melody that plays
    EnterSound,    // "SSSnd" + ext: the enter sound that plays
    Wallpaper,     // "SSWIMG" + ext
    Data,          // "SSDATA.DAT": never written here, only removed at close
};

std::string_view TempFileBase(TempName name);
// The mask file's extension by MaskFormat: 0 ".bmp", 1 ".png", any other ".gif".
std::string_view MaskExtension(uint8_t maskFormat);

// The private per-user folder for temporary files, ending with '/':
// $XDG_RUNTIME_DIR/lumoquill/ when XDG_RUNTIME_DIR is an absolute path to an existing folder,
// else SystemTempPath() + "lumoquill-<uid>/". Created 0700 when missing. Refused (with the reason)
// when it is a symlink, not a directory, not owned by the user, or open to group or others, so no
// other user can read the items or redirect a write. Asks again at every call.
Expected<std::string, std::string> TempFolder();

// The check behind TempFolder for one folder path (without trailing '/').
Expected<std::string, std::string> PrivateFolder(const std::string& path);

// TempFolder() + TempFileBase(name) + ext; empty when there is no usable folder (callers then
// skip the item, as after a failed extraction).
std::string TempFilePath(TempName name, std::string_view ext = {});

// $TMPDIR when it is an absolute path, else "/tmp"; with a trailing '/'.
std::string SystemTempPath();

// Folder of the wallpaper file: $XDG_DATA_HOME/lumoquill (or ~/.local/share/lumoquill), without a
// trailing separator. Not created here.
std::string WindowsFolder();

// The classification of old Windows versions; -1 (none of them) here.
int WindowsVersionCode();

}  // namespace qs
