// Effects 77-95: shapes made of triangles. Each frame adds the new picture inside the union of the
// kind's triangles for that frame; the triangles grow from corners, turn about the centre or a
// corner, or spread over a grid.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/Numbers.h"
#include "trans/EffectFamilies.h"
#include "trans/RegionCompose.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

// The frame's picture size, step count and frame number, with the growth shorthands.
struct Frame {
    int W, H, S, I;
    int W2() const { return Div(W, 2); }
    int H2() const { return Div(H, 2); }
    // ceil(n W i / s) and ceil(n H i / s), from the integer product.
    int A(int n) const { return CeilInt(double(int64_t(n) * W * I) / S); }
    int B(int n) const { return CeilInt(double(int64_t(n) * H * I) / S); }
    // ceil(length (i - s k / 4) 4 / s): the hand's way along the edge of clock quarter k.
    int Quarter(int length, int k) const { return CeilInt(length * (I - S * k / 4.0) * 4 / S); }
    // The quarter clocks' corner way: ceil((W + H) i / s) at frame i + back.
    int Way(int back = 0) const { return CeilInt(double(int64_t(W + H) * (I + back)) / S); }
    // The way past the first edge of the given length.
    int Past(int length) const { return CeilInt(double(int64_t(W + H) * I) / S - length); }
};

struct Tri {
    Point A, B, C;
};

Region Union(std::initializer_list<Tri> triangles) {
    Region shape;
    for (const Tri& t : triangles) AddRegion(shape, TriangleRegion(t.A.X, t.A.Y, t.B.X, t.B.Y, t.C.X, t.C.Y));
    return shape;
}

Region DiagonalUnfold(const Frame& f, int corner, int n) {
    const int w = f.W, h = f.H, a = f.A(n), b = f.B(n);
    switch (corner) {
        case 0: return Union({{{0, 0}, {0, b}, {a, 0}}});
        case 1: return Union({{{w, 0}, {w, b}, {w - a, 0}}});
        case 2: return Union({{{w, h}, {w, h - b}, {w - a, h}}});
        default: return Union({{{0, h}, {0, h - b}, {a, h}}});
    }
}

Region Propeller(const Frame& f, bool clockwise) {
    const int w = f.W, h = f.H, a = f.A(1), b = f.B(1);
    const Point c{f.W2(), f.H2()};
    if (clockwise)
        return Union({{{0, 0}, c, {a, 0}}, {{0, h}, c, {0, h - b}}, {{w, h}, c, {w - a, h}}, {{w, 0}, c, {w, b}}});
    return Union({{{w, 0}, c, {w - a, 0}}, {{0, 0}, c, {0, b}}, {{0, h}, c, {a, h}}, {{w, h}, c, {w, h - b}}});
}

Region Clock(const Frame& f, bool clockwise) {
    const int w = f.W, h = f.H;
    const Point c{f.W2(), f.H2()};
    const double s = f.S;
    if (clockwise) {
        if (f.I <= s / 4) return Union({{{0, 0}, c, {f.A(4), 0}}});
        if (f.I <= s / 2) return Union({{{w, 0}, c, {w, f.Quarter(h, 1)}}});
        if (f.I <= 3 * s / 4) return Union({{{w, h}, c, {w - f.Quarter(w, 2), h}}});
        return Union({{{0, h}, c, {0, h - f.Quarter(h, 3)}}});
    }
    if (f.I <= s / 4) return Union({{{0, 0}, c, {0, f.B(4)}}});
    if (f.I <= s / 2) return Union({{{0, h}, c, {f.Quarter(w, 1), h}}});
    if (f.I <= 3 * s / 4) return Union({{{w, h}, c, {w, h - f.Quarter(h, 2)}}});
    return Union({{{w, 0}, c, {w - f.Quarter(w, 3), 0}}});
}

