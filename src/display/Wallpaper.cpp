/*
 * Turns one picture item of a package into a plain 24-bit BMP on disk and, as a separate step,
 * makes a file the desktop's wallpaper. WriteWallpaperFile extracts the item to a temporary file,
 * lets the reader decode it and passes the pixels to WriteBmpFile, which sends header and rows
 * through ReplacingWriter so that path changes only at the final rename. Scope guards unlink the
 * temporary files when a step throws. SetDesktopWallpaper translates a style number into desktop
 * values and hands over the path and the resulting style.
 */
#include "display/Wallpaper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <vector>

#include "display/PictureReader.h"
#include "package/Extract.h"
#include "package/PosixFile.h"
#include "package/TempFiles.h"

namespace qs {

namespace {

constexpr const char* kWallpaperName = "Screen Saver Wallpaper.bmp";

void PutLe16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Lowest byte first, so 0x01020304 is stored as 04 03 02 01. The caller makes sure that at + 3
// lies inside out; nothing is checked here.
void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One channel of a straight-alpha pixel drawn over white.
uint8_t OverWhite(uint32_t channel, uint32_t alpha) { return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255); }

// Removes a temporary file when it goes out of scope.
class FileRemover {
public:
    // An empty path means there is nothing to remove, which is also how Keep() disarms the guard.
    explicit FileRemover(std::string path) : path_(std::move(path)) {}
    ~FileRemover() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

// Writes bytes to a fresh file beside path and renames it into place.
class ReplacingWriter {
public:
    // The temporary file shares path's folder because rename() cannot cross file systems. mkstemp
    // replaces the X's inside temp_ itself, so temp_ holds the real name from then on, and the
    // remover is armed only once the file exists.
    explicit ReplacingWriter(const std::string& path) : path_(path), temp_(path + ".XXXXXX") {
        fd_ = UniqueFd(::mkstemp(temp_.data()));
        if (!fd_.Valid()) throw WallpaperError("cannot create " + temp_ + ": " + ErrnoText(errno));
        remover_ = std::make_unique<FileRemover>(temp_);
        ::fchmod(fd_.Get(), 0644);  // the desktop reads it
    }
    void Write(const void* data, size_t size) {
        if (!WriteAll(fd_.Get(), data, size)) throw WallpaperError("cannot write " + temp_ + ": " + ErrnoText(errno));
    }
    // The data is synced before the rename so that path does not come to name a file whose
    // contents never reached the disk. Release() gives up the descriptor, which keeps the
    // destructor from closing it twice. The remover is disarmed last: a failure in an earlier step
    // still deletes the temporary file.
    void Commit() {
        if (::fsync(fd_.Get()) != 0 || ::close(fd_.Release()) != 0)
            throw WallpaperError("cannot write " + temp_ + ": " + ErrnoText(errno));
        if (::rename(temp_.c_str(), path_.c_str()) != 0)
            throw WallpaperError("cannot replace " + path_ + ": " + ErrnoText(errno));
        remover_->Keep();
    }

private:
    std::string path_;
    std::string temp_;
    UniqueFd fd_;
    std::unique_ptr<FileRemover> remover_;
};

}  // namespace

// Tiling is tested first and wins over the style string; a style other than "2" counts as centred.
WallpaperStyle DesktopWallpaperValues::Outcome() const {
    if (TileWallpaper == "1") return WallpaperStyle::Tiled;
    return WallpaperStyle == "2" ? WallpaperStyle::Stretched : WallpaperStyle::Centred;
}

// Only style 3 keeps the caller's origin: style 3 at 40,30 gives tile "0", style "0" and origin
// "40","30", while style 2 at 40,30 gives "0", "2" and "0","0".
DesktopWallpaperValues DesktopValuesFor(const std::string& path, int style, int originX, int originY) {
    std::string tile = "0";
    if (style == 0) {
        tile = "1";
        originX = originY = 0;
    } else if (style == 1) {
        style = 0;
        originX = originY = 0;
    } else if (style == 3) {
        style = 0;
    } else {
        originX = originY = 0;
    }
    return {path, tile, std::to_string(style), std::to_string(originX), std::to_string(originY)};
}

void SetDesktopWallpaper(DesktopWallpaper& desktop, const std::string& path, int style, int originX, int originY) {
    const DesktopWallpaperValues values = DesktopValuesFor(path, style, originX, originY);
    desktop.Apply(values.Wallpaper, values.Outcome());
}

std::string WallpaperFilePath() {
    const std::string folder = WindowsFolder();
    std::error_code ignored;
    // An error here is dropped because PrivateFolder, called next, decides whether the folder can
    // be used.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    auto checked = PrivateFolder(folder);
    if (!checked) throw WallpaperError(checked.error());
    // The name is appended without a separator, so the checked folder has to end in one.
    return checked.value() + kWallpaperName;
}

void WriteBmpFile(const std::string& path, const Bitmap32& picture, bool hasAlpha) {
    const int width = picture.Width();
    const int height = picture.Height();
    if (width <= 0 || height <= 0) throw WallpaperError("empty picture for " + path);
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16, width
    // 4 needs 12 and stays at 12.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const size_t imageBytes = rowBytes * static_cast<size_t>(height);
    // The file size goes into a 32-bit header field, so a larger total is refused before the file
    // is created.
    if (imageBytes + 54 > UINT32_MAX) throw WallpaperError("picture too large for a BMP file: " + path);

    // A 14-byte file header and a 40-byte info header, hence pixels from offset 54. Fields not set
    // below stay zero, which for the compression field means uncompressed.
    std::vector<uint8_t> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header, 2, static_cast<uint32_t>(54 + imageBytes));
    PutLe32(header, 10, 54);
    PutLe32(header, 14, 40);
    PutLe32(header, 18, static_cast<uint32_t>(width));
    PutLe32(header, 22, static_cast<uint32_t>(height));  // positive: bottom-up rows
    PutLe16(header, 26, 1);
    PutLe16(header, 28, 24);
    PutLe32(header, 34, static_cast<uint32_t>(imageBytes));
    PutLe32(header, 38, 3780);  // 96 dpi
    PutLe32(header, 42, 3780);

