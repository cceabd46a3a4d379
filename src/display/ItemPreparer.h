#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "display/DisplayPipeline.h"
#include "display/RandomSource.h"

namespace qs {

// Prepares the show's next item on a worker thread while the current one is on the screen, so
// that its turn only commits and shows it. The worker draws from a copy of the show's generator;
// the copy replaces the generator at the turn when no other draw was made meanwhile, so every
// draw comes out as it would have without preparation. Otherwise (another item asked for, a draw
// in between, a relayout) the prepared item is dropped and the turn composes the item itself.
// User-interface thread; at most one worker, always joined (the destructor too).
class ItemPreparer {
public:
    ItemPreparer(DisplayPipeline& pipeline, SeededRandom& random);
    ~ItemPreparer();
    ItemPreparer(const ItemPreparer&) = delete;
    ItemPreparer& operator=(const ItemPreparer&) = delete;

    // Starts preparing item `index` (dropping any earlier preparation). Nothing is prepared for
    // -1, and no media item while one is on the screen: its file could be the one that plays.
    // The worker runs at a low priority: work ahead of its turn yields the processor.
    void Prepare(int32_t index, int32_t stretch, bool mediaOnScreen);
    // Item `index` as DisplayPipeline::LoadImage gives it: the prepared one when it is that item
    // and still valid (waiting for the worker if it has not finished), else composed now.
    LoadedItem LoadImage(int32_t index, bool desktopStart, const ItemLoadSettings& settings);
    // Stops and joins the worker and drops what it prepared (its extracted file is deleted).
    void Discard();
    // Whether the last LoadImage took a prepared item.
    bool LastWasPrepared() const { return lastWasPrepared_; }

private:
    struct Job;

    DisplayPipeline& pipeline_;
    SeededRandom& random_;
    std::unique_ptr<Job> job_;
    bool lastWasPrepared_ = false;
};

}  // namespace qs