// Both moving points are offset from (W2, W2), their x scaling with H and y with W; the triangle
// turns by one radian a frame.
Region ChaosStar(const Frame& f) {
    const int w2 = f.W2();
    const double i = f.I;
    auto point = [&](double angle) {
        return Point{w2 + RoundHalfEven(std::cos(angle) * f.H * i / f.S),
                     w2 + RoundHalfEven(std::sin(angle) * f.W * i / f.S)};
    };
    return Union({{{w2, f.H2()}, point(i), point(i + std::numbers::pi / 2)}});
}

Region WindowWasher(const Frame& f) {
    const int w = f.W, h = f.H, a = f.A(1), b = f.B(1);
    return Union({{{0, 0}, {0, h}, {a, h - b}}, {{w, h}, {w, 0}, {w - a, b}}});
}

// Kind 11: 49 small triangles on a 7 x 7 grid (and the first one twice) growing over their cells.
// They are all the same triangle moved, so it is rasterised once; grid points past the picture's
// right or bottom edge add nothing inside it.
Region Triangles(const Frame& f, int count) {
    const double n = double(f.H) * f.I / count / 3, m = double(f.W) * f.I / count / 3;
    const Region corner = TriangleRegion(0, 0, 0, CeilInt(n), CeilInt(m), 0);
    std::vector<Region> parts;
    parts.reserve(49);
    for (int j = 0; j <= 6; ++j)
        for (int k = 0; k <= 6; ++k) {
            const int x = f.W * j / 6, y = f.H * k / 6;
            if (x < f.W && y < f.H) parts.push_back(corner.Offset(x, y));
        }
    return Region::UnionAll(parts);
}

// A hand turning a quarter turn about a corner: the first edge's triangle while the hand runs
// along it, then the whole half once it has passed the far corner, then the wedge beyond it.
Region QuarterClock(const Frame& f, int kind) {
    const int w = f.W, h = f.H, v = f.Way(), before = f.Way(-1);
    switch (kind) {
        case 12:
            if (v <= w) return Union({{{0, 0}, {0, h}, {v, 0}}});
            if (before <= w) return Union({{{0, 0}, {0, h}, {w, 0}}});
            return Union({{{w, 0}, {0, h}, {w, f.Past(w)}}});
        case 13:
            if (v <= h) return Union({{{w, h}, {0, h}, {w, h - v}}});
            if (before <= h) return Union({{{0, h}, {w, h}, {w, 0}}});
            return Union({{{w, 0}, {0, h}, {w - f.Past(h), 0}}});
        case 14:
            if (v <= w) return Union({{{w, h}, {w, 0}, {w - v, h}}});
            if (before <= w) return Union({{{w, h}, {w, 0}, {0, h}}});
            return Union({{{0, h}, {w, 0}, {0, h - f.Past(w)}}});
        default:
            if (v <= h) return Union({{{0, 0}, {w, 0}, {0, v}}});
            if (before <= h) return Union({{{w, 0}, {0, 0}, {0, h}}});
            return Union({{{0, h}, {w, 0}, {f.Past(h), h}}});
    }
}

Region DiamondIn(const Frame& f) {
    const int w = f.W, h = f.H, a = f.A(1), b = f.B(1);
    return Union({{{0, 0}, {0, b}, {a, 0}},
                  {{w, 0}, {w, b}, {w - a, 0}},
                  {{w, h}, {w, h - b}, {w - a, h}},
                  {{0, h}, {0, h - b}, {a, h}}});
}

Region DiamondOut(const Frame& f) {
    const int w2 = f.W2(), h2 = f.H2(), a = f.A(1), b = f.B(1);
    const Point c{w2, h2};
    return Union({{c, {w2, h2 - b}, {w2 - a, h2}},
                  {c, {w2, h2 - b}, {w2 + a, h2}},
                  {c, {w2, h2 + b}, {w2 + a, h2}},
                  {c, {w2, h2 + b}, {w2 - a, h2}}});
}

