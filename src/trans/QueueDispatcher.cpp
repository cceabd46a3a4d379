/*
 * Carries work from any thread to the constructing thread through a mutex-guarded queue.
 * RunBlocking waits on a future, so from another thread it returns only after the owner pumps the
 * queue.
 */
#include "trans/QueueDispatcher.h"

#include <exception>
#include <future>
#include <memory>

namespace qs {

QueueDispatcher::QueueDispatcher() : owner_(std::this_thread::get_id()) {}

void QueueDispatcher::RunBlocking(std::function<void()> fn) {
    // Queuing here would deadlock, as the owner would wait for work only it can run.
    if (OnOwnerThread()) {
        fn();
        return;
    }
    // std::function needs a copyable callable and packaged_task is move-only, hence the shared
    // pointer.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(fn));
    std::future<void> done = task->get_future();
    Post([task] { (*task)(); });
    // Rethrows on the calling thread what fn threw on the user-interface thread.
    done.get();
}

void QueueDispatcher::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    queued_.notify_all();
}

void QueueDispatcher::ProcessEvents() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the batch out lets its functions call Post without deadlock; what they add waits
        // for the next call.
        batch.swap(queue_);
    }
    for (auto& fn : batch) fn();
}

bool QueueDispatcher::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        {
            std::unique_lock lock(mutex_);
            // Wake at least every millisecond: done() may depend on state other threads change.
            queued_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !queue_.empty(); });
        }
        ProcessEvents();
        // The timeout is checked only between batches, so a long function can overrun it.
        if (std::chrono::steady_clock::now() >= deadline) return done();
    }
    return true;
}

}  // namespace qs
