#include "platform/QtTimer.h"

namespace qs {

QtTimer::QtTimer() {
    // Display times are whole seconds, but the desktop start waits 1 ms: keep it precise.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (handler_) handler_();
    });
}

void QtTimer::SetInterval(int ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Restart();
}

void QtTimer::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on)
        Restart();
    else
        timer_.stop();
}

void QtTimer::Restart() {
    if (interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

}  // namespace qs
