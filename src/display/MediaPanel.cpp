/*
 * Works out the rectangle for a media item from its size mode and passes it to the panel through
 * SetBounds. The rectangle depends on the arguments alone, except in the default case, which may
 * also draw from random.
 */
#include "display/MediaPanel.h"

#include "display/Fitting.h"
#include "display/RandomSource.h"

namespace qs {
namespace {

// Random(range), kept at 0 when the range is empty so that the panel starts on the screen.
int Offset(int range, RandomSource& random) { return range > 0 ? random.Random(range) : 0; }

// The fitted panel of modes 0, 2 and 4: fitted as one pixel larger, then one pixel larger again.
Rect FittedPanel(int sw, int sh, int w, int h) {
    const Rect f = FitRect(sw, sh, w + 1, h + 1);
    return Rect::FromSize(f.Left, f.Top, f.Width() + 1, f.Height() + 1);
}

}  // namespace

Rect MediaPanelRect(int32_t mode, const Rect& natural, int sw, int sh, RandomSource& random) {
    const int w = natural.Right - natural.Left, h = natural.Bottom - natural.Top;
    // Compares the media without its extra pixel, so an item exactly as large as the screen counts
    // as fitting.
    const bool fits = w <= sw && h <= sh;
    switch (mode) {
        case 1:
            return {0, 0, sw, sh};
        case 0:
            return FittedPanel(sw, sh, w, h);
        case 2:
        case 4: {
            if (!fits) return FittedPanel(sw, sh, w, h);
            // A 640 wide item on a 1920 wide screen gives width 641 and left 960 - 320 = 640; each
            // half is truncated separately.
            const int width = w + 1, height = h + 1;
            return Rect::FromSize(sw / 2 - width / 2, sh / 2 - height / 2, width, height);
        }
        default: {
            if (!fits) {
                const Rect f = FitRect(sw, sh, w, h);
                const int left = Offset(sw - f.Width(), random);
                const int top = Offset(sh - f.Height(), random);
                return Rect::FromSize(left, top, f.Width(), f.Height());
            }
            const int width = w + 1, height = h + 1;
            // Top is drawn before left, the reverse of the fitted branch above. Swapping either
            // pair would change where a given seed puts the panel.
            const int top = Offset(sh - height, random);
            const int left = Offset(sw - width, random);
            return Rect::FromSize(left, top, width, height);
        }
    }
}

void PlaceMediaPanel(MediaPanel& panel, int32_t mode, const Rect& natural, int screenW, int screenH,
                     RandomSource& random) {
    panel.SetBounds(MediaPanelRect(mode, natural, screenW, screenH, random));
}

}  // namespace qs
