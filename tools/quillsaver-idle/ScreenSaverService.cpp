/*
 * Keeps a table of idle inhibitors that D-Bus clients take and give back by cookie, and signals
 * when the table goes from empty to held or back. Claim puts the object on the bus, and from then
 * on incoming calls drive the public slots. Each entry records its caller's bus name, which
 * decides who may remove it and lets the watcher's signal clear what a departed client left
 * behind.
 */
#include "ScreenSaverService.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace qs::idle {

namespace {
const QString kName = QStringLiteral("org.freedesktop.ScreenSaver");
// Clients use either path.
const QString kPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};
// Past this many a caller is misbehaving; refusing keeps the table small.
constexpr int kMostInhibitors = 512;
}  // namespace

ScreenSaverService::ScreenSaverService(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      Bus_(bus),
      Watcher_(new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this)) {
    connect(Watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &ScreenSaverService::OnCallerGone);
}

bool ScreenSaverService::Claim() {
    if (!Bus_.isConnected() || Bus_.interface()->isServiceRegistered(kName)) return false;
    // The objects go up before the name, so a client that sees the name appear finds them there.
    for (const QString& path : kPaths)
        if (!Bus_.registerObject(path, this, QDBusConnection::ExportAllSlots)) return false;
    // Another process may have taken the name since the check above; without queueing the request
    // then fails at once.
    const auto reply = Bus_.interface()->registerService(kName, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return true;
    for (const QString& path : kPaths) Bus_.unregisterObject(path);
    return false;
}

QStringList ScreenSaverService::Holders() const {
    QStringList out;
    for (const Inhibitor& i : Inhibitors_) out << (i.Reason.isEmpty() ? i.Application : i.Application + " (" + i.Reason + ")");
    return out;
}

uint ScreenSaverService::Inhibit(const QString& application, const QString& reason) {
    if (Inhibitors_.size() >= kMostInhibitors) {
        // The error is itself the reply, so the 0 returned after it does not reach the caller as a
        // cookie.
        sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many inhibitors"));
        return 0;
    }
    const QString caller = message().service();
    const uint cookie = NextCookie_++;
    Inhibitors_.insert(cookie, {caller, application.left(200), reason.left(200)});
    Watcher_->addWatchedService(caller);
    // Only the step from none to one counts: a second inhibitor makes the size 2 and emits
    // nothing.
    if (Inhibitors_.size() == 1) emit HeldChanged();
    return cookie;
}

// Only the caller that took a cookie may give it back.
void ScreenSaverService::UnInhibit(uint cookie) {
    const auto it = Inhibitors_.find(cookie);
    if (it == Inhibitors_.end() || it->Caller != message().service()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no inhibitor with that cookie was taken by this caller"));
        return;
    }
    Inhibitors_.erase(it);
    if (Inhibitors_.isEmpty()) emit HeldChanged();
}

bool ScreenSaverService::GetActive() { return ShowActive_; }

void ScreenSaverService::SimulateUserActivity() { emit UserActivity(); }

void ScreenSaverService::OnCallerGone(const QString& service) {
    Watcher_->removeWatchedService(service);
    // A caller stays watched after giving back its cookies, so its leaving may change nothing;
    // comparing before and after avoids a false HeldChanged.
    const bool wasHeld = Held();
    Inhibitors_.removeIf([&](const auto& it) { return it.value().Caller == service; });
    if (wasHeld && !Held()) emit HeldChanged();
}

}  // namespace qs::idle
