#pragma once
#include <cstdint>

#include "core/Bitmap32.h"
#include "core/Rect.h"

namespace qs {

// A destination rectangle whose four edges each move by their own increment per step; the fixed
// source rectangle of the new picture is drawn scaled into it.
class TZoom {
public:
    // (x0, y0, width, height): the destination before the first step.
    TZoom(double x0, double y0, int32_t steps, double dLeft, double dRight, double dTop, double dBottom,
          const Rect& srcRect, const Bitmap32& source, double width, double height);

    // Moves the edges and computes FDstRect; true while steps remain after this one. With no steps
    // left nothing changes.
    bool Step();

    int32_t FWidth, FHeight;
    int32_t FStepsLeft;
    double FX, FY;
    double FSizeX, FSizeY;
    double FDLeft, FDRight, FDTop, FDBottom;
    Rect FSrcRect;
    const Bitmap32* FSource;
    Rect FDstRect;
};

}  // namespace qs
