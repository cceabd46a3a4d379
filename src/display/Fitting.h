#pragma once
#include "core/Rect.h"
#include "display/RandomSource.h"

namespace qs {

// Where a w x h picture goes on a W x H area. Pure functions of their arguments (any thread).

// Aspect-preserving fit, centred. Any zero argument gives the whole area.
Rect FitRect(int areaW, int areaH, int w, int h);

// The destination rectangle of a picture item by its size-and-position code ("Stretch" or the
// item's own code): 0 fit, 1 stretch, 2 natural centred, 3 natural random, 4/5 shrink-only centred /
// random; any other code fits and then moves the picture randomly along its free axis.
// Draws from `random` only for the random placements.
Rect PictureRect(int mode, int areaW, int areaH, int w, int h, RandomSource& random);

// How far off the screen a placement may lie: any farther is clipped to it, so that a rectangle
// and a few pixels of margin around it stay inside int.
inline constexpr int kFarOffScreen = 1 << 30;

// Placement of a logo or caption of w x h by position code (0..5 corners and edges, anything else
// centred) and offsets that move away from the anchoring edge; each edge is kept within
// -kFarOffScreen..kFarOffScreen.
Rect AnchorRect(int areaW, int areaH, int w, int h, int code, int offsetX, int offsetY);

}  // namespace qs
