#pragma once
#include <cstdint>
#include <vector>

#include "core/Bitmap32.h"
#include "trans/Pieces.h"

namespace qs {

// A band that runs ahead of a TFold and carries the new picture under it with an alpha ramp, so
// that blended onto the old picture it fades from the new picture (the side next to the fold) to
// the old one. Its geometry is a TFold's.
class TFoldFade : public TFold {
public:
    // direction: 1 alpha falls left to right, 2 rises left to right, 3 falls top to bottom, 4 rises.
    TFoldFade(double x0, double y0, int32_t direction, const Bitmap32& source, double stepY, double stepX,
              int32_t steps, int32_t bandHeight, int32_t bandWidth);

    // Computes FRect as TFold does; when the band is visible, copies the new picture under it into
    // the top-left of FFadeBitmap and sets the ramp's alpha; then moves. True while steps remain.
    bool Step();

    // Alpha of position i across a ramp of n pixels: ceil((n - 1 - i) 255 / (n - 1)) falling,
    // ceil(i 255 / (n - 1)) rising. A one-pixel ramp has no ends to run between and takes the
    // middle, 128.
    static uint8_t RampAlpha(bool rising, int i, int n);

    Bitmap32 FFadeBitmap;
    int32_t FDirection;

private:
    std::vector<uint8_t> ramp_;  // alpha per column (directions 1, 2) or row (3, 4)
};

}  // namespace qs
