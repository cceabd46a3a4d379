/*
 * Integer rectangle arithmetic, all constexpr, on half-open edges, so two neighbouring rectangles
 * can share an edge value without sharing a pixel.
 */
#pragma once
#include <algorithm>

namespace qs {

// Left, Top, Right, Bottom with Right and Bottom exclusive.
struct Rect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool operator==(const Rect&) const = default;

    static constexpr Rect FromSize(int left, int top, int width, int height) {
        return {left, top, left + width, top + height};
    }
    constexpr Rect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    // Rectangles that do not overlap, touching ones included, give the all-zero Rect, so every
    // empty result compares equal.
    constexpr Rect Intersect(const Rect& o) const {
        Rect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
        return r.IsEmpty() ? Rect{} : r;
    }
};

}  // namespace qs
