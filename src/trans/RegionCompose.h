#pragma once
#include "core/Rect.h"
#include "core/Region.h"

namespace qs {

class TTransThread;

// The filled triangle with corners (x1, y1), (x2, y2), (x3, y3), nonzero winding.
Region TriangleRegion(int x1, int y1, int x2, int y2, int x3, int y3);

// Replaces region by the union of both; other is released.
void AddRegion(Region& region, Region&& other);

// The rectangle (x1, y1)-(x2, y2) (corners in either order) with its corners replaced by quarters
// of an ellipse cornerWidth x cornerHeight, reduced to the rectangle's size when larger.
Region RoundRectRegion(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);

// The compose step of the region effects: the worker's scratch bitmap starts as the old picture and
// each frame adds the new picture inside a region. A pixel once new stays new, so only the part of
// a region not composed before is copied, and each frame is one full copy onto the target.
class RegionComposer {
public:
    // Fills the scratch bitmap with the old picture.
    explicit RegionComposer(TTransThread& worker);

    // Puts the new picture into the scratch bitmap inside region; only its part inside the picture
    // takes effect.
    void Add(const Region& region);

    // Copies the whole scratch bitmap onto the target (one synchronised copy).
    void Show();

private:
    TTransThread& worker_;
    Rect picture_;
    Region done_;
};

}  // namespace qs
