/*
 * Fetches the pictures that decorate an item, mask and logo, from the package and draws the logo.
 * Both loads locate the data, extract it to a temporary file and decode that, and both turn an
 * exception into a plain result, so a broken decoration does not stop the item. A logo is scaled
 * beforehand where needed, and drawing then only places and blends it.
 */
#include "display/Decorations.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "core/Raster.h"
#include "display/BmpAlpha.h"
#include "display/Colors.h"
#include "display/FileBytes.h"
#include "display/Fitting.h"
#include "display/ImageFlags.h"
#include "display/PictureDraw.h"
#include "display/PictureReader.h"
#include "package/TempFiles.h"

namespace qs {
namespace {

// Masks are small black-and-white pictures; the raw read for the BMP alpha stays bounded.
constexpr int64_t kMaxMaskFileBytes = int64_t{256} << 20;

Bitmap32 DecodeMask(const std::string& path, uint8_t maskFormat, const PictureReader& reader) {
    const std::string extension(MaskExtension(maskFormat));
    DecodedPicture picture = reader.Read(path, extension);
    if (maskFormat != 0) return OpaquePicture(std::move(picture));
    // A BMP converts as it stands: 32 bits per pixel keep their alpha byte, the rest are opaque.
    Bitmap32 mask = std::move(picture.Pixels);
    // All pixels are set opaque first and the next step puts back the alpha bytes of a 32-bit
    // file, so the order matters.
    SetAlpha(mask, 255);
    TakeBmp32Alpha(ReadPictureFile(path, kMaxMaskFileBytes), mask);
    return mask;
}

}  // namespace

Bitmap32 LoadMask(const DisplayServices& services, int32_t index) {
    const Package& show = *services.Show;
    try {
        // A negative index becomes a huge one through the cast, so at() throws for it too and the
        // outer handler returns the empty bitmap.
        const MaskEntry& entry = show.Masks.at(static_cast<size_t>(index));
        const std::string path =
            ExtractForDisplay(services, TempName::Mask, MaskExtension(entry.MaskFormat), LocateMask(show, entry)).Path;
        Bitmap32 mask;
        // The file has to go on both ways out, so the failure path deletes it before passing the
        // exception on.
        try {
            mask = DecodeMask(path, entry.MaskFormat, *services.Reader);
        } catch (...) {
            ::unlink(path.c_str());
            throw;
        }
        ::unlink(path.c_str());
        return mask;
    } catch (...) {
        return {};
    }
}

std::optional<Bitmap32> LoadLogo(const DisplayServices& services) {
    const PackageHeader& header = services.Show->Header;
    if (header.LogoSize <= 0) return std::nullopt;
    try {
        const ExtractedFile file =
            ExtractForDisplay(services, TempName::Logo, header.LogoExt, LocateSection(*services.Show, Section::Logo));
        const DecodedPicture picture = ReadExtracted(services, file, header.LogoExt);
        const uint32_t key = ColorToPixel(header.LogoTransparentColor);
        Bitmap32 logo(picture.Pixels.Width(), picture.Pixels.Height());
        FillRect(logo, logo.BoundsRect(), key);
        // The key colour is opaque and DrawPicture keeps it so: the whole logo is opaque.
        DrawPicture(logo, 0, 0, picture);
        // Picture pixels that happen to equal the key are cut out along with the fill: the value
        // 0x000000FF (red) gives the key 0xFFFF0000, and each such pixel becomes 0.
        if (header.LogoTransparentColor != kNoColor) ReplaceColor(logo, key, 0x00000000u);
        return logo;
    } catch (...) {
        return std::nullopt;
    }
}

void DrawLogo(const PackageHeader& header, const Bitmap32* logo, Bitmap32& target, double offsetScale) {
    if (!logo) return;
    // Halves round away from zero: an offset of 15 at scale 0.5 gives 8, and -15 gives -8.
    const auto offsetX = static_cast<int32_t>(std::lround(header.LogoOffsetX * offsetScale));
    const auto offsetY = static_cast<int32_t>(std::lround(header.LogoOffsetY * offsetScale));
    const Rect r = AnchorRect(target.Width(), target.Height(), logo->Width(), logo->Height(), header.LogoPosition,
                              offsetX, offsetY);
    BlendDraw(target, r.Left, r.Top, *logo, logo->BoundsRect(), 255);
}

Bitmap32 ScaledLogo(const Bitmap32& logo, double scale) {
    // A side of 40 pixels at scale 0.01 rounds to 0 and is raised to 1.
    const int w = std::max(1, static_cast<int>(std::lround(logo.Width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(logo.Height() * scale)));
    Bitmap32 scaled(w, h);
    StretchBilinear(scaled, scaled.BoundsRect(), logo, logo.BoundsRect());
    return scaled;
}

}  // namespace qs
