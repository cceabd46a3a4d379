#pragma once
#include <QTimer>
#include <functional>

#include "host/Timer.h"

namespace qs {

// The show's main timer on the Qt event loop, with the semantics of host/Timer.h.
class QtTimer : public Timer {
public:
    QtTimer();

    void SetInterval(int ms) override;
    int Interval() const override { return interval_; }
    void SetEnabled(bool on) override;
    bool Enabled() const override { return enabled_; }
    void SetOnTimer(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    void Restart();

    QTimer timer_;
    int interval_ = 5000;
    bool enabled_ = false;
    std::function<void()> handler_;
};

}  // namespace qs
