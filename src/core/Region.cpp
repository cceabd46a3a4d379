/*
 * Builds, combines and paints pixel sets held as spans per row. Functions that compute new rows
 * hand them to a Region::Builder from top to bottom, spans left to right, call EndRow once per row
 * even when it is empty, and end with Finish. Curved and slanted outlines are worked out in
 * doubles on the row's centre line and turned into columns by CentresIn. Combining and painting
 * read rows through RowSpans, which gives no spans outside the region, so two regions need not
 * cover the same rows.
 */
#include "core/Region.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Numbers.h"

namespace qs {
namespace {

// Pixel columns whose centres lie in the real interval [a, b).
Span CentresIn(double a, double b) { return {CeilInt(a - 0.5), CeilInt(b - 0.5)}; }

enum class Op { Unite, Intersect, Subtract };

// Adds the combination of two sorted disjoint span lists of one row to out.
void CombineRow(std::span<const Span> a, std::span<const Span> b, Op op, Region::Builder& out) {
    size_t i = 0, j = 0;
    switch (op) {
        case Op::Unite:
            // Takes whichever span starts further left, the order Add needs; Add merges the
            // overlaps, so [0,5) and [3,8) become [0,8).
            while (i < a.size() || j < b.size()) {
                if (j == b.size() || (i < a.size() && a[i].X0 <= b[j].X0))
                    out.Add(a[i++]);
                else
                    out.Add(b[j++]);
            }
            break;
        case Op::Intersect:
            while (i < a.size() && j < b.size()) {
                int lo = std::max(a[i].X0, b[j].X0), hi = std::min(a[i].X1, b[j].X1);
                if (lo < hi) out.Add({lo, hi});
                if (a[i].X1 < b[j].X1)
                    ++i;
                else
                    ++j;
            }
            break;
        case Op::Subtract:
            // s is a copy that shrinks from the left. With s = [0,10) and b = [3,5), [8,12): adds
            // [0,3), s starts at 5, adds [5,8), s starts at 12 and nothing is left.
            for (Span s : a) {
                while (j < b.size() && b[j].X1 <= s.X0) ++j;
                // k scans ahead while j stays, because a span of b reaching past s.X1 may also cut
                // the next span of a.
                for (size_t k = j; k < b.size() && b[k].X0 < s.X1; ++k) {
                    if (b[k].X0 > s.X0) out.Add({s.X0, b[k].X0});
                    s.X0 = std::max(s.X0, b[k].X1);
                }
                if (s.X0 < s.X1) out.Add(s);
            }
            break;
    }
}

Region Combine(const Region& a, const Region& b, Op op) {
    int top = std::min(a.Top(), b.Top()), bottom = std::max(a.Bottom(), b.Bottom());
    if (op != Op::Unite) {
        // Intersect keeps only rows of both, Subtract only rows of a.
        top = a.Top();
        bottom = a.Bottom();
        if (op == Op::Intersect) {
            top = std::max(top, b.Top());
            bottom = std::min(bottom, b.Bottom());
        }
    }
    // Returns before the range is used, since the Top() of a region without pixels says nothing
    // about which rows matter.
    if (a.IsEmpty()) return op == Op::Unite ? b : Region();
    if (b.IsEmpty()) return op == Op::Intersect ? Region() : a;
    Region::Builder out(top);
    for (int y = top; y < bottom; ++y) {
        CombineRow(a.RowSpans(y), b.RowSpans(y), op, out);
        out.EndRow();
    }
    return out.Finish();
}

}  // namespace

// Compares with the last span only, so a row's spans must come with X0 not decreasing. Empty or
// inverted spans are dropped, so callers need not test them.
void Region::Builder::Add(Span span) {
    if (span.X0 >= span.X1) return;
    // The size test asks whether the current row already has a span; without it a row's first span
    // could merge into the row above. Touching spans join too: [0,3) then [3,5) is stored as
    // [0,5).
    if (static_cast<int>(spans_.size()) > rowStart_.back() && span.X0 <= spans_.back().X1) {
        spans_.back().X1 = std::max(spans_.back().X1, span.X1);
        return;
    }
    spans_.push_back(span);
}

Region Region::Builder::Finish() {
    // Drop empty rows at either end so that equal pixel sets compare equal.
    const int rows = static_cast<int>(rowStart_.size()) - 1;
    int first = 0, last = rows;
    while (first < rows && rowStart_[first] == rowStart_[first + 1]) ++first;
    while (last > first && rowStart_[last - 1] == rowStart_[last]) --last;
    Region r;
    if (first == last) return r;
    r.top_ = top_ + first;
    // Takes one entry more than there are rows, as the last row needs an end. {0,0,2,2} gives
    // first = 1, last = 2 and becomes {0,2}, with top_ moved down by one.
    r.rowStart_.assign(rowStart_.begin() + first, rowStart_.begin() + last + 1);
    if (first > 0)
        for (int& start : r.rowStart_) start -= rowStart_[first];
    r.spans_ = std::move(spans_);
    r.spans_.erase(r.spans_.begin() + rowStart_[last], r.spans_.end());
    r.spans_.erase(r.spans_.begin(), r.spans_.begin() + rowStart_[first]);
    return r;
}

Region Region::FromRect(const Rect& rect) {
    if (rect.IsEmpty()) return {};
    Builder b(rect.Top);
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        b.Add({rect.Left, rect.Right});
        b.EndRow();
    }
    return b.Finish();
}

