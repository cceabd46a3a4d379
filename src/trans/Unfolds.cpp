// Effects 23-64: unfolds and lines. Every kind is a set of TFold bands that uncover the new picture
// in place as they pass; nothing moves on screen. The kinds differ only in their bands, given as
// rows of tables: most kinds list up to four bands axis by axis, the striped kinds name a layout
// that repeats one band over ten or 32 stripes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/Numbers.h"
#include "trans/EffectFamilies.h"
#include "trans/Pieces.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

// One axis of a listed band. With L the picture's width (x) or height (y) and n the kind's step
// count (s, or its clamp):
//   anchor   = AnchorL * L + AnchorHalves * (L div 2) + AnchorPixels
//   extent   = ExtentL * L + ExtentHalves * (L div 2) + Strip * ceil(L / n / StripDiv + StripPlus)
//              (with L / 2 in place of L / n / 2 when StripOfWhole)
//   movement = Move * L / n / MoveDiv per step
struct Axis {
    int8_t AnchorL, AnchorHalves, AnchorPixels;
    int8_t ExtentL, ExtentHalves;
    int8_t Strip, StripDiv, StripPlus;
    bool StripOfWhole;
    int8_t Move, MoveDiv;
};

// A listed band: both axes and its steps, StepsTimes * n + StepsPlus.
struct BandRow {
    Axis X, Y;
    int8_t StepsTimes, StepsPlus;
};

// Axes used by several kinds.
constexpr Axis kAcross{0, 0, 0, 1, 0, 0, 1, 0, false, 0, 1};           // the whole side, still
constexpr Axis kFirstHalf{0, 0, 0, 0, 1, 0, 1, 0, false, 0, 1};        // 0 .. L div 2, still
constexpr Axis kSecondHalf{0, 1, 0, 1, 0, 0, 1, 0, false, 0, 1};       // L div 2 .. beyond L, still
constexpr Axis kFromNear{0, 0, 0, 0, 0, 1, 1, 0, false, 1, 1};         // a step wide from 0, forward
constexpr Axis kFromFar{1, 0, 0, 0, 0, -1, 1, 0, false, -1, 1};        // a step wide from L, back
constexpr Axis kTrailNear{-1, 0, 0, 1, 0, 0, 1, 0, false, 1, 1};       // L long behind 0, forward
constexpr Axis kTrailFar{2, 0, 0, -1, 0, 0, 1, 0, false, -1, 1};       // L long beyond L, back
constexpr Axis kLongNear{-1, 0, 0, 1, 0, 1, 1, 0, false, 1, 1};        // L + a step behind 0, forward
constexpr Axis kLongFar{2, 0, 0, -1, 0, -1, 1, 0, false, -1, 1};       // L + a step beyond L, back
constexpr Axis kHalfStepNear{0, 0, 0, 0, 0, 1, 2, 0, false, 1, 2};     // half a step wide and fast
constexpr Axis kHalfStepFar{1, 0, 0, 0, 0, -1, 2, 0, false, -1, 2};
constexpr Axis kHalfStepMidOut{0, 1, 0, 0, 0, 1, 2, 0, false, 1, 2};   // from the middle outward
constexpr Axis kHalfStepMidBack{0, 1, 0, 0, 0, -1, 2, 0, false, -1, 2};
constexpr Axis kQuarterNear{0, -1, 0, 0, 1, 0, 1, 0, false, 1, 2};     // L div 2 long, from outside 0
constexpr Axis kQuarterFar{1, 1, 0, 0, -1, 0, 1, 0, false, -1, 2};     // L div 2 long, from outside L
constexpr Axis kHalfWide{0, 0, 0, 0, 0, 1, 2, 0, true, 0, 1};          // ceil(L / 2) wide, still
constexpr Axis kHalfWideMid{0, 1, 0, 0, 0, 1, 2, 0, true, 0, 1};
constexpr Axis kIrisFar{1, 0, 0, 0, 0, 1, 2, 0, false, -1, 2};         // reaches beyond L, moving back
// Stripes half a step wide moving a whole step (kinds 21-24, 35-38).
constexpr Axis kStripeNear{0, 0, 0, 0, 0, 1, 2, 0, false, 1, 1};
constexpr Axis kStripeFar{1, 0, 0, 0, 0, -1, 2, 0, false, -1, 1};
constexpr Axis kStripeFarInside{1, 0, -1, 0, 0, -1, 2, 0, false, -1, 1};
constexpr Axis kStripeBack{2, 0, 0, 0, 0, -1, 2, 1, false, -1, 1};      // from 2L, entering after n steps
constexpr Axis kStripeBackNear{-1, 0, -1, 0, 0, 1, 2, 1, false, 1, 1};  // from -L - 1

