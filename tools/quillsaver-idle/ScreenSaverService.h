#pragma once
// org.freedesktop.ScreenSaver for sessions where nobody offers it (wlroots compositors): browsers
// and video players take an inhibitor through it while they play. The idle host only honours
// the inhibitors; it never locks. A caller's cookies go when it leaves the bus.
#include <QDBusConnection>
#include <QDBusContext>
#include <QMap>
#include <QObject>
#include <QStringList>

class QDBusServiceWatcher;

namespace qs::idle {

class ScreenSaverService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaverService(QDBusConnection bus, QObject* parent = nullptr);
    // Takes the name and exports the object when no one owns the name; false otherwise.
    bool Claim();
    bool Held() const { return !Inhibitors_.isEmpty(); }
    // "application (reason)" for each inhibitor held.
    QStringList Holders() const;
    // What GetActive answers: whether the show is up.
    void SetShowActive(bool active) { ShowActive_ = active; }

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);
    bool GetActive();
    void SimulateUserActivity();

signals:
    void HeldChanged();
    void UserActivity();

private slots:
    void OnCallerGone(const QString& service);

private:
    struct Inhibitor {
        QString Caller, Application, Reason;
    };

    QDBusConnection Bus_;
    QDBusServiceWatcher* Watcher_;
    QMap<uint, Inhibitor> Inhibitors_;
    uint NextCookie_ = 1;
    bool ShowActive_ = false;
};

}  // namespace qs::idle
