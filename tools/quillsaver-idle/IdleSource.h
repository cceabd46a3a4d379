#pragma once
// Where the idle host learns that the user went idle and came back. Lives on the main thread.
#include <QObject>
#include <QString>

namespace qs::idle {

class IdleSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The protocol or interface in use, as --status prints it.
    virtual QString Name() const = 0;
    // Counts the idle time afresh from now: the next Idle comes after the whole timeout.
    virtual void Rearm() = 0;

signals:
    void Idle();
    void Active();
    // The source went away for good (the compositor ended): the session is over.
    void Lost(const QString& why);
};

}  // namespace qs::idle