// The cross-line bands of kinds 35-38.
constexpr BandRow kVL{kStripeNear, kAcross, 1, 0};
constexpr BandRow kVR{kStripeFarInside, kAcross, 1, 0};
constexpr BandRow kHT{kAcross, kStripeNear, 1, 0};
constexpr BandRow kHB{kAcross, kStripeFarInside, 1, 0};
constexpr BandRow kHT2{kAcross, kStripeBack, 2, 0};
constexpr BandRow kHB2{kAcross, kStripeBackNear, 2, 0};
constexpr BandRow kVL2{kStripeBack, kAcross, 2, 0};
constexpr BandRow kVR2{kStripeBackNear, kAcross, 2, 0};

enum class Layout {
    Listed,     // the bands of the row
    Jaws,       // ten columns wiped alternately from opposite edges
    Staircase,  // ten columns, each starting half a picture after the one before
    TwoSided,   // ten columns wiped from both edges, meeting on a diagonal
    Lines,      // 32 columns, odd and even ones by their own line shape
    Sweep,      // ten columns one after another, alternately down and up
    Download,   // four passes of bands a quarter of a step wide
};

// Step count of the kind: s, or clamped.
enum class Clamp {
    None,
    HalfWidth,   // min(s, W div 2)
    HalfHeight,  // min(s, H div 2)
    Sweep,       // max(4, s div 3)
    Download,    // min(s div 4, H div 4)
};

// Line shapes of the Lines layout (for columns moving down; Transposed makes them rows moving right):
// from the near edge at once, from the far edge at once, and the same entering after s steps.
enum class Line : int8_t { Near, Far, NearLate, FarLate };

struct UnfoldKind {
    Layout Shape;
    Clamp StepClamp = Clamp::None;
    // The striped layouts are given for columns moving along y; Transposed swaps the axes.
    bool Transposed = false;
    std::array<BandRow, 4> Bands{};
    int BandCount = 0;
    // Lines: shapes of the odd and even lines. TwoSided: added to the second loop's extent.
    Line Odd = Line::Near, Even = Line::Near;
    int Param = 0;
};

constexpr UnfoldKind Listed(std::array<BandRow, 4> bands, int count, Clamp clamp = Clamp::None) {
    return {Layout::Listed, clamp, false, bands, count};
}
constexpr UnfoldKind Striped(Layout shape, bool transposed, Clamp clamp = Clamp::None, int param = 0) {
    return {shape, clamp, transposed, {}, 0, Line::Near, Line::Near, param};
}
constexpr UnfoldKind Lines(bool transposed, Line odd, Line even) {
    return {Layout::Lines, Clamp::None, transposed, {}, 0, odd, even};
}