Region OppositeCorners(const Frame& f, bool mainDiagonal) {
    const int w = f.W, h = f.H, a = f.A(1), b = f.B(1);
    if (mainDiagonal) return Union({{{0, 0}, {0, b}, {a, 0}}, {{w, h}, {w, h - b}, {w - a, h}}});
    return Union({{{w, 0}, {w, b}, {w - a, 0}}, {{0, h}, {0, h - b}, {a, h}}});
}

enum class Shape { DiagonalUnfold, Propeller, Clock, ChaosStar, WindowWasher, Triangles, QuarterClock, DiamondIn,
                   DiamondOut, OppositeCorners };

struct ShapeKind {
    Shape Form;
    int Param = 0;  // corner 0..3 clockwise from the top left; clockwise; or the main diagonal
};

// Rows in kind order, 1..19.
constexpr std::array<ShapeKind, 19> kShapeKinds = {{
    {Shape::DiagonalUnfold, 0},   // Diagonal Unfold From Up Left
    {Shape::DiagonalUnfold, 1},   // Diagonal Unfold From Up Right
    {Shape::DiagonalUnfold, 2},   // Diagonal Unfold From Bottom Right
    {Shape::DiagonalUnfold, 3},   // Diagonal Unfold From Bottom Left
    {Shape::Propeller, 1},        // Propeller Clockwise
    {Shape::Propeller, 0},        // Propeller Counter-Clockwise
    {Shape::Clock, 1},            // Clock
    {Shape::Clock, 0},            // Clock Counter-Clockwise
    {Shape::ChaosStar},           // Chaos Star
    {Shape::WindowWasher},        // Window Washer
    {Shape::Triangles},           // Triangles
    {Shape::QuarterClock, 12},    // Quarter Clock To Bottom Right
    {Shape::QuarterClock, 13},    // Quarter Clock To Up Left (about the bottom-left corner)
    {Shape::QuarterClock, 14},    // Quarter Clock To Up Left (about the top-right corner)
    {Shape::QuarterClock, 15},    // Quarter Clock To Bottom Left
    {Shape::DiamondIn},           // Diamond In
    {Shape::DiamondOut},          // Diamond Out
    {Shape::OppositeCorners, 1},  // Diagonal Unfold From Corners 1
    {Shape::OppositeCorners, 0},  // Diagonal Unfold From Corners 2
}};

Region ShapeOf(const ShapeKind& kind, const Frame& f, int triangleCount) {
    switch (kind.Form) {
        case Shape::DiagonalUnfold: return DiagonalUnfold(f, kind.Param, 2);
        case Shape::Propeller: return Propeller(f, kind.Param != 0);
        case Shape::Clock: return Clock(f, kind.Param != 0);
        case Shape::ChaosStar: return ChaosStar(f);
        case Shape::WindowWasher: return WindowWasher(f);
        case Shape::Triangles: return Triangles(f, triangleCount);
        case Shape::QuarterClock: return QuarterClock(f, kind.Param);
        case Shape::DiamondIn: return DiamondIn(f);
        case Shape::DiamondOut: return DiamondOut(f);
        case Shape::OppositeCorners: return OppositeCorners(f, kind.Param != 0);
    }
    return {};
}

}  // namespace

void PlayShapes(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kShapeKinds.size())) return;
    const ShapeKind& k = kShapeKinds[kind - 1];
    const int s = std::max<int32_t>(TransitionSteps, 1);
    // "Triangles" ends early: past ceil(s / 2) its frame is drawn as frame s + 1, the last.
    const int triangleCount = CeilInt(s * 0.5);
    RegionComposer composer(worker);
    for (int i = 0; i <= s && !TTransThread::StopRequested(); ++i) {
        worker.BeginFrame();
        if (k.Form == Shape::Triangles && i > triangleCount) i = s + 1;
        composer.Add(ShapeOf(k, {worker.Width(), worker.Height(), s, i}, triangleCount));
        composer.Show();
        worker.WaitFrame();
    }
}

}  // namespace qs
