#pragma once
// The running idle host: feeds the idle source, the inhibitors and the lock screen into the
// state machine and carries out its commands on the show process. Main thread only. Its D-Bus
// face (org.lumoquill.QuillsaverIdle) serves --activate, --deactivate and --status.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <memory>

#include "idle/IdleMachine.h"

namespace qs::idle {

class IdleSource;
class ScreenSaverService;
class DesktopInhibitors;

inline const QString kControlService = QStringLiteral("org.lumoquill.QuillsaverIdle");
inline const QString kControlPath = QStringLiteral("/org/lumoquill/QuillsaverIdle");

struct DaemonOptions {
    QString Show;
    uint32_t TimeoutMs = 300000;
};

class Daemon : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.lumoquill.QuillsaverIdle")
public:
    explicit Daemon(DaemonOptions options);
    ~Daemon() override;
    // Connects to the session and its buses; false (message printed) when it cannot run.
    bool Start();
    // Ends the show (if any) within the grace time, then the event loop.
    void Stop();

public slots:
    void Activate();
    void Deactivate();
    QString Status();

private slots:
    void OnLockActiveChanged(const QDBusMessage& message);

private:
    void PickSource();
    void Feed(Event event);
    void Execute(Command command);
    void StartShow();
    void OnSourceIdle();
    void OnInhibitorsAnswered(bool inhibited, const QStringList& holders);
    void UpdateInhibited();
    void OnScreenSaverHeldChanged();

    DaemonOptions Options_;
    QDBusConnection Bus_;
    IdleMachine Machine_;
    std::unique_ptr<IdleSource> Source_;
    ScreenSaverService* ScreenSaver_ = nullptr;  // set when we own org.freedesktop.ScreenSaver
    DesktopInhibitors* Desktop_ = nullptr;
    bool DesktopHeld_ = false;
    QStringList DesktopHolders_;
    bool IdlePending_ = false;  // Idle waits for the desktop's inhibitors to answer
    QProcess* Show_ = nullptr;
    QTimer KillTimer_;
    int ExitCode_ = 0;
};

}  // namespace qs::idle