// Rows in kind order, 1..42.
const std::array<UnfoldKind, 42> kUnfoldKinds = {{
    Listed({{{kFromNear, kAcross, 1, 0}}}, 1),  // Unfold From Left
    Listed({{{kFromFar, kAcross, 1, 1}}}, 1),   // Unfold From Right
    Listed({{{kAcross, kFromNear, 1, 0}}}, 1),  // Unfold From Up
    Listed({{{kAcross, kFromFar, 1, 1}}}, 1),   // Unfold From Bottom
    // Unfold From Up Left, Up Right, Bottom Right, Bottom Left: a column and a row moving together.
    Listed({{{kFromNear, kTrailNear, 1, 0}, {kLongNear, kFromNear, 1, 0}}}, 2),
    Listed({{{kFromFar, kTrailNear, 1, 1}, {kLongFar, kFromNear, 1, 1}}}, 2),
    Listed({{{kFromFar, kTrailFar, 1, 1}, {kLongFar, kFromFar, 1, 1}}}, 2),
    Listed({{{kFromNear, kTrailFar, 1, 1}, {kLongNear, kFromFar, 1, 1}}}, 2),
    Listed({{{kHalfStepNear, kAcross, 1, 0}, {kHalfStepFar, kAcross, 1, 1}}}, 2),       // Unfold From Both Sides
    Listed({{{kHalfStepMidOut, kAcross, 1, 0}, {kHalfStepMidBack, kAcross, 1, 1}}}, 2),  // Middle To Sides
    // Unfold From All Corners
    Listed({{{kQuarterNear, kQuarterNear, 1, 1},
             {kQuarterFar, kQuarterFar, 1, 1},
             {kQuarterFar, kQuarterNear, 1, 2},
             {kQuarterNear, kQuarterFar, 1, 2}}},
           4),
    // Unfolding Iris: each quarter wiped by its own band, turning clockwise.
    Listed({{{kHalfStepNear, kHalfWide, 1, 1},
             {kHalfWideMid, kHalfStepNear, 1, 1},
             {kIrisFar, kHalfWideMid, 1, 1},
             {kHalfWide, kIrisFar, 1, 1}}},
           4),
    Striped(Layout::Jaws, false),       // Unfolding Vertical Jaws
    Striped(Layout::Staircase, false),  // Unfolding Falling Columns
    Striped(Layout::Jaws, true),        // Unfolding Horizontal Jaws
    Striped(Layout::Staircase, true),   // Unfolding Horizontal Columns
    Listed({{{kFirstHalf, kFromNear, 1, 0}, {kSecondHalf, kFromFar, 1, 1}}}, 2),  // Vertical Two Part Unfold
    Listed({{{kFromNear, kFirstHalf, 1, 0}, {kFromFar, kSecondHalf, 1, 1}}}, 2),  // Horizontal Two Part Unfold
    Striped(Layout::TwoSided, true, Clamp::None, 1),   // Unfolding Columns Horizontally
    Striped(Layout::TwoSided, false, Clamp::None, 0),  // Unfolding Columns Vertically
    // Vertical Lines From Sides, Horizontal Lines From Up & Bottom, and the same "& Back".
    Listed({{{kStripeNear, kAcross, 1, 0}, {kStripeFar, kAcross, 1, 0}}}, 2, Clamp::HalfWidth),
    Listed({{{kAcross, kStripeNear, 1, 0}, {kAcross, kStripeFar, 1, 0}}}, 2, Clamp::HalfHeight),
    Listed({{{kStripeNear, kAcross, 1, 0}, {kStripeBack, kAcross, 2, 0}}}, 2, Clamp::HalfWidth),
    Listed({{{kAcross, kStripeNear, 1, 0}, {kAcross, kStripeBack, 2, 0}}}, 2, Clamp::HalfHeight),
    Lines(true, Line::Near, Line::NearLate),   // Horizontal Lines From Left
    Lines(true, Line::Far, Line::FarLate),     // Horizontal Lines From Right
    Lines(true, Line::Near, Line::FarLate),    // Horizontal Lines From Left & Back
    Lines(true, Line::Far, Line::NearLate),    // Horizontal Lines From Right & Back
    Lines(true, Line::Near, Line::Far),        // Horizontal Lines From Both Sides
    Lines(false, Line::Near, Line::NearLate),  // Vertical Lines From Up
    Lines(false, Line::Far, Line::FarLate),    // Vertical Lines From Bottom
    Lines(false, Line::Near, Line::FarLate),   // Vertical Lines From Up & Back
    Lines(false, Line::Far, Line::NearLate),   // Vertical Lines From Bottom & Back
    Lines(false, Line::Near, Line::Far),       // Vertical Lines From Up & Bottom
    Listed({{kVL, kHB, kHB2, kVL2}}, 4, Clamp::HalfHeight),  // Cross Lines From Bottom Left
    Listed({{kVL, kHT, kHT2, kVL2}}, 4, Clamp::HalfHeight),  // Cross Lines From Up Left
    Listed({{kVR, kHB, kHB2, kVR2}}, 4, Clamp::HalfHeight),  // Cross Lines From Bottom Right
    Listed({{kVR, kHT, kHT2, kVR2}}, 4, Clamp::HalfHeight),  // Cross Lines From Up Right
    Striped(Layout::Sweep, false, Clamp::Sweep),        // Sweep From Left
    Striped(Layout::Sweep, true, Clamp::Sweep),         // Sweep From Up
    Striped(Layout::Download, true, Clamp::Download),   // Download From Left
    Striped(Layout::Download, false, Clamp::Download),  // Download From Up
}};

