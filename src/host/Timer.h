#pragma once
#include <functional>

namespace qs {

// A repeating timer whose handler runs on the user-interface thread. It behaves like the form
// library's timer the show was designed around:
// - switching it on starts a countdown of Interval ms; switching it on while it is on changes nothing;
// - changing the interval while it is on starts a new countdown;
// - an interval of 0 or less never fires.
// The platform implements it with a QTimer; tests drive the run loop with a fake clock.
class Timer {
public:
    virtual ~Timer() = default;

    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetOnTimer(std::function<void()> handler) = 0;
};

}  // namespace qs
