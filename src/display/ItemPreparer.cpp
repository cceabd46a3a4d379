#include "display/ItemPreparer.h"

#include <system_error>

#include "core/ThreadPriority.h"
#include "display/ItemKinds.h"

namespace qs {

// The worker writes result and random; the user-interface thread reads them only after join.
struct ItemPreparer::Job {
    int32_t Index = -1;
    uint64_t DrawsAtStart = 0;
    SeededRandom Random;
    std::atomic<bool> Cancel{false};
    PreparedItem Result;
    std::thread Worker;

    explicit Job(const SeededRandom& random) : Random(random) {}
};

ItemPreparer::ItemPreparer(DisplayPipeline& pipeline, SeededRandom& random) : pipeline_(pipeline), random_(random) {}

ItemPreparer::~ItemPreparer() { Discard(); }

void ItemPreparer::Prepare(int32_t index, int32_t stretch, bool mediaOnScreen) {
    Discard();
    const auto& images = pipeline_.Show().Images;
    if (index < 0 || static_cast<size_t>(index) >= images.size()) return;
    const ItemKind kind = ItemKindOf(images[static_cast<size_t>(index)].Extension);
    if (mediaOnScreen && (kind == ItemKind::Video || kind == ItemKind::Flash)) return;
    auto job = std::make_unique<Job>(random_);
    job->Index = index;
    job->DrawsAtStart = random_.Draws();
    Job& ref = *job;
    ItemBuffers buffers = pipeline_.TakeBuffers();
    try {
        ref.Worker = std::thread([this, &ref, index, stretch, buffers = std::move(buffers)]() mutable {
            // Ahead of its turn: the picture on the screen and the window come first.
            LowerThisThreadPriority();
            try {
                ref.Result = pipeline_.Prepare(index, false, stretch, ref.Random, std::move(buffers), &ref.Cancel);
            } catch (...) {
                // Prepare reports its own failures; anything else reaches the caller at the turn.
                ref.Result.Index = index;
                ref.Result.OuterFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return;  // no thread to be had: the turn composes the item itself
    }
    job_ = std::move(job);
}

void ItemPreparer::Discard() {
    if (!job_) return;
    job_->Cancel.store(true);
    job_->Worker.join();
    PreparedItem dropped = std::move(job_->Result);
    job_.reset();
    pipeline_.Drop(std::move(dropped));
}

LoadedItem ItemPreparer::LoadImage(int32_t index, bool desktopStart, const ItemLoadSettings& settings) {
    lastWasPrepared_ = false;
    if (job_ && !desktopStart && job_->Index == index && job_->DrawsAtStart == random_.Draws()) {
        job_->Worker.join();
        random_ = job_->Random;
        PreparedItem prepared = std::move(job_->Result);
        job_.reset();
        lastWasPrepared_ = true;
        return pipeline_.Commit(std::move(prepared), settings);
    }
    Discard();
    return pipeline_.LoadImage(index, desktopStart, settings);
}

}  // namespace qs
