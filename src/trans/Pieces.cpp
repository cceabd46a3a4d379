/*
 * Works out, step by step, which rectangle of a picture goes where, and plays the result as
 * frames. PlayPieces asks PieceLists::FrameStep for one frame at a time; that advances the stored
 * pieces and hands their rectangles to the worker, where SetRects must come before the copy.
 * Positions stay unrounded doubles between steps, so rounding errors do not add up over a
 * transition.
 */
#include "trans/Pieces.h"

#include <algorithm>
#include <stdexcept>

#include "core/Numbers.h"
#include "trans/TransThread.h"

namespace qs {
namespace {

// One axis of a slide step: destination and source extents for the rounded offset.
struct Extent {
    int DstLo, DstHi, SrcLo, SrcHi;
};

Extent SlideExtent(double offset, int32_t lo, int32_t hi) {
    if (offset >= 0) {
        int dstLo = RoundHalfEven(lo + offset);
        return {dstLo, hi, lo, hi + lo - dstLo};
    }
    int dstHi = RoundHalfEven(hi + offset);
    return {lo, dstHi, hi + lo - dstHi, hi};
}

// Tests the two ends of the band, limits included; band may be negative, so pos can be either end.
bool BandVisible(double pos, double band, int32_t limit) {
    return (pos >= 0 && pos <= limit) || (pos + band >= 0 && pos + band <= limit);
}

}  // namespace

// Only the address of source is kept, so the bitmap must outlive the slide.
TSlide::TSlide(double x0, double y0, int32_t steps, double dx, double dy, const Rect& region,
               const Bitmap32& source, bool fromOld)
    : FWidth(source.Width()),
      FHeight(source.Height()),
      FStepsLeft(steps),
      FX(x0),
      FY(y0),
      FDX(dx),
      FDY(dy),
      FLeft(region.Left),
      FRight(region.Right),
      FTop(region.Top),
      FBottom(region.Bottom),
      FSource(&source),
      fromOld_(fromOld) {}

bool TSlide::Step() {
    if (FStepsLeft <= 0) return false;
    --FStepsLeft;
    FX += FDX;
    FY += FDY;
    Extent h = SlideExtent(FX, FLeft, FRight);
    Extent v = SlideExtent(FY, FTop, FBottom);
    if (h.DstHi < h.DstLo || v.DstHi < v.DstLo) {
        FDstRect = FSrcRect = Rect{};
    } else {
        FDstRect = {h.DstLo, v.DstLo, h.DstHi, v.DstHi};
        FSrcRect = {std::min(h.SrcLo, h.SrcHi), std::min(v.SrcLo, v.SrcHi), std::max(h.SrcLo, h.SrcHi),
                    std::max(v.SrcLo, v.SrcHi)};
    }
    return FStepsLeft > 0;
}

TFold::TFold(double x0, double y0, int32_t bandWidth, int32_t bandHeight, int32_t steps, double stepX, double stepY,
             const Bitmap32& source)
    : FWidth(source.Width()),
      FHeight(source.Height()),
      FStepsLeft(steps),
      FX(x0),
      FY(y0),
      FBandWidth(bandWidth),
      FBandHeight(bandHeight),
      FStepX(stepX),
      FStepY(stepY),
      FSource(&source) {}

bool TFold::Step() {
    if (FStepsLeft <= 0) return false;
    --FStepsLeft;
    // Extents may be negative, so the ends are sorted first: anchor 100 with width -10 covers
    // 90..100. In a picture 10 wide, a band of 4 moving 10/3 a step covers 0..4, 3..7 and 7..10,
    // the last cut from 11.
    Rect band{RoundHalfEven(std::min(FX, FX + FBandWidth)), RoundHalfEven(std::min(FY, FY + FBandHeight)),
              RoundHalfEven(std::max(FX, FX + FBandWidth)), RoundHalfEven(std::max(FY, FY + FBandHeight))};
    band.Left = std::max(band.Left, 0);
    band.Top = std::max(band.Top, 0);
    band.Right = std::min(band.Right, FWidth);
    band.Bottom = std::min(band.Bottom, FHeight);
    bool visible = BandVisible(FX, FBandWidth, FWidth) && BandVisible(FY, FBandHeight, FHeight);
    FRect = visible ? band : Rect{};
    // Moving after FRect is set makes the first frame show the band at its anchor, whereas a
    // TSlide moves first.
    FX += FStepX;
    FY += FStepY;
    return FStepsLeft > 0;
}

void PieceLists::Add(const TSlide& slide) {
    if (slideCount_ == kMaxSlides) throw std::length_error("too many slides");
    slides_[slideCount_++].emplace(slide);
}

void PieceLists::Add(const TFold& fold) {
    if (foldCount_ == kMaxFolds) throw std::length_error("too many folds");
    folds_[foldCount_++].emplace(fold);
}

bool PieceLists::FrameStep(TTransThread& worker) {
    bool more = false;
    // Every piece steps, whatever the others answered.
    for (int i = 0; i < slideCount_; ++i) {
        TSlide& slide = *slides_[i];
        // Step() must stay left of ||, or short-circuiting would freeze the remaining pieces once
        // one reports more.
        more = slide.Step() || more;
        if (slide.FSrcRect == Rect{}) continue;
        worker.SetRects(slide.FSrcRect, slide.FDstRect);
        if (slide.FromOld())
            worker.CopyFromOld();
        else
            worker.CopyFromNew();
    }
    for (int i = 0; i < foldCount_; ++i) {
        TFold& fold = *folds_[i];
        more = fold.Step() || more;
        if (fold.FRect == Rect{}) continue;
        worker.SetRects(fold.FRect, fold.FRect);
        worker.CopyFromNew();
    }
    return more;
}

void PlayPieces(TTransThread& worker, PieceLists& pieces) {
    for (;;) {
        worker.BeginFrame();
        bool more = pieces.FrameStep(worker);
        // Checked after drawing, so the final step is shown and no wait follows it.
        if (!more || TTransThread::StopRequested()) break;
        worker.WaitFrame();
    }
}

}  // namespace qs
