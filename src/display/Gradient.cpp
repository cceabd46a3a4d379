#include "display/Gradient.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "core/Numbers.h"
#include "core/Raster.h"
#include "core/Region.h"
#include "display/Colors.h"

namespace qs {
namespace {

// Where the styles' solid shapes go, in painting order: each shape covers the ones before it.
class ShapeSink {
public:
    virtual ~ShapeSink() = default;
    virtual void Fill(Region shape, uint32_t colour) = 0;
};

// Every shape painted whole, as it comes.
class DirectSink final : public ShapeSink {
public:
    explicit DirectSink(Bitmap32& target) : target_(target) {}
    void Fill(Region shape, uint32_t colour) override { FillRegion(target_, shape, colour); }

private:
    Bitmap32& target_;
};

// Each shape painted only where the next one does not cover it. The last shape over a pixel gives
// its colour either way, but nested shapes (ellipses, rectangles, the diagonal's quadrilaterals)
// are then painted once instead of up to 256 times over.
class LayeredSink final : public ShapeSink {
public:
    explicit LayeredSink(Bitmap32& target) : target_(target) {}
    ~LayeredSink() override {
        if (pending_) FillRegion(target_, *pending_, pendingColour_);
    }
    void Fill(Region shape, uint32_t colour) override {
        if (pending_) FillOutside(*pending_, shape, pendingColour_);
        pending_ = std::move(shape);
        pendingColour_ = colour;
    }

private:
    // The spans of `shape` minus those of `cover`, row by row (both sorted and disjoint).
    void FillOutside(const Region& shape, const Region& cover, uint32_t colour) {
        const int top = std::max(shape.Top(), 0), bottom = std::min(shape.Bottom(), target_.Height());
        for (int y = top; y < bottom; ++y) {
            const std::span<const Span> holes = cover.RowSpans(y);
            size_t h = 0;
            for (Span s : shape.RowSpans(y)) {
                while (h < holes.size() && holes[h].X1 <= s.X0) ++h;
                for (size_t k = h; k < holes.size() && holes[k].X0 < s.X1; ++k) {
                    FillRun(y, s.X0, holes[k].X0, colour);
                    s.X0 = std::max(s.X0, holes[k].X1);
                }
                FillRun(y, s.X0, s.X1, colour);
            }
        }
    }
    void FillRun(int y, int x0, int x1, uint32_t colour) {
        x0 = std::max(x0, 0);
        x1 = std::min(x1, target_.Width());
        if (x0 < x1) std::fill(target_.Row(y) + x0, target_.Row(y) + x1, colour);
    }

    Bitmap32& target_;
    std::optional<Region> pending_;
    uint32_t pendingColour_ = 0;
};

struct Painter {
    Bitmap32& target;
    ShapeSink& sink;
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
    // The only style that leaves pixels uncovered: they stay black.
    FillRect(p.target, {0, 0, p.w, p.h}, 0xFF000000u);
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
        p.sink.Fill(Region::Ellipse(box), p.Colour(i, 155));
    }
}

void Rectangles(const Painter& p) {
    double x1 = 0, x2 = p.w, y1 = 0, y2 = p.h;
    const double dx = p.w / 2.0 / 255, dy = p.h / 2.0 / 255;
    for (int i = 0; i <= 255; ++i) {
        p.sink.Fill(Region::FromRect({TruncInt(x1), TruncInt(y1), TruncInt(x2), TruncInt(y2)}), p.Colour(i, 255));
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
    // Every row is the same: paint the first one column by column, then copy it down.
    const int n = p.w / 2;
    for (int i = 0; i <= n; ++i) {
        FillRect(p.target, {i, 0, i + 1, 1}, p.Colour(i, n));
        FillRect(p.target, {p.w - 1 - i, 0, p.w - i, 1}, p.Colour(i, n));
    }
    const Rect rest = Rect{0, 1, p.w, p.h}.Intersect(p.target.BoundsRect());
    for (int y = rest.Top; y < rest.Bottom; ++y) CopyPixels(p.target, 0, y, p.target, {0, 0, rest.Right, 1});
}

void Fans(const Painter& p) {
    const Point c{p.w / 2, p.h / 2};
    for (int i = 0; i <= 255; ++i) {
        const int xa = MulDiv(i, p.w, 255), xb = MulDiv(i + 1, p.w, 255);
        const int ya = MulDiv(i, p.h, 255), yb = MulDiv(i + 1, p.h, 255);
        const uint32_t colour = p.Colour(i, 255);
        p.sink.Fill(Region::Triangle(c, {0, ya}, {0, yb}), colour);
        p.sink.Fill(Region::Triangle(c, {p.w, p.h - ya}, {p.w, p.h - yb}), colour);
        p.sink.Fill(Region::Triangle(c, {xa, 0}, {xb, 0}), colour);
        p.sink.Fill(Region::Triangle(c, {p.w - xa, p.h}, {p.w - xb, p.h}), colour);
    }
}

void Diagonal(const Painter& p) {
    for (int i = 0; i <= 255; ++i) {
        const int xa = MulDiv(i, p.w / 2, 255), ya = MulDiv(i, p.h / 2, 255);
        const std::array<Point, 4> quad = {{{xa, ya}, {0, p.h}, {p.w - xa, p.h - ya}, {p.w, 0}}};
        p.sink.Fill(Region::Polygon(quad), p.Colour(i, 255));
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

namespace {

template <class Sink>
void Paint(Bitmap32& target, int style, int32_t color1, int32_t color2, int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (style < 1 || style > kGradientStyleCount) {
        FillRect(target, {0, 0, width, height}, RgbOfColorValue(color1));
        return;
    }
    Sink sink(target);
    kStyles[style - 1](Painter{target, sink, color1, color2, width, height});
}

}  // namespace

void PaintGradient(Bitmap32& target, int style, int32_t color1, int32_t color2, int width, int height) {
    Paint<LayeredSink>(target, style, color1, color2, width, height);
}

namespace reference {
void PaintGradient(Bitmap32& target, int style, int32_t color1, int32_t color2, int width, int height) {
    Paint<DirectSink>(target, style, color1, color2, width, height);
}
}  // namespace reference

}  // namespace qs
