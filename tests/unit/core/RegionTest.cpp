#include <gtest/gtest.h>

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
    EXPECT_TRUE(Region::FromRect({3, 3, 1, 9}).IsEmpty());
}

TEST(RegionShapes, EllipseByPixelCentres) {
    EXPECT_EQ(Picture(Region::Ellipse({0, 0, 6, 6}), 6, 6),
              ".####.\n"
              "######\n"
              "######\n"
              "######\n"
              "######\n"
              ".####.\n");
}

TEST(RegionShapes, RoundRectCornersOnly) {
    EXPECT_EQ(Picture(Region::RoundRect({0, 0, 8, 5}, 4, 4), 8, 5),
              ".######.\n"
              "########\n"
              "########\n"
              "########\n"
              ".######.\n");
    // No rounding is the rectangle; full rounding is the ellipse.
    EXPECT_EQ(Region::RoundRect({0, 0, 5, 4}, 0, 0), Region::FromRect({0, 0, 5, 4}));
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
    EXPECT_EQ(Picture(Region::Triangle({0, 0}, {6, 6}, {0, 6}), 6, 6), expected);
    EXPECT_EQ(Picture(Region::Triangle({0, 6}, {6, 6}, {0, 0}), 6, 6), expected);
}

TEST(RegionShapes, NonzeroWindingFillsTheOverlap) {
    // A pentagram-like self-overlap: two rectangles traced the same way round in one polygon
    // stay filled where they overlap (even-odd would leave a hole).
    const Point points[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {2, 0}, {2, 2}, {0, 2}};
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
    ASSERT_EQ(c.RowSpans(0).size(), 1u);
    EXPECT_EQ(c.RowSpans(0)[0], (Span{0, 4}));
}

TEST(RegionDraw, CopyAndFillClip) {
    Bitmap32 src(4, 4), dst(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.SetPixel(x, y, 1 + x + 4 * y);
    Region r = Region::Ellipse({-2, -2, 6, 6}).Intersect(Region::FromRect({-1, 1, 9, 2}));
    CopyThroughRegion(dst, src, r);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, y), r.Contains(x, y) ? src.Pixel(x, y) : 0u) << x << y;
    FillRegion(dst, Region::FromRect({-3, -3, 1, 1}), 9);
    EXPECT_EQ(dst.Pixel(0, 0), 9u);
    EXPECT_EQ(dst.Pixel(1, 0), 0u);
}

}  // namespace
}  // namespace qs
