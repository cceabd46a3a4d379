#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "core/Bitmap32.h"
#include "display/DisplayServices.h"
#include "display/PictureDecoder.h"
#include "package/PackageRecords.h"

namespace qs {

class RandomSource;
class ScreenGrabber;

// Draws `picture` over (0, 0, width, height) of canvas: mode 0 tiled, 1 fitted, any other centred
// at its natural size (fitted when it does not fit). The fitted picture replaces the background
// inside its rectangle only.
void DrawBackgroundPicture(Bitmap32& canvas, int width, int height, int32_t mode, const DecodedPicture& picture);

// The painted background of a run: the colours and style (which random choices may replace), the
// optional background picture and BackgroundBitmap itself. User-interface thread.
class Background {
public:
    explicit Background(const PackageHeader& header);

    // The run start: random colours and style when the package asks, BackgroundBitmap sized and
    // painted (or the desktop copied), the background picture extracted to "SSBG" + ext, decoded
    // and drawn. Returns the main window's colour (a colour value). Throws (PictureError and
    // others) when the background picture cannot be extracted or decoded: the run cannot start.
    int32_t Initialise(int width, int height, const DisplayServices& services);

    // Whether LoadImage repaints the background before every item.
    bool RenewsPerItem() const;
    // New random colours and style where the package asks for them, the pattern and the picture
    // painted again over the whole bitmap.
    void Renew(RandomSource& random);

    const Bitmap32& Bitmap() const { return bitmap_; }
    int32_t BackColor1() const { return color1_; }
    int32_t BackStyle() const { return style_; }
    bool HasPicture() const { return picture_ != nullptr; }

private:
    void Randomise(RandomSource& random);
    void Paint();

    PackageHeader header_;
    int32_t color1_;
    int32_t color2_;
    int32_t style_;
    // Shared by copies: an item prepared ahead repaints a copy of the background.
    std::shared_ptr<const DecodedPicture> picture_;
    Bitmap32 bitmap_;
};

}  // namespace qs
