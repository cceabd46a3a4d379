#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "trans/UiDispatcher.h"

namespace qs {

// A dispatcher without a windowing system: the thread that constructs it is the user-interface
// thread and runs queued work when it calls ProcessEvents or PumpUntil. Tools, benchmarks and
// tests use it; the player uses the Qt event loop instead.
class QueueDispatcher : public UiDispatcher {
public:
    QueueDispatcher();

    void RunBlocking(std::function<void()> fn) override;
    void Post(std::function<void()> fn) override;
    // Runs the work queued so far (user-interface thread).
    void ProcessEvents() override;

    // Runs queued work as it arrives until done() is true or timeout has passed; returns done().
    // User-interface thread only.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }

    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace qs
