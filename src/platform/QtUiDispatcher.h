#pragma once
#include <QObject>
#include <atomic>
#include <functional>

#include "trans/UiDispatcher.h"

namespace qs {

// Runs the transition worker's copies on the Qt user-interface thread (the thread that constructs
// it) through queued calls; RunBlocking waits for the call. Once closed (or destroyed) it runs
// nothing more and no longer blocks a worker, so a worker that outlives the window cannot hang.
class QtUiDispatcher : public UiDispatcher {
public:
    QtUiDispatcher();
    ~QtUiDispatcher() override;

    void RunBlocking(std::function<void()> fn) override;
    void Post(std::function<void()> fn) override;
    void ProcessEvents() override;

    // Stops running work; pending blocking calls return without running.
    void Close();

private:
    bool OnUiThread() const;

    QObject context_;
    std::atomic<bool> closed_{false};
    std::atomic<int> blockingCalls_{0};
};

}  // namespace qs
