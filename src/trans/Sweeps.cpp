// Effects 101-102: a block of an eighth of the picture each way travels a rectangular spiral and
// uncovers the new picture wherever it passes, outward from the centre or inward from a corner.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/Numbers.h"
#include "trans/EffectFamilies.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

struct SweepKind {
    // +1 closes the bounds in on each turn (inward), -1 opens them (outward).
    int Turn;
    bool FromCentre;
};

// Rows in kind order, 1..2.
constexpr std::array<SweepKind, 2> kSweepKinds = {{
    {-1, true},   // Sweep From Inside Out
    {+1, false},  // Sweep From Outside In
}};

struct Spiral {
    int X, Y, VX, VY;
    int XMin, YMin, XMax, YMax;
    int BlockW, BlockH;
    int Turn;

    Spiral(const SweepKind& kind, int w, int h, int speed)
        : VX(speed), VY(0), BlockW(CeilInt(w / 8.0)), BlockH(CeilInt(h / 8.0)), Turn(kind.Turn) {
        if (kind.FromCentre) {
            X = Div(w, 2) - BlockW;
            Y = Div(h, 2) - BlockH;
            XMin = X, YMin = Y, XMax = Div(w, 2), YMax = Div(h, 2);
        } else {
            X = Y = 0;
            XMin = YMin = -1;
            XMax = w - BlockW + 1;
            YMax = h - BlockH + 1;
        }
    }

    // One move, then the first turn rule that applies: right, down, left, up.
    void Advance() {
        X += VX;
        Y += VY;
        if (VX > 0 && X >= XMax) {
            YMin += Turn * BlockH;
            VY = VX, VX = 0, X = XMax;
        } else if (VY > 0 && Y >= YMax) {
            XMax -= Turn * BlockW;
            VX = -VY, VY = 0, Y = YMax;
        } else if (VX < 0 && X <= XMin) {
            YMax -= Turn * BlockH;
            VY = VX, VX = 0, X = XMin;
        } else if (VY < 0 && Y <= YMin) {
            XMin += Turn * BlockW;
            VX = -VY, VY = 0, Y = YMin;
        }
    }

    bool Ended() const {
        if (Turn < 0) return X <= 0 && Y <= 0;
        return XMax < XMin || YMax < YMin;
    }
};

}  // namespace

void PlaySweeps(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kSweepKinds.size())) return;
    const int w = worker.Width(), h = worker.Height();
    const int s = std::max<int32_t>(TransitionSteps, 1);
    if (w <= 0 || h <= 0) return;
    // The same speed both ways, from the height: the spiral closes in about a quarter of the steps.
    Spiral spiral(kSweepKinds[kind - 1], w, h, CeilInt(h / (s / 4.0)));
    const Rect picture{0, 0, w, h};
    for (int i = 0; i <= 4 * s; ++i) {
        if (TTransThread::StopRequested()) break;
        worker.BeginFrame();
        const Rect block = Rect{spiral.X, spiral.Y, spiral.X + spiral.BlockW, spiral.Y + spiral.BlockH}.Intersect(picture);
        if (!block.IsEmpty()) {
            worker.SetRects(block, block);
            worker.CopyFromNew();
        }
        worker.WaitFrame();
        spiral.Advance();
        if (spiral.Ended()) break;
    }
}

}  // namespace qs
