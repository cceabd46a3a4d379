// Effects 65-68: line drops. A band of the new picture moves in from one edge; beyond it, the new
// picture's one-pixel line at the band's moving edge is stretched out to the far side.
#include <algorithm>
#include <array>

#include "core/Numbers.h"
#include "trans/EffectFamilies.h"
#include "trans/Pieces.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

struct LineDropKind {
    bool Vertical;  // the band moves along y (rows are stretched) instead of x (columns)
    bool FromFar;   // the band starts at the far edge (W or H) and moves back
};

// Rows in kind order, 1..4.
constexpr std::array<LineDropKind, 4> kLineDropKinds = {{
    {false, false},  // Line Drop From Right: the band from the left, the column stretched to the right
    {false, true},   // Line Drop From Left
    {true, false},   // Line Drop From Bottom
    {true, true},    // Line Drop From Up
}};

Rect Transposed(const Rect& r) { return {r.Top, r.Left, r.Bottom, r.Right}; }

}  // namespace

void PlayLineDrops(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kLineDropKinds.size())) return;
    const LineDropKind& k = kLineDropKinds[kind - 1];
    const int s = std::max<int32_t>(TransitionSteps, 1);
    // Built as a horizontal drop in a picture w wide and h high, transposed when vertical.
    const int w = k.Vertical ? worker.Height() : worker.Width();
    const int h = k.Vertical ? worker.Width() : worker.Height();
    const int band = CeilInt(double(w) / s);
    const double step = double(w) / s;
    const double x0 = k.FromFar ? w : 0;
    const int extent = k.FromFar ? -band : band;
    const double move = k.FromFar ? -step : step;
    TFold fold = k.Vertical ? TFold(0, x0, h, extent, s, 0, move, worker.NewPicture())
                            : TFold(x0, 0, extent, h, s, move, 0, worker.NewPicture());
    for (;;) {
        // The last step draws nothing, so the frame starts only once the band has moved.
        if (!fold.Step() || TTransThread::StopRequested()) return;
        worker.BeginFrame();
        worker.SetRects(fold.FRect, fold.FRect);
        worker.CopyFromNew();
        const int edge = RoundHalfEven(k.Vertical ? fold.FY : fold.FX);
        Rect line{edge, 0, edge + 1, h};
        Rect stretched = k.FromFar ? Rect{0, 0, edge, h} : Rect{edge, 0, w, h};
        if (k.Vertical) {
            line = Transposed(line);
            stretched = Transposed(stretched);
        }
        worker.SetRects(line, stretched);
        worker.CopyFromNew();
        worker.WaitFrame();
    }
}

}  // namespace qs
