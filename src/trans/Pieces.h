#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "core/Bitmap32.h"
#include "core/Rect.h"

namespace qs {

class TTransThread;

// A rectangular piece of a picture that moves by a fixed increment per step and is drawn clipped to
// its own home region: what slides out of the region is not drawn.
class TSlide {
public:
    // Offsets are from the home position; the increment is added before each drawing, so the first
    // frame shows start + one increment. fromOld: the piece is cut from the old picture.
    TSlide(double x0, double y0, int32_t steps, double dx, double dy, const Rect& region, const Bitmap32& source,
           bool fromOld);

    // Advances one step and computes FDstRect and FSrcRect; true while steps remain after this one.
    // With no steps left nothing changes (the last rectangles stay).
    bool Step();

    bool FromOld() const { return fromOld_; }

    int32_t FWidth, FHeight;
    int32_t FStepsLeft;
    double FX, FY;
    double FDX, FDY;
    int32_t FLeft, FRight, FTop, FBottom;
    const Bitmap32* FSource;
    Rect FDstRect, FSrcRect;

private:
    bool fromOld_;
};

// A band that moves across the picture and uncovers the new picture in place wherever it passes.
// The band extends from its anchor by its width and height, which may be negative (left or up).
class TFold {
public:
    TFold(double x0, double y0, int32_t bandWidth, int32_t bandHeight, int32_t steps, double stepX, double stepY,
          const Bitmap32& source);

    // Computes FRect for the current position (empty when the band lies outside), then moves; true
    // while steps remain after this one. With no steps left nothing changes.
    bool Step();

    int32_t FWidth, FHeight;
    int32_t FStepsLeft;
    double FX, FY;
    double FBandWidth, FBandHeight;
    double FStepX, FStepY;
    const Bitmap32* FSource;
    Rect FRect;
};

// The moving pieces of one transition: up to 40 slides and 2 folds, drawn in that order so that
// folds cover slides where both meet.
class PieceLists {
public:
    static constexpr int kMaxSlides = 40;
    static constexpr int kMaxFolds = 2;

    // Appending beyond the limits throws std::length_error.
    void Add(const TSlide& slide);
    void Add(const TFold& fold);

    // Steps every piece once and draws it through the worker's synchronised copies; true while any
    // piece has steps left. A finished piece is drawn again where it stopped.
    bool FrameStep(TTransThread& worker);

    int SlideCount() const { return slideCount_; }
    int FoldCount() const { return foldCount_; }
    const TSlide& Slide(int i) const { return *slides_[i]; }
    const TFold& Fold(int i) const { return *folds_[i]; }

private:
    std::array<std::optional<TSlide>, kMaxSlides> slides_;
    std::array<std::optional<TFold>, kMaxFolds> folds_;
    int slideCount_ = 0;
    int foldCount_ = 0;
};

// The common frame loop: frame step, leave when the pieces are done or a stop flag is raised,
// otherwise pace and repeat.
void PlayPieces(TTransThread& worker, PieceLists& pieces);

}  // namespace qs
