// Effects 1-22: slides, doors and jaws, built from moving TSlide pieces (and two TFold bands for
// "Door Open"). The kinds are rows of a table; a handful of layouts turn a row into pieces.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/Numbers.h"
#include "trans/EffectFamilies.h"
#include "trans/Pieces.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

enum class Layout {
    Halves,     // whole picture, halves or quarters, listed piece by piece
    Jaws,       // 5 pairs of bands moving in from opposite sides
    Staggered,  // 10 bands, each a quarter of the run later than the one before
    TwoSided,   // 10 staggered bands from each side meeting on a diagonal staircase
    Blinds,     // 10 bands each sliding across its own width
    DoorOpen,   // the old halves opening outward with the new picture uncovered behind them
};

// A piece of the Halves layout in half units: region corners 0, 1 (= W div 2 or H div 2) or 2
// (= W or H); start offset -2..2 in the same units. It moves home in s steps, so each step covers
// start x (W / 2) / s, computed from the real half.
struct HalfPiece {
    int8_t Left, Top, Right, Bottom;
    int8_t StartX, StartY;
};

struct SlideKind {
    Layout Shape;
    // Band layouts are given for vertical bands moving along y; Transposed swaps the axes.
    bool Transposed = false;
    // Blinds: direction (-1 from the right); TwoSided: how far the far part reaches over the near one.
    int Param = 0;
    std::array<HalfPiece, 4> Pieces{};
    int PieceCount = 0;
};

constexpr HalfPiece kWhole(int8_t x, int8_t y) { return {0, 0, 2, 2, x, y}; }

// Rows in kind order, 1..22.
const std::array<SlideKind, 22> kSlideKinds = {{
    {Layout::Halves, false, 0, {kWhole(-2, -2)}, 1},  // Slide From Up Left
    {Layout::Halves, false, 0, {kWhole(2, -2)}, 1},   // Slide From Up Right
    {Layout::Halves, false, 0, {kWhole(2, 2)}, 1},    // Slide From Bottom Right
    {Layout::Halves, false, 0, {kWhole(-2, 2)}, 1},   // Slide From Bottom Left
    {Layout::Halves, false, 0, {kWhole(-2, 0)}, 1},   // Slide From Left
    {Layout::Halves, false, 0, {kWhole(2, 0)}, 1},    // Slide From Right
    {Layout::Halves, false, 0, {kWhole(0, 2)}, 1},    // Slide From Bottom
    {Layout::Halves, false, 0, {kWhole(0, -2)}, 1},   // Slide From Up
    // Door Close
    {Layout::Halves, false, 0, {{{0, 0, 1, 2, -1, 0}, {1, 0, 2, 2, 1, 0}}}, 2},
    {Layout::DoorOpen},
    // Close From Corners
    {Layout::Halves,
     false,
     0,
     {{{0, 0, 1, 1, -1, -1}, {1, 0, 2, 1, 1, -1}, {0, 1, 1, 2, -1, 1}, {1, 1, 2, 2, 1, 1}}},
     4},
    // Iris Close
    {Layout::Halves,
     false,
     0,
     {{{0, 0, 1, 1, -1, 0}, {1, 0, 2, 1, 0, -1}, {0, 1, 1, 2, 0, 1}, {1, 1, 2, 2, 1, 0}}},
     4},
    {Layout::Jaws, false},        // Sliding Jaws Vertical
    {Layout::Staggered, false},   // Falling Columns
    {Layout::Jaws, true},         // Sliding Jaws Horizontal
    {Layout::Staggered, true},    // Sliding Columns
    // Vertical Two Part Slide
    {Layout::Halves, false, 0, {{{0, 0, 1, 2, 0, -2}, {1, 0, 2, 2, 0, 2}}}, 2},
    // Horizontal Two Part Slide
    {Layout::Halves, false, 0, {{{0, 0, 2, 1, -2, 0}, {0, 1, 2, 2, 2, 0}}}, 2},
    {Layout::TwoSided, true, 0},   // Sliding Columns From Sides
    {Layout::TwoSided, false, 1},  // Sliding Columns From Up & Bottom
    {Layout::Blinds, false, 1},    // Blinds Slide Right
    {Layout::Blinds, false, -1},   // Blinds Slide Left
}};

// A slide before it is bound to its picture: vertical-band layouts are built with the axes of the
// picture swapped when transposed, then swapped back.
struct SlideSpec {
    Rect Region;
    double X0, Y0, DX, DY;
    int32_t Steps;

    SlideSpec Transposed() const {
        return {{Region.Top, Region.Left, Region.Bottom, Region.Right}, Y0, X0, DY, DX, Steps};
    }
};

int HalfCoord(int code, int full) { return code == 0 ? 0 : code == 1 ? Div(full, 2) : full; }

