#pragma once
#include <cstdint>
#include <optional>

#include "core/Bitmap32.h"
#include "display/DisplayServices.h"
#include "package/PackageRecords.h"

namespace qs {

// Mask number `index` of the show: extracted to "SSMASK.bmp/.png/.gif", decoded and removed again.
// PNG and GIF masks are drawn over transparent black and made opaque; a 32-bit BMP keeps its alpha
// byte, other BMPs are opaque. Never fails: any failure gives an empty bitmap (which hides the
// item's picture).
Bitmap32 LoadMask(const DisplayServices& services, int32_t index);

// The show's logo, or nothing when the package has none or it cannot be read (no message): the
// picture over a fill of the transparent colour, made opaque, and then every pixel of that
// colour made fully transparent unless the colour is kNoColor. "SSLG" + ext stays in the folder.
std::optional<Bitmap32> LoadLogo(const DisplayServices& services);

// Blends the logo onto target at its position code and offsets, unscaled; offsetScale multiplies
// the offsets (a logo already scaled for a small window).
void DrawLogo(const PackageHeader& header, const Bitmap32* logo, Bitmap32& target, double offsetScale = 1.0);

// The logo drawn at scale (0 < scale < 1): bilinear, at least 1 x 1, alpha scaled with it.
Bitmap32 ScaledLogo(const Bitmap32& logo, double scale);

}  // namespace qs
