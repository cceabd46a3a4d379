// Effects 115-116: the cross-fade, and the fade out to black and in again. Each frame composes the
// whole picture in FScratch with the blended draw and copies it once.
#include <algorithm>
#include <array>
#include <optional>

#include "core/Raster.h"
#include "trans/EffectFamilies.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

enum class Fade {
    Cross,    // the new picture over the old with a growing master alpha
    ToBlack,  // the old picture out to black over the first half, the new one in over the second
};

// Rows in kind order, 1..2.
constexpr std::array<Fade, 2> kFadeKinds = {Fade::Cross, Fade::ToBlack};

// A copy drawn with every pixel's alpha at 255, so that the master alpha alone sets the blend. The
// worker's own pictures stay as they are for the final copy.
Bitmap32 Opaque(const Bitmap32& picture) {
    Bitmap32 copy = picture;
    SetAlpha(copy, 255);
    return copy;
}

// The old picture with the new one blended on top, composed in one pass.
void ComposeCross(Bitmap32& scratch, const Bitmap32& oldPicture, const Bitmap32& newPicture, int v) {
    BlendComposite(scratch, oldPicture, newPicture, static_cast<uint8_t>(v));
}

void ComposeToBlack(Bitmap32& scratch, const Bitmap32& oldPicture, const Bitmap32& newPicture, int v) {
    FillRect(scratch, scratch.BoundsRect(), 0xFF000000u);
    // BlendDraw skips a zero master alpha itself.
    if (v > 126)
        BlendDraw(scratch, 0, 0, newPicture, newPicture.BoundsRect(), static_cast<uint8_t>(std::min(255, 2 * v - 254)));
    else
        BlendDraw(scratch, 0, 0, oldPicture, oldPicture.BoundsRect(), static_cast<uint8_t>(255 - 2 * v));
}

}  // namespace

void PlayFades(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kFadeKinds.size())) return;
    const Fade fade = kFadeKinds[kind - 1];
    const int s = std::max<int32_t>(TransitionSteps, 1);
    // 765 = 3 x 255: a third of the steps, as whole alpha units; at least one.
    const int d = std::max(1, 765 / s);
    const Bitmap32 newPicture = Opaque(worker.NewPicture());
    // The cross-fade starts from the old picture as it is; only the fade to black draws it blended.
    std::optional<Bitmap32> opaqueOld;
    const Bitmap32& oldPicture = fade == Fade::ToBlack ? opaqueOld.emplace(Opaque(worker.OldScreen())) : worker.OldScreen();
    const Rect whole = worker.Scratch().BoundsRect();
    for (int v = d; v < 255 && !TTransThread::StopRequested(); v += d) {
        worker.BeginFrame();
        if (fade == Fade::Cross)
            ComposeCross(worker.Scratch(), oldPicture, newPicture, v);
        else
            ComposeToBlack(worker.Scratch(), oldPicture, newPicture, v);
        worker.SetRects(whole, whole);
        worker.CopyFromScratch();
        worker.WaitFrame();
    }
}

}  // namespace qs
