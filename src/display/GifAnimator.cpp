/*
 * Plays GIF frames onto one persistent canvas and hands out copies of it. Render moves the canvas
 * forward frame by frame, and a frame is disposed of just before the next is drawn, so the canvas
 * holds the last frame as shown. ComposeGifFrame then scales such a copy over a piece of the
 * backdrop.
 */
#include "display/GifAnimator.h"

#include <algorithm>

#include "core/Raster.h"
#include "display/Colors.h"
#include "display/Compose.h"
#include "display/ImageFlags.h"

namespace qs {
namespace {

constexpr int kRestoreBackground = 2;
constexpr int kRestorePrevious = 3;

// The part of frame k's rectangle that lies on the screen.
Rect FrameArea(const GifImage& image, size_t k) {
    const GifFrameInfo& f = image.Frames()[k];
    return Rect::FromSize(f.Left, f.Top, f.Width, f.Height).Intersect({0, 0, image.Width(), image.Height()});
}

}  // namespace

uint32_t GifTransparentPixel(const GifImage& image, size_t k) {
    const int32_t color = image.Frames()[k].TransparentColor;
    // A frame without a transparent colour of its own still needs a value for its alpha 0 pixels,
    // hence the background.
    const uint32_t rgb = color != kNoColor ? RgbOfColorValue(color) : image.BackgroundPixel();
    return rgb & 0x00FFFFFFu;
}

GifAnimator::GifAnimator(std::shared_ptr<const GifImage> image) : image_(std::move(image)) {
    clear_ = image_->Transparent() ? 0u : image_->BackgroundPixel();
    canvas_.SetSize(image_->Width(), image_->Height());
    Restart();
}

void GifAnimator::Restart() {
    std::fill(canvas_.Bits(), canvas_.Bits() + static_cast<size_t>(canvas_.Width()) * canvas_.Height(), clear_);
    saved_.reset();
    drawn_ = -1;
}

void GifAnimator::Draw(size_t k) {
    const GifFrameInfo& f = image_->Frames()[k];
    // The area must be saved before the frame's pixels overwrite it; Dispose puts it back.
    if (f.Disposal == kRestorePrevious) {
        const Rect area = FrameArea(*image_, k);
        saved_.emplace(area.Width(), area.Height());
        CopyPixels(*saved_, 0, 0, canvas_, area);
    }
    // Clips columns beyond the right edge. Frame of width 50 at Left 80 on a 100 wide canvas: 20
    // columns are written.
    const int visible = std::min(f.Width, canvas_.Width() - f.Left);
    const int transparent = f.TransparentIndex;
    image_->DecodeFrame(k, [&](const GifImage::Palette& palette, int y, const uint8_t* indices) {
        uint32_t* out = canvas_.Row(f.Top + y) + f.Left;
        for (int x = 0; x < visible; ++x)
            if (indices[x] != transparent) out[x] = palette[indices[x]];
    });
}

void GifAnimator::Dispose(size_t k) {
    const int disposal = image_->Frames()[k].Disposal;
    const Rect area = FrameArea(*image_, k);
    if (disposal == kRestoreBackground) {
        FillRect(canvas_, area, clear_);
    } else if (disposal == kRestorePrevious && saved_) {
        CopyPixels(canvas_, area.Left, area.Top, *saved_, saved_->BoundsRect());
    }
    saved_.reset();
}

Bitmap32 GifAnimator::Render(size_t k) {
    // Disposal discards pixels, so an earlier frame can't be recovered from the canvas and is
    // replayed from frame 0.
    if (static_cast<long>(k) < drawn_) Restart();
    while (drawn_ < static_cast<long>(k)) {
        // From drawn_ = 0, Render(2) disposes of 0, draws 1, disposes of 1 and draws 2. Asking for
        // the same frame again skips the loop and just copies the canvas.
        if (drawn_ >= 0) Dispose(static_cast<size_t>(drawn_));
        ++drawn_;
        Draw(static_cast<size_t>(drawn_));
    }
    Bitmap32 frame = canvas_;
    // The fill goes into the copy, since its colour depends on k while the canvas must keep plain
    // clear_ pixels for later frames.
    if (image_->Transparent()) {
        // Transparent pixels carry this frame's transparent colour, as the frame itself would.
        const uint32_t fill = GifTransparentPixel(*image_, k);
        uint32_t* p = frame.Bits();
        const size_t n = static_cast<size_t>(frame.Width()) * frame.Height();
        for (size_t i = 0; i < n; ++i)
            if ((p[i] >> 24) == 0) p[i] = fill;
    }
    return frame;
}

void ClearTransparentColor(Bitmap32& bitmap, uint32_t key, uint32_t fill) {
    ReplaceColor(bitmap, key, fill & 0x00FFFFFFu);
}

GifFramePatch ComposeGifFrame(Bitmap32& frame, bool transparent, const Bitmap32& backdrop, const Rect& placement) {
    GifFramePatch patch;
    patch.Area = placement.Intersect(backdrop.BoundsRect());
    if (patch.Area.IsEmpty()) return patch;
    patch.Pixels.SetSize(patch.Area.Width(), patch.Area.Height());
    CopyPixels(patch.Pixels, 0, 0, backdrop, patch.Area);
    // Moves the placement into the patch's coordinates. A placement starting at -10 is clipped to
    // start at 0, and local.Left stays -10, so the cut-off part falls outside the patch and the
    // scale is unchanged.
    const Rect local = placement.Offset(-patch.Area.Left, -patch.Area.Top);
    if (transparent)
        ComposePicture(frame, patch.Pixels, local, false, nullptr);
    else
        StretchBilinear(patch.Pixels, local, frame, frame.BoundsRect());
    return patch;
}

}  // namespace qs
