#pragma once
// Inhibitors the desktop keeps itself: logind's BlockInhibited containing "idle" (system bus),
// GNOME's session manager IsInhibited(8) and KDE's PolicyAgent HasInhibition(4). Asked when the
// user goes idle and again when logind, GNOME or KDE say theirs changed; never polled.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace qs::idle {

class DesktopInhibitors : public QObject {
    Q_OBJECT
public:
    DesktopInhibitors(QDBusConnection session, QDBusConnection system, QObject* parent = nullptr);
    // Asks every desktop service that is running; Answered follows (queued, also when none runs).
    // A newer Query supersedes an older one still waiting.
    void Query();

signals:
    void Answered(bool inhibited, const QStringList& holders);
    void Changed();

private slots:
    void OnLogindChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void Ask(QDBusConnection bus, const QString& service, const QString& holder, const QDBusMessage& call,
             bool (*inhibits)(const QVariant&));
    void Settle();

    QDBusConnection Session_, System_;
    int Generation_ = 0;
    int Waiting_ = 0;
    QStringList Holders_;
};

}  // namespace qs::idle