void AddHalves(const SlideKind& kind, int w, int h, int s, std::vector<SlideSpec>& out) {
    for (int i = 0; i < kind.PieceCount; ++i) {
        const HalfPiece& p = kind.Pieces[i];
        Rect region{HalfCoord(p.Left, w), HalfCoord(p.Top, h), HalfCoord(p.Right, w), HalfCoord(p.Bottom, h)};
        // Offsets use the integer half (W div 2), increments the real one (W / 2).
        double x0 = p.StartX == 0 ? 0.0 : (p.StartX > 0 ? 1 : -1) * HalfCoord(std::abs(p.StartX), w);
        double y0 = p.StartY == 0 ? 0.0 : (p.StartY > 0 ? 1 : -1) * HalfCoord(std::abs(p.StartY), h);
        double dx = -p.StartX * (w / 2.0) / s;
        double dy = -p.StartY * (h / 2.0) / s;
        out.push_back({region, x0, y0, dx, dy, s});
    }
}

// Vertical bands of a picture w wide and h high; the caller transposes for horizontal ones.
void AddJaws(int w, int h, int s, std::vector<SlideSpec>& out) {
    for (int k = 1; k <= 5; ++k) {
        out.push_back({{(2 * k - 2) * w / 10, 0, (2 * k - 1) * w / 10, h}, 0, double(-h), 0, double(h) / s, s});
        out.push_back({{(2 * k - 1) * w / 10, 0, 2 * k * w / 10, h}, 0, double(h), 0, -double(h) / s, s});
    }
}

int32_t StaggeredSteps(int index, int s) { return index * Div(s, 4) + s; }

void AddStaggered(int w, int h, int s, std::vector<SlideSpec>& out) {
    for (int k = 1; k <= 10; ++k)
        out.push_back({{(k - 1) * w / 10, 0, k * w / 10, h}, 0, double(RoundHalfEven(0.75 * h * (k - 1) - k * h)),
                       0, double(h) / s, StaggeredSteps(k - 1, s)});
}

void AddTwoSided(int w, int h, int s, int overlap, std::vector<SlideSpec>& out) {
    for (int k = 1; k <= 10; ++k)
        out.push_back({{(k - 1) * w / 10, 0, k * w / 10, RoundHalfEven(h - 0.1 * (k - 1) * h)}, 0,
                       double(RoundHalfEven(0.75 * h * (k - 1) - k * h)), 0, double(h) / s,
                       StaggeredSteps(k - 1, s)});
    for (int j = 1; j <= 10; ++j)
        out.push_back({{(10 - j) * w / 10, RoundHalfEven(0.1 * j * h) - overlap, (11 - j) * w / 10, h}, 0,
                       double(RoundHalfEven(j * h - 0.75 * h * (j - 1))), 0, -double(h) / s,
                       StaggeredSteps(j - 1, s)});
}

void AddBlinds(int w, int h, int s, int direction, std::vector<SlideSpec>& out) {
    const double start = -direction * std::ceil(w / 10.0);
    for (int k = 1; k <= 10; ++k)
        out.push_back({{(k - 1) * w / 10, 0, k * w / 10, h}, start, 0, direction * (w / 10.0) / s, 0, s});
}

void BuildDoorOpen(const TTransThread& worker, int s, PieceLists& pieces) {
    const int w = worker.Width(), h = worker.Height(), w2 = Div(w, 2);
    const double step = w / (2.0 * s);
    const int band = CeilInt(step);
    pieces.Add(TSlide(RoundHalfEven(step), 0, s, -step, 0, {0, 0, w2, h}, worker.OldScreen(), true));
    pieces.Add(TSlide(RoundHalfEven(-step), 0, s, step, 0, {w2, 0, w, h}, worker.OldScreen(), true));
    pieces.Add(TFold(w2 - 1, 0, band, h, s, step, 0, worker.NewPicture()));
    pieces.Add(TFold(w2 + 1, 0, -band, h, s + 1, -step, 0, worker.NewPicture()));
}

void BuildSlides(const SlideKind& kind, const TTransThread& worker, int s, PieceLists& pieces) {
    if (kind.Shape == Layout::DoorOpen) {
        BuildDoorOpen(worker, s, pieces);
        return;
    }
    int w = worker.Width(), h = worker.Height();
    if (kind.Transposed) std::swap(w, h);
    std::vector<SlideSpec> plan;
    switch (kind.Shape) {
        case Layout::Halves: AddHalves(kind, w, h, s, plan); break;
        case Layout::Jaws: AddJaws(w, h, s, plan); break;
        case Layout::Staggered: AddStaggered(w, h, s, plan); break;
        case Layout::TwoSided: AddTwoSided(w, h, s, kind.Param, plan); break;
        case Layout::Blinds: AddBlinds(w, h, s, kind.Param, plan); break;
        case Layout::DoorOpen: break;
    }
    for (SlideSpec move : plan) {
        if (kind.Transposed) move = move.Transposed();
        pieces.Add(TSlide(move.X0, move.Y0, move.Steps, move.DX, move.DY, move.Region, worker.NewPicture(), false));
    }
}

}  // namespace

void PlaySlides(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kSlideKinds.size())) return;
    PieceLists pieces;
    BuildSlides(kSlideKinds[kind - 1], worker, std::max<int32_t>(TransitionSteps, 1), pieces);
    PlayPieces(worker, pieces);
}

}  // namespace qs
