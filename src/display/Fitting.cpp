#include "display/Fitting.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/Numbers.h"

namespace qs {
namespace {

// Products of sizes are formed in 64 bits: 32768 x 32768 pictures on 8K screens overflow int.
int ScaledDiv(int64_t a, int64_t b, int64_t c) { return static_cast<int>(a * b / c); }

Rect Centred(int areaW, int areaH, int w, int h) {
    const int x = (areaW - w) / 2;
    const int y = (areaH - h) / 2;
    return {x, y, x + w, y + h};
}

// Natural size at a random place; a picture larger than the area shows a random part of itself.
Rect RandomPlace(int areaW, int areaH, int w, int h, RandomSource& random) {
    const int dx = areaW - w;
    const int dy = areaH - h;
    int x = random.Random(std::abs(dx));
    if (dx <= 0) x = -x;
    int y = random.Random(std::abs(dy));
    if (dy <= 0) y = -y;
    return {x, y, x + w, y + h};
}

// Fitted, then moved randomly along the axis the picture does not fill.
Rect FitRandomAlongFreeAxis(int areaW, int areaH, int w, int h, RandomSource& random) {
    Rect r = FitRect(areaW, areaH, w, h);
    if (r.Left > 0) {
        const int x = random.Random(2 * r.Left);
        r.Right = r.Right - r.Left + x;
        r.Left = x;
    }
    if (r.Top > 0) {
        const int y = random.Random(2 * r.Top);
        r.Bottom = r.Bottom - r.Top + y;
        r.Top = y;
    }
    return r;
}

// Mode 0: scaled up or down to fit, centred, with the drawn size rounded down to even.
Rect ScaleToFit(int areaW, int areaH, int w, int h) {
    if (w <= 0 || h <= 0) return {0, 0, areaW, areaH};
    // W / w > H / h compared exactly in integers.
    if (static_cast<int64_t>(areaW) * h > static_cast<int64_t>(areaH) * w) {
        const int sw = ScaledDiv(w, areaH, h);
        return {areaW / 2 - sw / 2, 0, sw / 2 + areaW / 2, areaH};
    }
    const int sh = ScaledDiv(h, areaW, w);
    return {0, areaH / 2 - sh / 2, areaW, sh / 2 + areaH / 2};
}

bool LargerThanArea(int areaW, int areaH, int w, int h) { return w > areaW || h > areaH; }

}  // namespace

Rect FitRect(int areaW, int areaH, int w, int h) {
    if (areaW == 0 || areaH == 0 || w == 0 || h == 0) return {0, 0, areaW, areaH};
    int fw, fh;
    // w / h >= W / H compared exactly in integers (all sizes positive here).
    if (static_cast<int64_t>(w) * areaH >= static_cast<int64_t>(areaW) * h) {
        fw = areaW;
        fh = RoundHalfEven(static_cast<double>(static_cast<int64_t>(h) * areaW) / w);
    } else {
        fh = areaH;
        fw = RoundHalfEven(static_cast<double>(static_cast<int64_t>(w) * areaH) / h);
    }
    const int dx = (areaW - fw) / 2;
    const int dy = (areaH - fh) / 2;
    return {dx, dy, dx + fw, dy + fh};
}

Rect PictureRect(int mode, int areaW, int areaH, int w, int h, RandomSource& random) {
    switch (mode) {
        case 0: return ScaleToFit(areaW, areaH, w, h);
        case 1: return {0, 0, areaW, areaH};
        case 2: return Centred(areaW, areaH, w, h);
        case 3: return RandomPlace(areaW, areaH, w, h, random);
        case 4:
            return LargerThanArea(areaW, areaH, w, h) ? FitRect(areaW, areaH, w, h) : Centred(areaW, areaH, w, h);
        case 5:
            return LargerThanArea(areaW, areaH, w, h) ? FitRandomAlongFreeAxis(areaW, areaH, w, h, random)
                                                      : RandomPlace(areaW, areaH, w, h, random);
        default: return FitRandomAlongFreeAxis(areaW, areaH, w, h, random);
    }
}

Rect AnchorRect(int areaW, int areaH, int w, int h, int code, int offsetX, int offsetY) {
    // Offsets come from the package unchecked: computed in 64 bits and kept far off screen at worst.
    int64_t x, y;
    switch (code) {
        case 0: case 3: x = offsetX; break;
        case 1: case 4: x = int64_t{areaW} - w - offsetX; break;
        default: x = (int64_t{areaW} - w) / 2 + offsetX; break;
    }
    switch (code) {
        case 0: case 1: case 2: y = offsetY; break;
        case 3: case 4: case 5: y = int64_t{areaH} - h - offsetY; break;
        default: y = (int64_t{areaH} - h) / 2 + offsetY; break;
    }
    auto far = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kFarOffScreen, kFarOffScreen)); };
    return {far(x), far(y), far(x + w), far(y + h)};
}

}  // namespace qs
