/*
 * Fills shapes one pixel row at a time. FillEllipse and FillPolygon each work out where the row's
 * centre line enters and leaves the shape, and FillSpan turns those edges into whole pixels and
 * clips them sideways. Rows are clipped by the callers, so FillSpan must be given a y inside the
 * bitmap.
 */
#include "display/Shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qs {
namespace {

// Paints the pixels of row y whose centres lie in [left, right).
void FillSpan(Bitmap32& target, int y, double left, double right, uint32_t argb) {
    // Rounding up after taking off 0.5 includes a centre on the left edge and excludes one on the
    // right: 2.5 to 5.5 paints pixels 2, 3 and 4.
    const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5)));
    const int x1 = std::min(target.Width(), static_cast<int>(std::ceil(right - 0.5)));
    if (x0 < x1) std::fill(target.Row(y) + x0, target.Row(y) + x1, argb);
}

}  // namespace

void FillEllipse(Bitmap32& target, Rect box, uint32_t argb) {
    if (box.Left > box.Right) std::swap(box.Left, box.Right);
    if (box.Top > box.Bottom) std::swap(box.Top, box.Bottom);
    if (box.IsEmpty()) return;
    const double cx = (static_cast<double>(box.Left) + box.Right) / 2;
    const double cy = (static_cast<double>(box.Top) + box.Bottom) / 2;
    const double rx = box.Width() / 2.0;
    const double ry = box.Height() / 2.0;
    const int y0 = std::max(0, box.Top);
    const int y1 = std::min(target.Height(), box.Bottom);
    for (int y = y0; y < y1; ++y) {
        // For a 4 x 4 box at 0, row 0 gives t = -0.75, k = 0.4375 and half about 1.32, so the span
        // 0.68 to 3.32 paints pixels 1 and 2.
        const double t = (y + 0.5 - cy) / ry;
        const double k = 1.0 - t * t;
        if (k <= 0) continue;
        const double half = rx * std::sqrt(k);
        FillSpan(target, y, std::max<double>(cx - half, box.Left), std::min<double>(cx + half, box.Right), argb);
    }
}

void FillPolygon(Bitmap32& target, std::span<const PointI> points, uint32_t argb) {
    if (points.size() < 3) return;
    int top = points[0].Y, bottom = points[0].Y;
    for (const PointI& p : points) {
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, target.Height());
    std::vector<double> crossings;
    for (int y = top; y < bottom; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const PointI& a = points[i];
            const PointI& b = points[(i + 1) % points.size()];
            // Vertices have whole Y values and yc ends in .5, so no vertex lies on the line, and
            // the division below never sees a horizontal edge.
            if ((a.Y <= yc) == (b.Y <= yc)) continue;  // horizontal or not crossing this row
            crossings.push_back(a.X + (yc - a.Y) * (b.X - a.X) / (b.Y - a.Y));
        }
        std::sort(crossings.begin(), crossings.end());
        // A closed outline crosses the line an even number of times, so sorted crossings pair up
        // as entry and exit.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) FillSpan(target, y, crossings[i], crossings[i + 1], argb);
    }
}

}  // namespace qs
