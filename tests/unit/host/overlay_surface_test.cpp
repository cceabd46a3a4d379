// A picture over a screen: drawing beneath it goes on as on a plain screen (checked against one
// that gets the same copies), the picture stays on top, and it leaves the drawing as it is.
#include <gtest/gtest.h>

#include <vector>

#include "core/Raster.h"
#include "host/OverlaySurface.h"
#include "trans/BitmapSurface.h"

namespace qs {
namespace {

Bitmap32 Pattern(int w, int h, uint32_t seed) {
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, 0xFF000000u | (seed * 2654435761u + x * 131u + y * 7919u) % 0xFFFFFFu);
    return b;
}

// The reference screen with the picture stamped over it, clipped to the screen.
Bitmap32 Stamped(const Bitmap32& reference, const Bitmap32& picture, int left, int top) {
    Bitmap32 out = reference;
    CopyRect(out, Rect::FromSize(left, top, picture.Width(), picture.Height()), picture, picture.BoundsRect());
    return out;
}

struct Copy {
    Rect dst;
    int srcW, srcH;  // the source bitmap's size (its whole area is copied)
};

TEST(OverlaySurface, DrawingGoesOnBeneathThePictureWhichStaysOnTop) {
    for (const auto& [left, top] : std::vector<std::pair<int, int>>{{5, 3}, {26, 16}, {-2, -1}}) {
        SCOPED_TRACE(testing::Message() << "picture at " << left << "," << top);
        BitmapSurface screen(Pattern(30, 20, 1));
        BitmapSurface reference(Pattern(30, 20, 1));
        OverlaySurface overlay(screen);
        const Bitmap32 picture = Pattern(8, 5, 99);
        overlay.ShowOverlay(left, top, picture);
        EXPECT_TRUE(overlay.OverlayShown());
        EXPECT_TRUE(screen.Pixels() == Stamped(reference.Pixels(), picture, left, top));
        EXPECT_TRUE(overlay.ReadPixels(reference.Pixels().BoundsRect()) == reference.Pixels());
        const Copy copies[] = {
            {{0, 0, 30, 20}, 30, 20},    // the whole screen
            {{4, 2, 10, 6}, 6, 4},       // across the picture's corner, same size
            {{0, 0, 30, 20}, 3, 2},      // scaled up over everything
            {{20, 10, 40, 30}, 20, 20},  // partly off the screen
            {{12, 14, 16, 18}, 4, 4},    // beside the picture
        };
        uint32_t seed = 2;
        for (const Copy& c : copies) {
            const Bitmap32 source = Pattern(c.srcW, c.srcH, seed++);
            overlay.CopyRect(c.dst, source, source.BoundsRect());
            reference.CopyRect(c.dst, source, source.BoundsRect());
            EXPECT_TRUE(screen.Pixels() == Stamped(reference.Pixels(), picture, left, top));
            EXPECT_TRUE(overlay.ReadPixels(Rect{-3, -3, 33, 23}) == reference.ReadPixels(Rect{-3, -3, 33, 23}));
        }
        overlay.HideOverlay();
        EXPECT_FALSE(overlay.OverlayShown());
        EXPECT_TRUE(screen.Pixels() == reference.Pixels());
        overlay.HideOverlay();  // harmless
        EXPECT_TRUE(screen.Pixels() == reference.Pixels());
    }
}

TEST(OverlaySurface, AMovedOrRedrawnPictureLeavesNothingBehind) {
    BitmapSurface screen(Pattern(30, 20, 1));
    const Bitmap32 before = screen.Pixels();
    OverlaySurface overlay(screen);
    overlay.ShowOverlay(2, 2, Pattern(6, 4, 7));
    overlay.ShowOverlay(2, 2, Pattern(6, 4, 8));  // the same place, drawn anew (a button greyed)
    EXPECT_TRUE(screen.Pixels() == Stamped(before, Pattern(6, 4, 8), 2, 2));
    overlay.ShowOverlay(20, 10, Pattern(6, 4, 9));  // another place (a new screen size)
    EXPECT_TRUE(screen.Pixels() == Stamped(before, Pattern(6, 4, 9), 20, 10));
    overlay.HideOverlay();
    EXPECT_TRUE(screen.Pixels() == before);
}

}  // namespace
}  // namespace qs
