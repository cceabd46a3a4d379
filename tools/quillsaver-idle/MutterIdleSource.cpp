#include "MutterIdleSource.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace qs::idle {

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");
constexpr int kCallTimeoutMs = 2000;

}  // namespace

std::unique_ptr<MutterIdleSource> MutterIdleSource::Connect(QDBusConnection bus, uint32_t timeoutMs, QString& why) {
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService)) {
        why = QStringLiteral("GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) is not on the session bus");
        return nullptr;
    }
    std::unique_ptr<MutterIdleSource> source(new MutterIdleSource(bus, timeoutMs));
    bus.connect(kService, kPath, kInterface, QStringLiteral("WatchFired"), source.get(), SLOT(OnWatchFired(uint)));
    if (!source->AddIdleWatch(timeoutMs)) {
        why = QStringLiteral("GNOME's idle monitor refused the idle watch: ") + source->Error_;
        return nullptr;
    }
    auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForUnregistration, source.get());
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, source.get(), &MutterIdleSource::OnMonitorGone);
    return source;
}

MutterIdleSource::MutterIdleSource(QDBusConnection bus, uint32_t timeoutMs) : Bus_(bus), TimeoutMs_(timeoutMs) {}

MutterIdleSource::~MutterIdleSource() {
    RemoveWatch(IdleWatch_);
    RemoveWatch(ActiveWatch_);
    RemoveWatch(RestWatch_);
}

QString MutterIdleSource::Name() const { return kService; }

// The watch's id, or 0 (Error_ set) when the monitor refused it.
uint MutterIdleSource::AddWatch(quint64 intervalMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("AddIdleWatch"));
    call << QVariant::fromValue(intervalMs);
    const QDBusReply<uint> reply = Bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) Error_ = reply.error().message();
    return reply.isValid() ? reply.value() : 0;
}

bool MutterIdleSource::AddIdleWatch(quint64 intervalMs) {
    IdleWatch_ = AddWatch(intervalMs);
    if (IdleWatch_) IdleInterval_ = intervalMs;
    return IdleWatch_ != 0;
}

quint64 MutterIdleSource::IdleTime() {
    const QDBusReply<quint64> idleTime = Bus_.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetIdletime")), QDBus::Block,
        kCallTimeoutMs);
    return idleTime.isValid() ? idleTime.value() : 0;
}

void MutterIdleSource::AddActiveWatch() {
    if (ActiveWatch_) return;
    const QDBusReply<uint> reply = Bus_.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("AddUserActiveWatch")), QDBus::Block,
        kCallTimeoutMs);
    if (reply.isValid()) ActiveWatch_ = reply.value();
}

void MutterIdleSource::RemoveWatch(uint& id) {
    if (!id) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("RemoveWatch"));
    call << id;
    Bus_.call(call, QDBus::NoBlock);
    id = 0;
}

// The monitor's idle time does not restart when we ask, so the next watch is set at the idle time
// reached so far plus the timeout, and the plain one comes back when the user does.
void MutterIdleSource::Rearm() {
    const quint64 idleTime = IdleTime();
    RemoveWatch(IdleWatch_);
    RemoveWatch(RestWatch_);
    AddIdleWatch(idleTime + TimeoutMs_);
    AddActiveWatch();
}

// A user-active watch set now would fire on the release of the key that asked for the show; it
// is set once input has rested (an idle watch a moment past the idle time so far).
void MutterIdleSource::WatchInput() {
    RemoveWatch(RestWatch_);
    RestWatch_ = AddWatch(IdleTime() + kInputRestMs);
}

void MutterIdleSource::OnWatchFired(uint id) {
    if (id == 0) return;
    if (id == IdleWatch_) {
        AddActiveWatch();
        emit Idle();
    } else if (id == RestWatch_) {
        RemoveWatch(RestWatch_);
        AddActiveWatch();
    } else if (id == ActiveWatch_) {
        ActiveWatch_ = 0;  // user-active watches fire once
        if (IdleInterval_ != TimeoutMs_) {
            RemoveWatch(IdleWatch_);
            AddIdleWatch(TimeoutMs_);
        }
        emit Active();
    }
}

void MutterIdleSource::OnMonitorGone() { emit Lost(QStringLiteral("GNOME's idle monitor left the session bus")); }

}  // namespace qs::idle
