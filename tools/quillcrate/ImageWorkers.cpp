/*
 * Runs make_ for a list of files on a fixed set of threads and hands the results back on request
 * by key. Start queues the jobs, each Work loop claims the next index under the mutex and makes
 * the image outside it, and Take waits on changed_ until its job is done. The destructor joins the
 * threads once their current images are finished.
 */
#include "ImageWorkers.h"

#include <algorithm>

namespace qs::tool {
namespace {

bool SameFile(const ImageFile& a, const ImageFile& b) {
    return a.Key == b.Key && a.Path == b.Path && a.Extension == b.Extension && a.Compress == b.Compress &&
           a.KeepOrientation == b.KeepOrientation;
}

}  // namespace

ImageWorkers::ImageWorkers(int threads, Make make, std::function<void(const ImageFile&)> done)
    : threads_(std::max(1, threads)), make_(std::move(make)), done_(std::move(done)) {}

ImageWorkers::~ImageWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ImageWorkers::Start(const std::vector<ImageFile>& files) {
    const std::lock_guard lock(mutex_);
    // jobs_ is filled once and does not grow again, which keeps the reference Take holds while
    // waiting valid.
    if (!jobs_.empty()) return;
    for (const ImageFile& f : files) {
        byKey_[f.Key] = jobs_.size();
        jobs_.push_back({f, std::nullopt, nullptr, false});
    }
    const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads_), jobs_.size()));
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

void ImageWorkers::Work() {
    for (;;) {
        size_t index = 0;
        ImageFile file;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_ || next_ >= jobs_.size()) return;
            index = next_++;
            file = jobs_[index].File;
        }
        std::optional<MadeImage> made;
        std::exception_ptr error;
        try {
            made = make_(file);
        } catch (...) {
            error = std::current_exception();
        }
        // Called without the lock, after failures too, and before Done is set, so it has returned
        // by the time Take gets the image.
        if (done_) done_(file);
        {
            const std::lock_guard lock(mutex_);
            jobs_[index].Made = std::move(made);
            jobs_[index].Error = error;
            jobs_[index].Done = true;
        }
        changed_.notify_all();
    }
}

MadeImage ImageWorkers::Take(const ImageFile& file) {
    std::unique_lock lock(mutex_);
    const auto found = byKey_.find(file.Key);
    if (found == byKey_.end() || !SameFile(jobs_[found->second].File, file)) {
        lock.unlock();
        MadeImage made = make_(file);
        if (done_) done_(file);
        return made;
    }
    Job& job = jobs_[found->second];
    changed_.wait(lock, [&] { return job.Done; });
    // Each result can be taken once; a second Take of this key makes the image anew on the calling
    // thread.
    byKey_.erase(found);
    if (job.Error) std::rethrow_exception(job.Error);
    MadeImage made = std::move(*job.Made);
    job.Made.reset();
    return made;
}

}  // namespace qs::tool