Region Region::Ellipse(const Rect& bounds) { return RoundRect(bounds, bounds.Width(), bounds.Height()); }

Region Region::RoundRect(const Rect& bounds, int ellipseWidth, int ellipseHeight) {
    if (bounds.IsEmpty()) return {};
    // Radii of one corner. If either size is zero or negative, inset is 0 in every row and the
    // result is the plain rectangle.
    const double a = std::clamp(ellipseWidth, 0, bounds.Width()) / 2.0;
    const double b = std::clamp(ellipseHeight, 0, bounds.Height()) / 2.0;
    Builder rows(bounds.Top);
    for (int y = bounds.Top; y < bounds.Bottom; ++y) {
        const double yc = y + 0.5;
        // Distance into a corner zone from the corner ellipses' centre line.
        double dy = 0;
        if (yc < bounds.Top + b) dy = bounds.Top + b - yc;
        if (yc > bounds.Bottom - b) dy = yc - (bounds.Bottom - b);
        double inset = 0;
        if (b > 0 && dy > 0) {
            double t = dy / b;
            // The ellipse equation solved for this row. With bounds (0,0)-(4,4) and a = b = 2, row
            // 0 has dy = 1.5, t = 0.75 and inset about 0.68, leaving columns [1,3); row 1 has
            // inset about 0.06 and keeps [0,4).
            inset = t >= 1 ? a : a - a * std::sqrt(1 - t * t);
        }
        rows.Add(CentresIn(bounds.Left + inset, bounds.Right - inset));
        rows.EndRow();
    }
    return rows.Finish();
}

Region Region::Polygon(std::span<const Point> points) {
    if (points.size() < 3) return {};
    auto [minIt, maxIt] = std::minmax_element(points.begin(), points.end(),
                                              [](const Point& l, const Point& r) { return l.Y < r.Y; });
    const int top = minIt->Y, bottom = maxIt->Y;
    Builder rows(top);
    struct Crossing {
        double X;
        int Winding;
    };
    std::vector<Crossing> crossings;
    for (int y = top; y < bottom; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            const Point& q = points[(i + 1) % points.size()];
            if (p.Y == q.Y) continue;
            // Half-open in y so a vertex shared by two edges counts once.
            bool down = p.Y < q.Y;
            double y0 = down ? p.Y : q.Y, y1 = down ? q.Y : p.Y;
            if (yc < y0 || yc >= y1) continue;
            // For (0,0), (4,0), (0,4), row 0 has yc = 0.5: the slanted edge crosses at 4 + 0.5 *
            // -4 / 4 = 3.5, the left edge at 0, so columns [0,3) are filled.
            double x = p.X + (yc - p.Y) * (q.X - p.X) / double(q.Y - p.Y);
            crossings.push_back({x, down ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.X < r.X; });
        // Nonzero winding: inside wherever the edges crossed so far do not cancel out. The
        // crossings are sorted, so the spans come left to right.
        int winding = 0;
        // A closed outline crosses a row as often down as up, so winding is back at 0 after the
        // last crossing and no span starts there.
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].Winding;
            if (winding != 0) rows.Add(CentresIn(crossings[i].X, crossings[i + 1].X));
        }
        rows.EndRow();
    }
    return rows.Finish();
}

Region Region::Triangle(Point a, Point b, Point c) {
    const Point points[3] = {a, b, c};
    return Polygon(points);
}

Region Region::Union(const Region& other) const { return Combine(*this, other, Op::Unite); }
Region Region::Intersect(const Region& other) const { return Combine(*this, other, Op::Intersect); }
Region Region::Subtract(const Region& other) const { return Combine(*this, other, Op::Subtract); }

