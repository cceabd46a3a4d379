#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace qs {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the user-interface thread (a self-pipe read by
// a socket notifier), so the window can close in order: xscreensaver ends a saver with SIGTERM.
// The signal also stops every extraction at once (StopAllExtractions), or an item the
// user-interface thread is extracting would hold up the close until its end. One per process.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    void ReadPipe();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qs
