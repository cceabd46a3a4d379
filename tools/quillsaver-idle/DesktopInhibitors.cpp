/*
 * Asks logind, the GNOME session manager and KDE power management over D-Bus whether something
 * holds off idling, and merges their replies into one Answered signal. Query sends the questions
 * without waiting for the replies, Ask counts each one sent in Waiting_, and Settle counts them
 * down and emits at zero. Generation_ ties replies to the Query that asked, so a newer Query
 * silently replaces one still in flight. Announcements from the services only emit Changed; the
 * owner must call Query again to learn the new state.
 */
#include "DesktopInhibitors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace qs::idle {

namespace {

// A desktop service that does not answer within this time is taken as holding nothing.
constexpr int kAnswerTimeoutMs = 1000;
// Both masks are uint because QtDBus marshals by C++ type, and these methods take an unsigned
// argument; a plain int would not match their signature.
constexpr uint kGnomeInhibitIdle = 8;
constexpr uint kKdeInhibitScreenSaver = 4;

// Properties.Get wraps its result in a variant, hence the unwrapping. The text is a
// colon-separated list matched by whole words: "sleep:idle" splits into "sleep" and "idle" and
// counts as blocking, "sleep:shutdown" does not.
bool LogindBlocksIdle(const QVariant& value) {
    const QString what = value.value<QDBusVariant>().variant().toString();
    return what.split(QLatin1Char(':')).contains(QStringLiteral("idle"));
}

bool IsTrue(const QVariant& value) { return value.toBool(); }

}  // namespace

DesktopInhibitors::DesktopInhibitors(QDBusConnection session, QDBusConnection system, QObject* parent)
    : QObject(parent), Session_(session), System_(system) {
    // Set up before the session bus check, so logind changes are still heard when there is no
    // session bus.
    if (System_.isConnected())
        System_.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                        SLOT(OnLogindChanged(QString, QVariantMap, QStringList)));
    if (!Session_.isConnected()) return;
    // Signal to signal: Changed takes no parameters, so whatever the announcement carries is
    // dropped.
    Session_.connect(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                     QStringLiteral("org.gnome.SessionManager"), QStringLiteral("InhibitorAdded"), this,
                     SIGNAL(Changed()));
    Session_.connect(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                     QStringLiteral("org.gnome.SessionManager"), QStringLiteral("InhibitorRemoved"), this,
                     SIGNAL(Changed()));
    Session_.connect(QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"),
                     QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"),
                     QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"), QStringLiteral("InhibitionsChanged"),
                     this, SIGNAL(Changed()));
}

// logind announces its block inhibitors with its other properties; only theirs matter here.
void DesktopInhibitors::OnLogindChanged(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) {
    const QString property = QStringLiteral("BlockInhibited");
    if (interface == QStringLiteral("org.freedesktop.login1.Manager") &&
        (changed.contains(property) || invalidated.contains(property)))
        emit Changed();
}

void DesktopInhibitors::Query() {
    ++Generation_;
    Waiting_ = 1;  // held until every question is sent, so a quick answer cannot settle early
    Holders_.clear();

    QDBusMessage logind = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    logind << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("BlockInhibited");
    Ask(System_, QStringLiteral("org.freedesktop.login1"), QStringLiteral("logind"), logind, LogindBlocksIdle);

    QDBusMessage gnome = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
        QStringLiteral("org.gnome.SessionManager"), QStringLiteral("IsInhibited"));
    gnome << kGnomeInhibitIdle;
    Ask(Session_, QStringLiteral("org.gnome.SessionManager"), QStringLiteral("GNOME session"), gnome, IsTrue);

    QDBusMessage kde = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"),
        QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"),
        QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"), QStringLiteral("HasInhibition"));
    kde << kKdeInhibitScreenSaver;
    Ask(Session_, QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"), QStringLiteral("KDE power management"),
        kde, IsTrue);

    // Releases the initial hold from the event loop, so Answered is not emitted inside Query, even
    // when no service was asked. With two services asked, Waiting_ goes 1, 2, 3, then this timer
    // and the two replies bring it to 0.
    const int generation = Generation_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == Generation_) Settle();
    });
}

// Services that are not running are not started for the question.
void DesktopInhibitors::Ask(QDBusConnection bus, const QString& service, const QString& holder,
                            const QDBusMessage& question, bool (*inhibits)(const QVariant&)) {
    // A skipped service adds nothing to Waiting_. The connection test comes first because a
    // disconnected bus has no interface object to ask.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(service)) return;
    QDBusMessage call = question;
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs), this);
    ++Waiting_;
    const int generation = Generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // A late reply must not touch Holders_ or Waiting_, which by now belong to the newer
        // Query.
        if (generation != Generation_) return;
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            inhibits(reply.arguments().constFirst()))
            Holders_ << holder;
        // Reached on errors and timeouts too; otherwise one failed call would keep Answered from
        // being emitted.
        Settle();
    });
}

void DesktopInhibitors::Settle() {
    if (--Waiting_ > 0) return;
    emit Answered(!Holders_.isEmpty(), Holders_);
}

}  // namespace qs::idle
