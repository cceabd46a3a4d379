// Effects 117-120: a wipe with a soft edge. A TFold band uncovers the new picture and a TFoldFade
// band just ahead of it blends the new picture into the old over a tenth of the picture.
#include "trans/FadeUnfolds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/Numbers.h"
#include "core/Raster.h"
#include "trans/EffectFamilies.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {

TFoldFade::TFoldFade(double x0, double y0, int32_t direction, const Bitmap32& source, double stepY, double stepX,
                     int32_t steps, int32_t bandHeight, int32_t bandWidth)
    : TFold(x0, y0, bandWidth, bandHeight, steps, stepX, stepY, source), FDirection(direction) {
    const int w = std::abs(bandWidth), h = std::abs(bandHeight);
    FFadeBitmap.SetSize(w, h);
    const bool alongX = direction == 1 || direction == 2;
    const bool rising = direction == 2 || direction == 4;
    const int n = alongX ? w : h;
    ramp_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ramp_[i] = RampAlpha(rising, i, n);
}

uint8_t TFoldFade::RampAlpha(bool rising, int i, int n) {
    if (n <= 1) return 128;
    const int64_t num = static_cast<int64_t>(rising ? i : n - 1 - i) * 255;
    return static_cast<uint8_t>((num + n - 2) / (n - 1));  // ceil for num >= 0
}

bool TFoldFade::Step() {
    if (FStepsLeft <= 0) return false;
    const bool more = TFold::Step();
    if (FRect.IsEmpty()) return more;
    CopyPixels(FFadeBitmap, 0, 0, *FSource, FRect);
    const bool alongX = FDirection == 1 || FDirection == 2;
    for (int y = 0; y < FFadeBitmap.Height(); ++y) {
        uint32_t* row = FFadeBitmap.Row(y);
        for (int x = 0; x < FFadeBitmap.Width(); ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | static_cast<uint32_t>(ramp_[alongX ? x : y]) << 24;
    }
    return more;
}

namespace {

struct FadeUnfoldKind {
    bool Vertical;  // the bands run down (or up) instead of right (or left)
    bool Backward;  // from the right or bottom edge
    int32_t Direction;
};

// Rows in kind order, 1..4.
constexpr std::array<FadeUnfoldKind, 4> kFadeUnfoldKinds = {{
    {false, false, 1},  // Fade Unfold From Left
    {false, true, 2},   // Fade Unfold From Right
    {true, false, 3},   // Fade Unfold From Up
    {true, true, 4},    // Fade Unfold From Bottom
}};

// Both bands along an axis of length len (W, or H for vertical kinds) and across a full extent.
struct BandPlan {
    double FoldAnchor, FoldStep;
    int32_t FoldExtent, FoldSteps;
    double FadeAnchor;
    int32_t FadeExtent;
};

BandPlan PlanBands(bool backward, int len, int s) {
    const double step = static_cast<double>(len) / s;
    const int fold = CeilInt(step), fade = CeilInt(0.1 * len);
    if (!backward) return {0, step, fold, s, static_cast<double>(fold), fade};
    // From the far edge: the fold band extends back from its anchor and takes one step more.
    return {static_cast<double>(len), -step, -fold, s + 1, static_cast<double>(len - fold - fade), fade};
}

bool FrameStep(TTransThread& worker, TFold& fold, TFoldFade& fade) {
    const bool more = fold.Step();
    if (!fold.FRect.IsEmpty()) {
        worker.SetRects(fold.FRect, fold.FRect);
        worker.CopyFromNew();
    }
    fade.Step();
    const Rect r = fade.FRect;
    if (!r.IsEmpty()) {
        CopyPixels(worker.Scratch(), r.Left, r.Top, worker.OldScreen(), r);
        BlendDraw(worker.Scratch(), r.Left, r.Top, fade.FFadeBitmap, {0, 0, r.Width(), r.Height()}, 255);
        worker.SetRects(r, r);
        worker.CopyFromScratch();
    }
    // The fade band's own answer is not used: the fold band sets the length.
    return more;
}

}  // namespace

void PlayFadeUnfolds(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kFadeUnfoldKinds.size())) return;
    const FadeUnfoldKind& k = kFadeUnfoldKinds[kind - 1];
    const int w = worker.Width(), h = worker.Height();
    const int s = std::max<int32_t>(TransitionSteps, 1);
    const BandPlan p = PlanBands(k.Backward, k.Vertical ? h : w, s);
    const Bitmap32& picture = worker.NewPicture();
    TFold fold = k.Vertical ? TFold(0, p.FoldAnchor, w, p.FoldExtent, p.FoldSteps, 0, p.FoldStep, picture)
                            : TFold(p.FoldAnchor, 0, p.FoldExtent, h, p.FoldSteps, p.FoldStep, 0, picture);
    TFoldFade fade = k.Vertical
                         ? TFoldFade(0, p.FadeAnchor, k.Direction, picture, p.FoldStep, 0, s, p.FadeExtent, w)
                         : TFoldFade(p.FadeAnchor, 0, k.Direction, picture, 0, p.FoldStep, s, h, p.FadeExtent);
    for (;;) {
        worker.BeginFrame();
        const bool more = FrameStep(worker, fold, fade);
        if (!more || TTransThread::StopRequested()) break;
        worker.WaitFrame();
    }
}

}  // namespace qs
