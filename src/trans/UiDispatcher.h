#pragma once
#include <functional>

namespace qs {

// Runs work on the user-interface thread for the transition worker. The Qt implementation is a
// queued call into the event loop; QueueDispatcher serves tools and tests.
class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;

    // Runs fn on the user-interface thread and returns after it has run. Called from the worker;
    // when called on the user-interface thread itself, runs fn at once.
    virtual void RunBlocking(std::function<void()> fn) = 0;

    // Queues fn to run on the user-interface thread later and returns at once (end notifications).
    // A dispatcher that shuts down may destroy queued functions without running them.
    virtual void Post(std::function<void()> fn) = 0;

    // Processes pending user-interface work once; called on the user-interface thread by
    // StartTransition when the caller asked to wait for the end.
    virtual void ProcessEvents() = 0;
};

}  // namespace qs