// A band before it is bound to the picture; the striped layouts build it with the axes swapped
// when transposed, then swap back.
struct BandSpec {
    double X0, Y0;
    int BandWidth, BandHeight;
    int Steps;
    double StepX, StepY;

    BandSpec Transposed() const { return {Y0, X0, BandHeight, BandWidth, Steps, StepY, StepX}; }
};

int ClampedSteps(Clamp clamp, int s, int w, int h) {
    int n = s;
    switch (clamp) {
        case Clamp::None: break;
        case Clamp::HalfWidth: n = std::min(s, Div(w, 2)); break;
        case Clamp::HalfHeight: n = std::min(s, Div(h, 2)); break;
        case Clamp::Sweep: n = std::max(4, Div(s, 3)); break;
        case Clamp::Download: n = std::min(Div(s, 4), Div(h, 4)); break;
    }
    // A picture a pixel or two high would clamp to 0 steps and divide by it.
    return std::max(n, 1);
}

struct AxisPlace {
    double Anchor;
    int Extent;
    double Step;
};

AxisPlace PlaceAxis(const Axis& a, int length, int n) {
    const int half = Div(length, 2);
    int extent = a.ExtentL * length + a.ExtentHalves * half;
    if (a.Strip != 0) {
        const double per = a.StripOfWhole ? double(length) : double(length) / n;
        extent += a.Strip * CeilInt(per / a.StripDiv + a.StripPlus);
    }
    return {double(a.AnchorL * length + a.AnchorHalves * half + a.AnchorPixels), extent,
            a.Move * (double(length) / n / a.MoveDiv)};
}

void AddListed(const UnfoldKind& kind, int w, int h, int n, std::vector<BandSpec>& out) {
    for (int i = 0; i < kind.BandCount; ++i) {
        const BandRow& row = kind.Bands[i];
        AxisPlace x = PlaceAxis(row.X, w, n), y = PlaceAxis(row.Y, h, n);
        out.push_back({x.Anchor, y.Anchor, x.Extent, y.Extent, row.StepsTimes * n + row.StepsPlus, x.Step, y.Step});
    }
}

// The striped layouts, for columns moving along y in a picture w wide and h high.
void AddJaws(int w, int h, int s, std::vector<BandSpec>& out) {
    const int width = CeilInt(w / 10.0), band = CeilInt(double(h) / s);
    for (int j = 1; j <= 10; ++j) {
        const double x = RoundHalfEven((j - 1) * w / 10.0);
        if (j % 2 == 1)
            out.push_back({x, 0, width, band, s, 0, double(h) / s});
        else
            out.push_back({x, double(h), width, -band, s + 1, 0, -double(h) / s});
    }
}

void AddStaircase(int w, int h, int s, std::vector<BandSpec>& out) {
    for (int a = 0; a <= 9; ++a)
        out.push_back({double(RoundHalfEven(a * w / 10.0)), double(RoundHalfEven(-0.5 * h * a)), CeilInt(w / 10.0),
                       CeilInt(double(h) / s), a * Div(s, 2) + s, 0, double(h) / s});
}

void AddTwoSided(int w, int h, int s, int secondPlus, std::vector<BandSpec>& out) {
    for (int a = 0; a <= 9; ++a)
        out.push_back({double(a * w / 10), double(RoundHalfEven(0.75 * h * a - a * h)), CeilInt(w / 10.0),
                       CeilInt(double(h) / s + 1), RoundHalfEven(0.15 * s * a) + s, 0, double(h) / s});
    for (int j = 1; j <= 10; ++j) {
        const int g = j - 1;
        out.push_back({double((11 - j) * w / 10), double(RoundHalfEven(j * h - 0.75 * h * g)), CeilInt(w / 10.0),
                       -CeilInt(double(h) / s + secondPlus), RoundHalfEven(0.15 * s * g) + s, 0, -double(h) / s});
    }
}

