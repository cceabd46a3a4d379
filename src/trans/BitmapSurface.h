#pragma once
#include "core/Bitmap32.h"
#include "trans/Surface.h"

namespace qs {

// A surface held in memory: the target of transitions in tools, benchmarks and tests. Like every
// surface it is used from the user-interface thread only.
class BitmapSurface : public Surface {
public:
    BitmapSurface(int width, int height) : pixels_(width, height) {}
    explicit BitmapSurface(Bitmap32 pixels) : pixels_(std::move(pixels)) {}

    int Width() const override { return pixels_.Width(); }
    int Height() const override { return pixels_.Height(); }
    void CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) override;
    Bitmap32 ReadPixels(const Rect& area) const override;

    const Bitmap32& Pixels() const { return pixels_; }
    Bitmap32& Pixels() { return pixels_; }

private:
    Bitmap32 pixels_;
};

}  // namespace qs
