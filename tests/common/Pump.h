#pragma once
// Runs the Qt event loop of the calling thread until a condition holds or a time has passed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace qs::test {

// Processes events until done() or `ms` milliseconds; whether done() holds at the end. The short
// sleep leaves the processor to the threads and programs being waited for.
template <class Done>
bool PumpUntil(Done done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Processes events for `ms` milliseconds.
inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

}  // namespace qs::test