Region Region::Clip(const Rect& rect) const {
    if (rect.IsEmpty()) return {};
    const int top = std::max(Top(), rect.Top), bottom = std::min(Bottom(), rect.Bottom);
    Builder out(top);
    for (int y = top; y < bottom; ++y) {
        // Spans wholly outside rect come out empty or inverted, and Add drops them.
        for (const Span& s : RowSpans(y)) out.Add({std::max(s.X0, rect.Left), std::min(s.X1, rect.Right)});
        out.EndRow();
    }
    return out.Finish();
}

Region Region::Offset(int dx, int dy) const {
    Region moved = *this;
    moved.top_ += dy;
    for (Span& s : moved.spans_) s = {s.X0 + dx, s.X1 + dx};
    return moved;
}

Region Region::UnionAll(std::span<const Region> parts) {
    int top = 0, bottom = 0;
    bool any = false;
    // Empty parts are left out, or their Top() could stretch the range over rows without pixels.
    for (const Region& part : parts)
        if (!part.IsEmpty()) {
            top = any ? std::min(top, part.Top()) : part.Top();
            bottom = any ? std::max(bottom, part.Bottom()) : part.Bottom();
            any = true;
        }
    Builder out(top);
    std::vector<Span> row;
    for (int y = top; y < bottom; ++y) {
        row.clear();
        for (const Region& part : parts) {
            const std::span<const Span> spans = part.RowSpans(y);
            row.insert(row.end(), spans.begin(), spans.end());
        }
        // Parts come in any order, but Add needs ascending X0: [4,9) and [0,5) must arrive as
        // [0,5), [4,9) to merge into [0,9).
        std::sort(row.begin(), row.end(), [](const Span& l, const Span& r) { return l.X0 < r.X0; });
        for (const Span& s : row) out.Add(s);
        out.EndRow();
    }
    return out.Finish();
}

// The result points into this region's spans_, so it must not be used after the region is
// destroyed or assigned to.
std::span<const Span> Region::RowSpans(int y) const {
    // An empty region has Bottom() == Top(), so it returns here for every y, before rowStart_ is
    // indexed.
    if (y < Top() || y >= Bottom()) return {};
    const size_t i = static_cast<size_t>(y - top_);
    return std::span<const Span>(spans_).subspan(static_cast<size_t>(rowStart_[i]),
                                                 static_cast<size_t>(rowStart_[i + 1] - rowStart_[i]));
}

bool Region::Contains(int x, int y) const {
    for (const Span& s : RowSpans(y))
        if (x >= s.X0 && x < s.X1) return true;
    return false;
}

Rect Region::Bounds() const {
    if (IsEmpty()) return {};
    int left = spans_.front().X0, right = spans_.front().X1;
    // Sorted spans put a row's leftmost pixel in its first span and its rightmost in its last.
    // Rows without spans are skipped, as their indices would point at spans of other rows.
    for (int row = 0; row < RowCount(); ++row)
        if (rowStart_[row] < rowStart_[row + 1]) {
            left = std::min(left, spans_[rowStart_[row]].X0);
            right = std::max(right, spans_[rowStart_[row + 1] - 1].X1);
        }
    return {left, Top(), right, Bottom()};
}

void CopyThroughRegion(Bitmap32& dst, const Bitmap32& src, const Region& region) {
    const int y0 = std::max(region.Top(), 0);
    const int y1 = std::min({region.Bottom(), dst.Height(), src.Height()});
    const int width = std::min(dst.Width(), src.Width());
    for (int y = y0; y < y1; ++y)
        for (const Span& s : region.RowSpans(y)) {
            int x0 = std::max(s.X0, 0), x1 = std::min(s.X1, width);
            // Row pointers step in pixels while memcpy counts bytes, four to a pixel.
            if (x0 < x1) std::memcpy(dst.Row(y) + x0, src.Row(y) + x0, static_cast<size_t>(x1 - x0) * 4);
        }
}

void FillRegion(Bitmap32& dst, const Region& region, uint32_t argb) {
    const int y0 = std::max(region.Top(), 0), y1 = std::min(region.Bottom(), dst.Height());
    for (int y = y0; y < y1; ++y)
        for (const Span& s : region.RowSpans(y)) {
            int x0 = std::max(s.X0, 0), x1 = std::min(s.X1, dst.Width());
            if (x0 < x1) std::fill(dst.Row(y) + x0, dst.Row(y) + x1, argb);
        }
}

}  // namespace qs
