#include "platform/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <thread>

namespace qs {

QtUiDispatcher::QtUiDispatcher() = default;

QtUiDispatcher::~QtUiDispatcher() {
    Close();
    // A worker may still be inside RunBlocking: let it see the closed state before we go away.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (blockingCalls_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool QtUiDispatcher::OnUiThread() const { return QThread::currentThread() == context_.thread(); }

void QtUiDispatcher::RunBlocking(std::function<void()> fn) {
    if (OnUiThread()) {
        if (!closed_.load()) fn();
        return;
    }
    ++blockingCalls_;
    if (!closed_.load()) {
        // The queued call runs fn only while the dispatcher is open; the worker waits for it.
        QMetaObject::invokeMethod(
            &context_,
            [this, &fn] {
                if (!closed_.load()) fn();
            },
            Qt::BlockingQueuedConnection);
    }
    --blockingCalls_;
}

void QtUiDispatcher::Post(std::function<void()> fn) {
    if (!closed_.load()) {
        QMetaObject::invokeMethod(
            &context_,
            [this, fn = std::move(fn)] {
                if (!closed_.load()) fn();
            },
            Qt::QueuedConnection);
    }
}

void QtUiDispatcher::ProcessEvents() { QCoreApplication::processEvents(); }

void QtUiDispatcher::Close() { closed_.store(true); }

}  // namespace qs
