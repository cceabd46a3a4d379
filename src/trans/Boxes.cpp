// Effects 69 and 70: a box of the new picture grows from the centre ("Box Out"), or a box of the old
// picture shrinks towards it ("Box In"), both with the picture's proportions.
#include <algorithm>

#include "core/Numbers.h"
#include "core/Raster.h"
#include "core/Region.h"
#include "trans/EffectFamilies.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

// The centred box f wide to each side, in the picture's proportions, clipped to the picture.
Rect CentredBox(const TTransThread& worker, int f) {
    const int w = worker.Width(), h = worker.Height();
    const int g = RoundHalfEven(f * (double(h) / w));
    const Rect box{Div(w, 2) - f, Div(h, 2) - g, Div(w, 2) + f, Div(h, 2) + g};
    return box.Intersect({0, 0, w, h});
}

}  // namespace

void PlayBoxOut(TTransThread& worker, int) {
    const int s = std::max<int32_t>(TransitionSteps, 1);
    const int w2 = Div(worker.Width(), 2);
    const int d = std::max(Div(worker.Width(), s), 1);
    for (int f = d; f < w2 + d && !TTransThread::StopRequested(); f += d) {
        worker.BeginFrame();
        const Rect box = CentredBox(worker, f);
        worker.SetRects(box, box);
        worker.CopyFromNew();
        worker.WaitFrame();
    }
}

void PlayBoxIn(TTransThread& worker, int) {
    const int s = std::max<int32_t>(TransitionSteps, 1);
    const Rect picture{0, 0, worker.Width(), worker.Height()};
    const int d = std::max(Div(worker.Width(), s), 1);
    Bitmap32& scratch = worker.Scratch();
    Rect previous;
    bool first = true;
    for (int f = Div(worker.Width(), 2); f > 0 && !TTransThread::StopRequested(); f -= d) {
        worker.BeginFrame();
        const Rect box = CentredBox(worker, f);
        // Each frame is the new picture with the old one inside the box. The box only shrinks, so
        // after the first frame only the ring it gave up changes.
        if (first) {
            CopyPixels(scratch, 0, 0, worker.NewPicture(), picture);
            CopyPixels(scratch, box.Left, box.Top, worker.OldScreen(), box);
            first = false;
        } else {
            CopyThroughRegion(scratch, worker.NewPicture(), Region::FromRect(previous).Subtract(Region::FromRect(box)));
        }
        previous = box;
        worker.SetRects(picture, picture);
        worker.CopyFromScratch();
        worker.WaitFrame();
    }
}

}  // namespace qs
