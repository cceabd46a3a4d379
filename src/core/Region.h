#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "core/Bitmap32.h"
#include "core/Rect.h"

namespace qs {

struct Point {
    int X = 0;
    int Y = 0;
};

// A horizontal run of pixels [X0, X1) of one row.
struct Span {
    int X0 = 0;
    int X1 = 0;
    bool operator==(const Span&) const = default;
};

// A set of pixels stored as sorted, disjoint spans per row: the clip shapes of the effect families.
// A pixel belongs to a shape when its centre (x + 0.5, y + 0.5) lies inside the shape's outline, so
// right and bottom edges are exclusive. Immutable value; the spans of all rows sit in one array, so
// combining two regions costs one pass over their rows and no allocation per row.
class Region {
public:
    Region() = default;

    static Region FromRect(const Rect& rect);
    // The ellipse inscribed in bounds.
    static Region Ellipse(const Rect& bounds);
    // bounds with corners rounded by quarter ellipses of ellipseWidth x ellipseHeight (clamped to
    // the rectangle's size).
    static Region RoundRect(const Rect& bounds, int ellipseWidth, int ellipseHeight);
    // A closed polygon, filled by the nonzero winding rule.
    static Region Polygon(std::span<const Point> points);
    static Region Triangle(Point a, Point b, Point c);

    Region Union(const Region& other) const;
    Region Intersect(const Region& other) const;
    // The pixels of this region that are not in other.
    Region Subtract(const Region& other) const;
    // The part inside rect (the same as Intersect(FromRect(rect))).
    Region Clip(const Rect& rect) const;
    // The same pixels moved by (dx, dy).
    Region Offset(int dx, int dy) const;
    // The union of many regions in one pass over their rows (instead of one pass per region).
    static Region UnionAll(std::span<const Region> parts);

    bool IsEmpty() const { return spans_.empty(); }
    bool Contains(int x, int y) const;
    Rect Bounds() const;
    int Top() const { return top_; }
    int Bottom() const { return top_ + (IsEmpty() ? 0 : RowCount()); }
    // Spans of row y (empty outside Top()..Bottom()).
    std::span<const Span> RowSpans(int y) const;
    bool operator==(const Region&) const = default;

    // Builds a region row by row, top to bottom; each row's spans left to right, disjoint (touching
    // spans are merged).
    class Builder {
    public:
        explicit Builder(int top) : top_(top) { rowStart_.push_back(0); }
        void Add(Span span);
        void EndRow() { rowStart_.push_back(static_cast<int>(spans_.size())); }
        Region Finish();

    private:
        int top_;
        std::vector<int> rowStart_;
        std::vector<Span> spans_;
    };

private:
    int RowCount() const { return static_cast<int>(rowStart_.size()) - 1; }

    int top_ = 0;
    // Row y's spans are spans_[rowStart_[y - top_] .. rowStart_[y - top_ + 1]); no empty first or
    // last row; an empty region has no rows at all.
    std::vector<int> rowStart_;
    std::vector<Span> spans_;
};

// Copies the pixels of src under region onto the same positions of dst (both clipped).
void CopyThroughRegion(Bitmap32& dst, const Bitmap32& src, const Region& region);

// Sets the pixels of dst under region to argb.
void FillRegion(Bitmap32& dst, const Region& region, uint32_t argb);

}  // namespace qs
