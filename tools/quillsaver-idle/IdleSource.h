#pragma once
// Where the idle host learns that the user went idle and came back. Lives on the main thread.
#include <QObject>
#include <QString>
#include <cstdint>

namespace qs::idle {

// How long input must rest before WatchInput watches for the next.
constexpr uint32_t kInputRestMs = 1000;

class IdleSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The protocol or interface in use, as --status prints it.
    virtual QString Name() const = 0;
    // Counts the idle time afresh from now: the next Idle comes after the whole timeout.
    virtual void Rearm() = 0;
    // Reports the next input as Active though no Idle came (a show was asked for): once the user
    // has left the devices alone for a moment, so the key that asked for the show does not end it.
    virtual void WatchInput() = 0;

signals:
    void Idle();
    void Active();
    // The source went away for good (the compositor ended): the session is over.
    void Lost(const QString& why);
};

}  // namespace qs::idle
