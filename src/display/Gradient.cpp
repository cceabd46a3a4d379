#include "display/Gradient.h"

#include <algorithm>
#include <array>

#include "core/Numbers.h"
#include "core/Raster.h"
#include "core/Region.h"

namespace qs {
namespace {

struct Painter {
    Bitmap32& target;
    int32_t color1;
    int32_t color2;
    int w;
    int h;

    uint32_t Colour(int i, int n) const { return GradientColor(color1, color2, i, n); }
};

void VerticalBands(const Painter& p) {
    for (int i = 0; i <= 255; ++i)
        FillRect(p.target, {0, MulDiv(i, p.h, 256), p.w, MulDiv(i + 1, p.h, 256)}, p.Colour(i, 255));
}

void HorizontalBands(const Painter& p) {
    for (int i = 0; i <= 255; ++i)
        FillRect(p.target, {MulDiv(i, p.w, 256), 0, MulDiv(i + 1, p.w, 256), p.h}, p.Colour(i, 255));
}

void Ellipses(const Painter& p) {
    double x1 = -p.w / 4.0, x2 = p.w + p.w / 4.0 + 4, y1 = -p.h / 4.0, y2 = p.h + p.h / 4.0 + 4;
    const double dx = (p.w / 4.0 + p.w / 2.0) / 155, dy = (p.h / 4.0 + p.h / 2.0) / 155;
    for (int i = 0; i <= 155; ++i) {
        x1 += dx;
        x2 -= dx;
        y1 += dy;
        y2 -= dy;
        // The last boxes have crossed corners (for 1024 x 768: (516, 387, 511, 384)); put them in order.
        const int left = TruncInt(x1), top = TruncInt(y1), right = TruncInt(x2), bottom = TruncInt(y2);
        const Rect box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
        FillRegion(p.target, Region::Ellipse(box), p.Colour(i, 155));
    }
}

void Rectangles(const Painter& p) {
    double x1 = 0, x2 = p.w, y1 = 0, y2 = p.h;
    const double dx = p.w / 2.0 / 255, dy = p.h / 2.0 / 255;
    for (int i = 0; i <= 255; ++i) {
        FillRect(p.target, {TruncInt(x1), TruncInt(y1), TruncInt(x2), TruncInt(y2)}, p.Colour(i, 255));
        x1 += dx;
        x2 -= dx;
        y1 += dy;
        y2 -= dy;
    }
}

void MirroredRows(const Painter& p) {
    const int n = p.h / 2;
    for (int i = 0; i <= n; ++i) {
        FillRect(p.target, {0, i, p.w, i + 1}, p.Colour(i, n));
        FillRect(p.target, {0, p.h - 1 - i, p.w, p.h - i}, p.Colour(i, n));
    }
}

void MirroredColumns(const Painter& p) {
    const int n = p.w / 2;
    for (int i = 0; i <= n; ++i) {
        FillRect(p.target, {i, 0, i + 1, p.h}, p.Colour(i, n));
        FillRect(p.target, {p.w - 1 - i, 0, p.w - i, p.h}, p.Colour(i, n));
    }
}

void Fans(const Painter& p) {
    const Point c{p.w / 2, p.h / 2};
    for (int i = 0; i <= 255; ++i) {
        const int xa = MulDiv(i, p.w, 255), xb = MulDiv(i + 1, p.w, 255);
        const int ya = MulDiv(i, p.h, 255), yb = MulDiv(i + 1, p.h, 255);
        const uint32_t colour = p.Colour(i, 255);
        FillRegion(p.target, Region::Triangle(c, {0, ya}, {0, yb}), colour);
        FillRegion(p.target, Region::Triangle(c, {p.w, p.h - ya}, {p.w, p.h - yb}), colour);
        FillRegion(p.target, Region::Triangle(c, {xa, 0}, {xb, 0}), colour);
        FillRegion(p.target, Region::Triangle(c, {p.w - xa, p.h}, {p.w - xb, p.h}), colour);
    }
}

void Diagonal(const Painter& p) {
    for (int i = 0; i <= 255; ++i) {
        const int xa = MulDiv(i, p.w / 2, 255), ya = MulDiv(i, p.h / 2, 255);
        const std::array<Point, 4> quad = {{{xa, ya}, {0, p.h}, {p.w - xa, p.h - ya}, {p.w, 0}}};
        FillRegion(p.target, Region::Polygon(quad), p.Colour(i, 255));
    }
}

using StylePainter = void (*)(const Painter&);
constexpr std::array<StylePainter, kGradientStyleCount> kStyles = {
    VerticalBands, HorizontalBands, Ellipses, Rectangles, MirroredRows, MirroredColumns, Fans, Diagonal,
};

uint32_t Channel(int32_t color, int shift) { return static_cast<uint32_t>(color) >> shift & 0xFF; }

}  // namespace

uint32_t GradientColor(int32_t color1, int32_t color2, int i, int n) {
    uint32_t pixel = 0xFF000000u;
    // Colour value bytes 0, 1, 2 are red, green, blue; the pixel wants them at 16, 8, 0.
    for (const auto& [valueShift, pixelShift] : {std::pair{0, 16}, {8, 8}, {16, 0}}) {
        const int from = static_cast<int>(Channel(color1, valueShift));
        const int to = static_cast<int>(Channel(color2, valueShift));
        // N = 0 (a one-pixel area in the mirrored styles) would make MulDiv answer -1: stay at color1.
        const int step = n == 0 ? 0 : MulDiv(i, to - from, n);
        pixel |= (static_cast<uint32_t>(from + step) & 0xFFu) << pixelShift;
    }
    return pixel;
}

void PaintGradient(Bitmap32& target, int style, int32_t color1, int32_t color2, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Every style but the ellipses covers the area; what an ellipse leaves uncovered stays black.
    FillRect(target, {0, 0, width, height}, 0xFF000000u);
    const Painter painter{target, color1, color2, width, height};
    if (style >= 1 && style <= kGradientStyleCount)
        kStyles[style - 1](painter);
    else
        FillRect(target, {0, 0, width, height}, GradientColor(color1, color2, 0, 1));
}

}  // namespace qs
