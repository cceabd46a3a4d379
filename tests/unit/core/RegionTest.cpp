/*
 * Checks Region, which holds pixels as spans per row, against drawn pictures, pixel-by-pixel
 * definitions and plain boolean logic. Shapes are built by factories such as FromRect, Ellipse and
 * Triangle, combined, and then asked through Contains what they cover. Small cases turn the answer
 * into text with Picture; random ones compare it with InsideRoundRect and InsideTriangle, which
 * work it out independently in floating point. Fixed seeds make a failure repeatable with the same
 * standard library. The drawing tests write through regions into zeroed bitmaps, so a stray write
 * shows as a nonzero pixel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "core/Region.h"

namespace qs {
namespace {

// The region drawn as text rows over (0,0)-(w,h): '#' inside, '.' outside.
std::string Picture(const Region& r, int w, int h) {
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) s += r.Contains(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

TEST(RegionShapes, RectAndEmpty) {
    Region r = Region::FromRect({1, 1, 3, 2});
    EXPECT_EQ(Picture(r, 4, 3), "....\n.##.\n....\n");
    EXPECT_EQ(r.Bounds(), (Rect{1, 1, 3, 2}));
    EXPECT_TRUE(Region::FromRect({3, 3, 3, 9}).IsEmpty());
    // Right and bottom are exclusive, so equal sides hold no pixel; sides in the wrong order must
    // give an empty region too.
    EXPECT_TRUE(Region::FromRect({3, 3, 1, 9}).IsEmpty());
}

TEST(RegionShapes, EllipseByPixelCentres) {
    // The centre is (3, 3) and both radii are 3. Pixel (0, 0) gives 0.69 + 0.69 = 1.39 and is out;
    // pixel (1, 0) gives 0.25 + 0.69 = 0.94 and is in.
    EXPECT_EQ(Picture(Region::Ellipse({0, 0, 6, 6}), 6, 6),
              ".####.\n"
              "######\n"
              "######\n"
              "######\n"
              "######\n"
              ".####.\n");
}

TEST(RegionShapes, RoundRectCornersOnly) {
    // Corner sizes are full ellipse diameters, so 4 means a radius of 2, and only the outermost
    // pixel of each corner falls away.
    EXPECT_EQ(Picture(Region::RoundRect({0, 0, 8, 5}, 4, 4), 8, 5),
              ".######.\n"
              "########\n"
              "########\n"
              "########\n"
              ".######.\n");
    // No rounding is the rectangle; full rounding is the ellipse.
    EXPECT_EQ(Region::RoundRect({0, 0, 5, 4}, 0, 0), Region::FromRect({0, 0, 5, 4}));
    // Corners larger than the rectangle are limited to its sides: 99 becomes 6, which leaves radii
    // of 3.
    EXPECT_EQ(Region::RoundRect({0, 0, 6, 6}, 99, 99), Region::Ellipse({0, 0, 6, 6}));
}

TEST(RegionShapes, TriangleEitherOrientation) {
    // A centre exactly on the right-hand edge is outside (half-open spans), as on the diagonal here.
    const std::string expected =
        "......\n"
        "#.....\n"
        "##....\n"
        "###...\n"
        "####..\n"
        "#####.\n";
    // In row y the diagonal passes x = y + 0.5, exactly through a centre, so only pixels with x <
    // y are inside: none in row 0, five in row 5.
    EXPECT_EQ(Picture(Region::Triangle({0, 0}, {6, 6}, {0, 6}), 6, 6), expected);
    EXPECT_EQ(Picture(Region::Triangle({0, 6}, {6, 6}, {0, 0}), 6, 6), expected);
}

TEST(RegionShapes, NonzeroWindingFillsTheOverlap) {
    // A pentagram-like self-overlap: two rectangles traced the same way round in one polygon
    // stay filled where they overlap (even-odd would leave a hole).
    const Point points[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The path winds twice round (1, 1) and once round (3, 3); both counts are nonzero, so both
    // pixels are inside.
    Region r = Region::Polygon(points);
    EXPECT_TRUE(r.Contains(1, 1));
    EXPECT_TRUE(r.Contains(3, 3));
}

TEST(RegionShapes, DegeneratePolygons) {
    const Point two[] = {{0, 0}, {5, 5}};
    EXPECT_TRUE(Region::Polygon(two).IsEmpty());
    EXPECT_TRUE(Region::Triangle({0, 0}, {5, 0}, {9, 0}).IsEmpty());
}

TEST(RegionCombine, UnionAndIntersection) {
    Region a = Region::FromRect({0, 0, 3, 3});
    Region b = Region::FromRect({2, 2, 5, 4});
    EXPECT_EQ(Picture(a.Union(b), 5, 4),
              "###..\n"
              "###..\n"
              "#####\n"
              "..###\n");
    EXPECT_EQ(Picture(a.Intersect(b), 5, 4),
              ".....\n"
              ".....\n"
              "..#..\n"
              ".....\n");
    EXPECT_TRUE(a.Intersect(Region::FromRect({10, 10, 12, 12})).IsEmpty());
    EXPECT_EQ(a.Union(Region()), a);
    // Touching spans merge into one.
    Region c = Region::FromRect({0, 0, 2, 1}).Union(Region::FromRect({2, 0, 4, 1}));
    // Stops the test here on an empty row, since the next line indexes the first span.
    ASSERT_EQ(c.RowSpans(0).size(), 1u);
    EXPECT_EQ(c.RowSpans(0)[0], (Span{0, 4}));
}

TEST(RegionDraw, CopyAndFillClip) {
    Bitmap32 src(4, 4), dst(4, 4);
    // Source values run from 1 to 16, so none can be mistaken for the 0 of an untouched
    // destination pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.SetPixel(x, y, 1 + x + 4 * y);
    // What remains is row 1 from x = -1 up to 6, so the copy has to cut the span at both sides of
    // the 4 pixel width.
    Region r = Region::Ellipse({-2, -2, 6, 6}).Intersect(Region::FromRect({-1, 1, 9, 2}));
    CopyThroughRegion(dst, src, r);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, y), r.Contains(x, y) ? src.Pixel(x, y) : 0u) << x << y;
    FillRegion(dst, Region::FromRect({-3, -3, 1, 1}), 9);
    EXPECT_EQ(dst.Pixel(0, 0), 9u);
    EXPECT_EQ(dst.Pixel(1, 0), 0u);
}

// The definitions the rasteriser follows, pixel by pixel, from the pixel's centre. Inside returns
// -1 where the centre lies within 1e-9 of the outline, where either answer is right.
int InsideRoundRect(const Rect& r, int cw, int ch, int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    if (px < r.Left || px >= r.Right || py < r.Top || py >= r.Bottom) return 0;
    // Corner sizes are diameters and may exceed the rectangle, so they are limited before halving
    // into radii.
    const double a = std::min(cw, r.Width()) / 2.0, b = std::min(ch, r.Height()) / 2.0;
    // A corner without width or height rounds nothing, and the divisions below need nonzero radii.
    if (a == 0 || b == 0) return 1;
    // In a corner square the centre must lie inside that corner's ellipse.
    const double cx = px < r.Left + a ? r.Left + a : px > r.Right - a ? r.Right - a : px;
    // Outside the corner squares cx or cy equals the centre's own coordinate, so that term is
    // zero. For an 8 x 5 rectangle with corners of 4, pixel (0, 0) gives 2 * 0.75² = 1.125,
    // outside; pixel (3, 0) gives 0 + 0.5625, inside.
    const double cy = py < r.Top + b ? r.Top + b : py > r.Bottom - b ? r.Bottom - b : py;
    const double d = std::pow((px - cx) / a, 2) + std::pow((py - cy) / b, 2);
    if (std::abs(d - 1) < 1e-9) return -1;
    return d < 1 ? 1 : 0;
}

// Winding number of the triangle around the pixel's centre (nonzero: inside).
int InsideTriangle(const Point (&p)[3], int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    int winding = 0;
    for (int i = 0; i < 3; ++i) {
        const Point a = p[i], b = p[(i + 1) % 3];
        // For an edge going down (growing y) a positive value means the centre lies left of it;
        // for an edge going up, a negative one does. Counting just those edges follows a ray from
        // the centre to the right.
        const double cross = (b.X - a.X) * (py - a.Y) - (b.Y - a.Y) * (px - a.X);
        // A zero cross product only says the centre is on the edge's infinite line; the y range
        // restricts that to the edge itself.
        if (std::abs(cross) < 1e-9 && py >= std::min(a.Y, b.Y) && py <= std::max(a.Y, b.Y)) return -1;
        // One end is inclusive and the other exclusive, so a vertex shared by two edges could not
        // count twice. Horizontal edges match neither line.
        if (a.Y <= py && b.Y > py && cross > 0) ++winding;
        if (a.Y > py && b.Y <= py && cross < 0) --winding;
    }
    return winding != 0 ? 1 : 0;
}

TEST(RegionDefinitions, RoundRectsAndEllipsesPixelByPixel) {
    std::mt19937 rng(11);
    // Corners go up to 40 while sides reach at most 38, so oversized corners occur, as do zero
    // ones.
    std::uniform_int_distribution<int> coord(-8, 30), corner(0, 40);
    for (int n = 0; n < 300; ++n) {
        int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        // Sorting the corners keeps the rectangle well formed; equal draws still give one with no
        // width or height, which must contain nothing.
        const Rect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        const int cw = corner(rng), ch = corner(rng);
        const Region region = Region::RoundRect(r, cw, ch);
        for (int y = -10; y < 32; ++y)
            for (int x = -10; x < 32; ++x) {
                const int inside = InsideRoundRect(r, cw, ch, x, y);
                // Centres practically on the outline are skipped, because floating-point rounding
                // could decide them either way.
                if (inside >= 0) {
                    ASSERT_EQ(region.Contains(x, y), inside == 1) << n << " at " << x << "," << y;
                }
            }
    }
}

TEST(RegionDefinitions, TrianglesPixelByPixelEitherWayRound) {
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> coord(-6, 26);
    for (int n = 0; n < 400; ++n) {
        const Point p[3] = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
        const Region region = Region::Triangle(p[0], p[1], p[2]);
        // Reversing the points reverses the sign of the winding, which must leave the same spans.
        EXPECT_EQ(region, Region::Triangle(p[2], p[1], p[0])) << n;
        for (int y = -8; y < 28; ++y)
            for (int x = -8; x < 28; ++x) {
                const int inside = InsideTriangle(p, x, y);
                if (inside >= 0) {
                    ASSERT_EQ(region.Contains(x, y), inside == 1) << n << " at " << x << "," << y;
                }
            }
    }
}

TEST(RegionDefinitions, EdgesThroughCentresFollowTheExclusiveRule) {
    // A vertical edge through no centre, a diagonal through centres: on the left edge inside, on the
    // right edge outside, so two triangles sharing the diagonal share no pixel and leave none out.
    const Region lower = Region::Triangle({0, 0}, {0, 8}, {8, 8});
    const Region upper = Region::Triangle({0, 0}, {8, 0}, {8, 8});
    // Pixel (3, 3) has its centre on the diagonal: that is the right edge of lower, so it is out,
    // and the left edge of upper, so it is in.
    EXPECT_TRUE(lower.Intersect(upper).IsEmpty());
    EXPECT_EQ(lower.Union(upper), Region::FromRect({0, 0, 8, 8}));
}

TEST(RegionCombine, SubtractAndClip) {
    Region a = Region::FromRect({0, 0, 5, 3});
    // The hole splits row 1 into the spans 0 to 1 and 3 to 5, while rows 0 and 2 stay whole.
    EXPECT_EQ(Picture(a.Subtract(Region::FromRect({1, 1, 3, 2})), 5, 3),
              "#####\n"
              "#..##\n"
              "#####\n");
    EXPECT_TRUE(a.Subtract(Region::FromRect({-1, -1, 9, 9})).IsEmpty());
    EXPECT_EQ(a.Subtract(Region()), a);
    // The circle about (0.5, 0.5) of radius 3.5, cut to the 4 x 3 picture.
    EXPECT_EQ(Picture(Region::Ellipse({-3, -3, 4, 4}).Clip({0, 0, 4, 3}), 5, 4),
              "####.\n"
              "####.\n"
              "###..\n"
              ".....\n");
    EXPECT_EQ(Region::Ellipse({-3, -3, 4, 4}).Clip({0, 0, 4, 3}),
              Region::Ellipse({-3, -3, 4, 4}).Intersect(Region::FromRect({0, 0, 4, 3})));
    EXPECT_TRUE(a.Clip({7, 0, 9, 9}).IsEmpty());
}

TEST(RegionCombine, MatchPixelLogicOnRandomShapes) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> coord(-4, 20);
    auto shape = [&] {
        Region r = Region::Triangle({coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)});
        return r.Union(Region::Ellipse({coord(rng), coord(rng), coord(rng) + 4, coord(rng) + 4}));
    };
    for (int n = 0; n < 100; ++n) {
        const Region a = shape(), b = shape();
        const Region u = a.Union(b), i = a.Intersect(b), d = a.Subtract(b);
        // Starts inside out, so the first covered pixel replaces all four sides.
        Rect bounds{99, 99, -99, -99};
        for (int y = -6; y < 26; ++y)
            for (int x = -6; x < 26; ++x) {
                const bool inA = a.Contains(x, y), inB = b.Contains(x, y);
                // The right and bottom sides are exclusive, hence the + 1.
                if (inA || inB) bounds = {std::min(bounds.Left, x), std::min(bounds.Top, y),
                                          std::max(bounds.Right, x + 1), std::max(bounds.Bottom, y + 1)};
                ASSERT_EQ(u.Contains(x, y), inA || inB) << n;
                ASSERT_EQ(i.Contains(x, y), inA && inB) << n;
                ASSERT_EQ(d.Contains(x, y), inA && !inB) << n;
            }
        // One span per run: neighbouring spans never touch.
        for (int y = u.Top(); y < u.Bottom(); ++y) {
            auto spans = u.RowSpans(y);
            // Strictly less: spans 0 to 2 and 2 to 4 would cover the right pixels but should have
            // been merged into one.
            for (size_t k = 1; k < spans.size(); ++k) ASSERT_LT(spans[k - 1].X1, spans[k].X0);
        }
        // With no pixel covered, bounds still holds its inside-out start value and cannot be
        // compared.
        if (!u.IsEmpty()) {
            EXPECT_EQ(u.Bounds(), bounds) << n;
        }
    }
}

TEST(RegionCombine, UnionAllAndOffset) {
    std::mt19937 rng(14);
    std::uniform_int_distribution<int> coord(-4, 20);
    std::vector<Region> parts;
    Region oneByOne;
    for (int n = 0; n < 30; ++n) {
        parts.push_back(Region::Triangle({coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}));
        oneByOne = oneByOne.Union(parts.back());
    }
    // An empty part must not change the combined result.
    parts.push_back(Region());
    EXPECT_EQ(Region::UnionAll(parts), oneByOne);
    EXPECT_TRUE(Region::UnionAll({}).IsEmpty());
    const Region moved = Region::Ellipse({0, 0, 5, 4}).Offset(-3, 7);
    EXPECT_EQ(moved, Region::Ellipse({-3, 7, 2, 11}));
}

TEST(RegionDraw, ShapesBeyondThePictureTouchOnlyItsPixels) {
    // A triangle and a rounded rectangle reaching far past every edge of a 6 x 4 picture.
    Bitmap32 src(6, 4), dst(6, 4);
    FillRegion(src, Region::FromRect({-50, -50, 50, 50}), 7);
    const Region shape =
        Region::Triangle({-20, -20}, {40, -20}, {-20, 40}).Union(Region::RoundRect({-9, 2, 30, 30}, 12, 12));
    // The triangle's long edge runs along x + y = 20 and the picture's last centre is (5.5, 3.5),
    // so all 24 pixels are covered and the spans must be cut on every side.
    CopyThroughRegion(dst, src, shape);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.Pixel(x, y), shape.Contains(x, y) ? 7u : 0u) << x << "," << y;
}

}  // namespace
}  // namespace qs