void AddLines(int w, int h, int s, Line odd, Line even, std::vector<BandSpec>& out) {
    const int c = CeilInt(w / 32.0), band = CeilInt(double(h) / s);
    const double step = double(h) / s;
    for (int p = 1; p <= 32; ++p) {
        const double x = (p - 1) * c;
        switch (p % 2 == 1 ? odd : even) {
            case Line::Near: out.push_back({x, 0, c, band, s, 0, step}); break;
            case Line::Far: out.push_back({x, double(h), c, -band, s + 1, 0, -step}); break;
            case Line::NearLate: out.push_back({x, double(-h), c, band, 2 * s, 0, step}); break;
            case Line::FarLate: out.push_back({x, 2.0 * h, c, -band, 2 * s + 1, 0, -step}); break;
        }
    }
}

void AddSweep(int w, int h, int q, std::vector<BandSpec>& out) {
    const int width = CeilInt(w / 10.0), band = CeilInt(double(h) / q);
    for (int j = 1; j <= 10; ++j) {
        const double x = RoundHalfEven((j - 1) * w / 10.0);
        if (j % 2 == 1)
            out.push_back({x, double(-(j - 1) * h), width, band, q * j, 0, double(h) / q});
        else
            out.push_back({x, double(j * h), width, -band, q * j + 1, 0, -double(h) / q});
    }
}

void AddDownload(int w, int h, int q, std::vector<BandSpec>& out) {
    const int b = CeilInt(double(h) / q / 4);
    for (int n = 0; n <= 3; ++n) out.push_back({0, double(n * b - n * h), w, b, (n + 1) * q, 0, double(h) / q});
}

std::vector<BandSpec> PlanBands(const UnfoldKind& kind, int width, int height, int s) {
    const int n = ClampedSteps(kind.StepClamp, s, width, height);
    std::vector<BandSpec> plan;
    if (kind.Shape == Layout::Listed) {
        AddListed(kind, width, height, n, plan);
        return plan;
    }
    const int w = kind.Transposed ? height : width, h = kind.Transposed ? width : height;
    switch (kind.Shape) {
        case Layout::Listed: break;
        case Layout::Jaws: AddJaws(w, h, n, plan); break;
        case Layout::Staircase: AddStaircase(w, h, n, plan); break;
        case Layout::TwoSided: AddTwoSided(w, h, n, kind.Param, plan); break;
        case Layout::Lines: AddLines(w, h, n, kind.Odd, kind.Even, plan); break;
        case Layout::Sweep: AddSweep(w, h, n, plan); break;
        case Layout::Download: AddDownload(w, h, n, plan); break;
    }
    if (kind.Transposed)
        for (BandSpec& band : plan) band = band.Transposed();
    return plan;
}

// The frame step of the fold list: every band steps and copies its rectangle of the new picture;
// true while any band has steps left. Only the first 40 bands take part.
constexpr size_t kMaxSteppedBands = 40;

bool StepBands(TTransThread& worker, std::vector<TFold>& bands) {
    bool more = false;
    for (size_t i = 0; i < std::min(bands.size(), kMaxSteppedBands); ++i) {
        TFold& band = bands[i];
        more = band.Step() || more;
        if (band.FRect.IsEmpty()) continue;
        worker.SetRects(band.FRect, band.FRect);
        worker.CopyFromNew();
    }
    return more;
}

}  // namespace

void PlayUnfolds(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kUnfoldKinds.size())) return;
    const int s = std::max<int32_t>(TransitionSteps, 1);
    std::vector<TFold> bands;
    for (const BandSpec& b : PlanBands(kUnfoldKinds[kind - 1], worker.Width(), worker.Height(), s))
        bands.emplace_back(b.X0, b.Y0, b.BandWidth, b.BandHeight, b.Steps, b.StepX, b.StepY, worker.NewPicture());
    for (;;) {
        worker.BeginFrame();
        const bool more = StepBands(worker, bands);
        if (!more || TTransThread::StopRequested()) break;
        worker.WaitFrame();
    }
}

}  // namespace qs
