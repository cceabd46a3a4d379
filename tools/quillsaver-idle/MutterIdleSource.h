#pragma once
// GNOME's idle monitor on the session bus (org.gnome.Mutter.IdleMonitor): an idle watch for the
// timeout, then a one-shot user-active watch for the return.
#include <QDBusConnection>
#include <memory>

#include "IdleSource.h"

namespace qs::idle {

class MutterIdleSource : public IdleSource {
    Q_OBJECT
public:
    // nullptr (and `why` set) when the monitor is not on the bus or refuses the watch.
    static std::unique_ptr<MutterIdleSource> Connect(QDBusConnection bus, uint32_t timeoutMs, QString& why);
    ~MutterIdleSource() override;

    QString Name() const override;
    void Rearm() override;
    void WatchInput() override;

private slots:
    void OnWatchFired(uint id);
    void OnMonitorGone();

private:
    MutterIdleSource(QDBusConnection bus, uint32_t timeoutMs);
    bool AddIdleWatch(quint64 intervalMs);
    uint AddWatch(quint64 intervalMs);
    quint64 IdleTime();
    void AddActiveWatch();
    void RemoveWatch(uint& id);

    QDBusConnection Bus_;
    uint32_t TimeoutMs_;
    quint64 IdleInterval_ = 0;  // the interval of the current idle watch
    uint IdleWatch_ = 0;
    uint ActiveWatch_ = 0;
    uint RestWatch_ = 0;  // WatchInput's: input has rested a moment
    QString Error_;
};

}  // namespace qs::idle
