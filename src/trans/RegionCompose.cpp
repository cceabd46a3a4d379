/*
 * Region helpers plus a composer that overlays new pixels on the old picture in the worker's
 * scratch bitmap, with done_ carrying the covered area from one Add to the next.
 */
#include "trans/RegionCompose.h"

#include <algorithm>
#include <utility>

#include "core/Raster.h"
#include "trans/TransThread.h"

namespace qs {

Region TriangleRegion(int x1, int y1, int x2, int y2, int x3, int y3) {
    return Region::Triangle({x1, y1}, {x2, y2}, {x3, y3});
}

void AddRegion(Region& region, Region&& other) {
    region = region.Union(other);
    other = Region();
}

Region RoundRectRegion(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
    const Rect bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return Region::RoundRect(bounds, cornerWidth, cornerHeight);
}

RegionComposer::RegionComposer(TTransThread& worker)
    : worker_(worker), picture_{0, 0, worker.Width(), worker.Height()} {
    CopyPixels(worker_.Scratch(), 0, 0, worker_.OldScreen(), picture_);
}

void RegionComposer::Add(const Region& region) {
    const Region inside = region.Clip(picture_);
    // Scratch and done_ stay as they were, so a following Show repeats the previous image.
    if (inside.IsEmpty()) return;
    // If columns 0-9 are done and region spans 0-14, just 10-14 are copied.
    CopyThroughRegion(worker_.Scratch(), worker_.NewPicture(), done_.IsEmpty() ? inside : inside.Subtract(done_));
    done_ = done_.Union(inside);
}

void RegionComposer::Show() {
    // Equal rectangles make the copy unscaled.
    worker_.SetRects(picture_, picture_);
    worker_.CopyFromScratch();
}

}  // namespace qs