    ReplacingWriter out(path);
    out.Write(header.data(), header.size());
    // One buffer serves each row; the loop writes only the first 3 * width bytes, so the padding
    // stays zero.
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* src = picture.Row(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            // Without alpha, 255 makes OverWhite return the channel unchanged. With alpha 128, a
            // channel of 0 becomes (0 + 255 * 127 + 127) / 255 = 127. The bytes go out as blue,
            // green, red, the order BMP expects.
            const uint32_t a = hasAlpha ? p >> 24 : 255;
            row[3 * x] = OverWhite(p & 0xFF, a);
            row[3 * x + 1] = OverWhite((p >> 8) & 0xFF, a);
            row[3 * x + 2] = OverWhite((p >> 16) & 0xFF, a);
        }
        out.Write(row.data(), row.size());
    }
    out.Commit();
}

void WriteWallpaperFile(const std::string& exePath, const Package& package, int32_t index,
                        const PictureReader& reader, const std::string& tempPath, const std::string& wallpaperPath) {
    if (index < 0 || index >= static_cast<int32_t>(package.Images.size()))
        throw WallpaperError("no picture item " + std::to_string(index));
    if (tempPath.empty()) throw WallpaperError("no temporary folder");
    const ItemEntry& entry = package.Images[static_cast<size_t>(index)];
    // Armed before the extraction so that a partly written file is removed too if ExtractToFile
    // throws.
    FileRemover removeTemp(tempPath);
    ExtractToFile(exePath, tempPath, LocateImage(package, entry));
    // A BMP too is decoded and written anew: the desktop parses this file at every login, so it
    // gets only our own plain 24-bit rows, never the package's bytes (odd headers, linked colour
    // profiles, whatever trails the pixels).
    const DecodedPicture decoded = reader.Read(tempPath, entry.Extension);
    WriteBmpFile(wallpaperPath, decoded.Pixels, decoded.HasAlpha);
}

int WallpaperStyleForStretch(int32_t stretch) { return stretch == 1 ? 2 : 1; }

}  // namespace qs
