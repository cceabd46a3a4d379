#include "core/Region.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Numbers.h"

namespace qs {
namespace {

using Row = std::vector<Span>;

// Pixel columns whose centres lie in the real interval [a, b).
Span CentresIn(double a, double b) { return {CeilInt(a - 0.5), CeilInt(b - 0.5)}; }

// Merges two sorted disjoint span lists into their union or intersection.
Row Combine(const Row& a, const Row& b, bool unite) {
    Row out;
    if (unite) {
        Row all;
        all.reserve(a.size() + b.size());
        std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all),
                   [](const Span& l, const Span& r) { return l.X0 < r.X0; });
        for (const Span& s : all) {
            if (!out.empty() && s.X0 <= out.back().X1)
                out.back().X1 = std::max(out.back().X1, s.X1);
            else
                out.push_back(s);
        }
        return out;
    }
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int lo = std::max(a[i].X0, b[j].X0), hi = std::min(a[i].X1, b[j].X1);
        if (lo < hi) out.push_back({lo, hi});
        if (a[i].X1 < b[j].X1)
            ++i;
        else
            ++j;
    }
    return out;
}

}  // namespace

Region::Region(int top, std::vector<Row> rows) : top_(top), rows_(std::move(rows)) { Trim(); }

void Region::Trim() {
    size_t first = 0;
    while (first < rows_.size() && rows_[first].empty()) ++first;
    size_t last = rows_.size();
    while (last > first && rows_[last - 1].empty()) --last;
    if (first == last) {
        rows_.clear();
        top_ = 0;
        return;
    }
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(last), rows_.end());
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(first));
    top_ += static_cast<int>(first);
}

Region Region::FromRect(const Rect& rect) {
    if (rect.IsEmpty()) return {};
    return Region(rect.Top, std::vector<Row>(static_cast<size_t>(rect.Height()), Row{{rect.Left, rect.Right}}));
}

Region Region::Ellipse(const Rect& bounds) { return RoundRect(bounds, bounds.Width(), bounds.Height()); }

Region Region::RoundRect(const Rect& bounds, int ellipseWidth, int ellipseHeight) {
    if (bounds.IsEmpty()) return {};
    const double a = std::clamp(ellipseWidth, 0, bounds.Width()) / 2.0;
    const double b = std::clamp(ellipseHeight, 0, bounds.Height()) / 2.0;
    std::vector<Row> rows;
    for (int y = bounds.Top; y < bounds.Bottom; ++y) {
        const double yc = y + 0.5;
        // Distance into a corner zone from the corner ellipses' centre line.
        double dy = 0;
        if (yc < bounds.Top + b) dy = bounds.Top + b - yc;
        if (yc > bounds.Bottom - b) dy = yc - (bounds.Bottom - b);
        double inset = 0;
        if (b > 0 && dy > 0) {
            double t = dy / b;
            inset = t >= 1 ? a : a - a * std::sqrt(1 - t * t);
        }
        Span s = CentresIn(bounds.Left + inset, bounds.Right - inset);
        rows.push_back(s.X0 < s.X1 ? Row{s} : Row{});
    }
    return Region(bounds.Top, std::move(rows));
}

Region Region::Polygon(std::span<const Point> points) {
    if (points.size() < 3) return {};
    auto [minIt, maxIt] = std::minmax_element(points.begin(), points.end(),
                                              [](const Point& l, const Point& r) { return l.Y < r.Y; });
    const int top = minIt->Y, bottom = maxIt->Y;
    std::vector<Row> rows;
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
            double x = p.X + (yc - p.Y) * (q.X - p.X) / double(q.Y - p.Y);
            crossings.push_back({x, down ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.X < r.X; });
        // The crossings are sorted, so the spans come left to right: a span touching the last one
        // extends it.
        Row row;
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].Winding;
            if (winding == 0) continue;
            const Span s = CentresIn(crossings[i].X, crossings[i + 1].X);
            if (s.X0 >= s.X1) continue;
            if (!row.empty() && s.X0 <= row.back().X1)
                row.back().X1 = std::max(row.back().X1, s.X1);
            else
                row.push_back(s);
        }
        rows.push_back(std::move(row));
    }
    return Region(top, std::move(rows));
}

Region Region::Triangle(Point a, Point b, Point c) {
    const Point points[3] = {a, b, c};
    return Polygon(points);
}

Region Region::Union(const Region& other) const {
    if (IsEmpty()) return other;
    if (other.IsEmpty()) return *this;
    const int top = std::min(Top(), other.Top()), bottom = std::max(Bottom(), other.Bottom());
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(bottom - top));
    for (int y = top; y < bottom; ++y) {
        auto a = RowSpans(y), b = other.RowSpans(y);
        rows.push_back(Combine(Row(a.begin(), a.end()), Row(b.begin(), b.end()), true));
    }
    return Region(top, std::move(rows));
}

Region Region::Intersect(const Region& other) const {
    const int top = std::max(Top(), other.Top()), bottom = std::min(Bottom(), other.Bottom());
    if (IsEmpty() || other.IsEmpty() || top >= bottom) return {};
    std::vector<Row> rows;
    for (int y = top; y < bottom; ++y) {
        auto a = RowSpans(y), b = other.RowSpans(y);
        rows.push_back(Combine(Row(a.begin(), a.end()), Row(b.begin(), b.end()), false));
    }
    return Region(top, std::move(rows));
}

std::span<const Span> Region::RowSpans(int y) const {
    if (y < Top() || y >= Bottom()) return {};
    return rows_[static_cast<size_t>(y - top_)];
}

bool Region::Contains(int x, int y) const {
    for (const Span& s : RowSpans(y))
        if (x >= s.X0 && x < s.X1) return true;
    return false;
}

Rect Region::Bounds() const {
    if (IsEmpty()) return {};
    int left = rows_.front().front().X0, right = rows_.front().back().X1;
    for (const Row& row : rows_)
        if (!row.empty()) {
            left = std::min(left, row.front().X0);
            right = std::max(right, row.back().X1);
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
