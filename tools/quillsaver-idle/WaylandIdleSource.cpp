/*
 * Turns a Wayland compositor's idle and resume events into Idle and Active on the Qt event loop.
 * Connect binds the seat and the idle protocols through the registry, arms a first notification
 * and then lets a socket notifier drive ReadEvents, which dispatches to the C listeners and
 * through them to OnIdled and OnResumed. One notification exists at a time, either for the full
 * timeout or for WatchInput's short rest, and WatchingInput_ tells the two handlers which it is.
 */
#include "WaylandIdleSource.h"

#include <QSocketNotifier>
#include <cstring>
#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace qs::idle {

namespace {

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    static_cast<WaylandIdleSource*>(data)->OnGlobal(registry, name, interface, version);
}
// Empty but required: libwayland aborts when an event meets a null handler.
void GlobalRemove(void*, wl_registry*, uint32_t) {}
// libwayland keeps the pointer to a listener, not a copy, so the listener tables need static
// lifetime.
constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};

void ExtIdled(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdleSource*>(data)->OnIdled(); }
void ExtResumed(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdleSource*>(data)->OnResumed(); }
constexpr ext_idle_notification_v1_listener kExtListener{ExtIdled, ExtResumed};

void KdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdleSource*>(data)->OnIdled(); }
void KdeResumed(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdleSource*>(data)->OnResumed(); }
constexpr org_kde_kwin_idle_timeout_listener kKdeListener{KdeIdle, KdeResumed};

}  // namespace

std::unique_ptr<WaylandIdleSource> WaylandIdleSource::Connect(uint32_t timeoutMs, QString& why) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        why = QStringLiteral("no Wayland display (WAYLAND_DISPLAY is not set or the compositor is not there)");
        return nullptr;
    }
    std::unique_ptr<WaylandIdleSource> source(new WaylandIdleSource(display, timeoutMs));
    source->Registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(source->Registry_, &kRegistryListener, source.get());
    // The roundtrip returns once the compositor has announced its globals, so OnGlobal has filled
    // Seat_ and the notifiers before they are checked. On failure the destructor of the unique_ptr
    // closes the display.
    if (wl_display_roundtrip(display) < 0) {
        why = QStringLiteral("the Wayland compositor closed the connection");
        return nullptr;
    }
    if (!source->Seat_ || (!source->ExtNotifier_ && !source->KdeIdle_)) {
        why = QStringLiteral("the compositor offers neither ext_idle_notifier_v1 nor org_kde_kwin_idle");
        return nullptr;
    }
    source->Rearm();
    source->Notifier_ = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, source.get());
    connect(source->Notifier_, &QSocketNotifier::activated, source.get(), &WaylandIdleSource::ReadEvents);
    return source;
}

WaylandIdleSource::WaylandIdleSource(wl_display* display, uint32_t timeoutMs)
    : Display_(display), TimeoutMs_(timeoutMs) {}

WaylandIdleSource::~WaylandIdleSource() {
    // The socket notifier goes before the display closes its descriptor, and the protocol objects
    // go before the connection they belong to. Members are still null when Connect gave up early,
    // hence the checks.
    delete Notifier_;
    DropNotification();
    if (ExtNotifier_) ext_idle_notifier_v1_destroy(ExtNotifier_);
    if (KdeIdle_) org_kde_kwin_idle_destroy(KdeIdle_);
    if (Seat_) wl_seat_destroy(Seat_);
    if (Registry_) wl_registry_destroy(Registry_);
    wl_display_disconnect(Display_);
}

QString WaylandIdleSource::Name() const {
    return ExtNotifier_ ? QStringLiteral("ext_idle_notifier_v1") : QStringLiteral("org_kde_kwin_idle");
}

void WaylandIdleSource::OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    // The first seat is the user's; the idle protocols count input on it.
    if (!Seat_ && std::strcmp(interface, wl_seat_interface.name) == 0) {
        // Globals come in no promised order, so this only binds; a notification needs both seat
        // and notifier and waits for Connect. Version 1 is enough for the requests made here.
        Seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (!ExtNotifier_ && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        ExtNotifier_ = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (!KdeIdle_ && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
        KdeIdle_ = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
}

void WaylandIdleSource::DropNotification() {
    if (ExtNotification_) ext_idle_notification_v1_destroy(ExtNotification_);
    if (KdeTimeout_) org_kde_kwin_idle_timeout_release(KdeTimeout_);
    ExtNotification_ = nullptr;
    KdeTimeout_ = nullptr;
}

// A fresh notification object starts the compositor's count from now.
void WaylandIdleSource::Arm(uint32_t timeoutMs) {
    DropNotification();
    // When both protocols were bound, ext-idle-notify wins, as in Name. The two requests take seat
    // and timeout in opposite order.
    if (ExtNotifier_) {
        ExtNotification_ = ext_idle_notifier_v1_get_idle_notification(ExtNotifier_, timeoutMs, Seat_);
        ext_idle_notification_v1_add_listener(ExtNotification_, &kExtListener, this);
    } else {
        KdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(KdeIdle_, Seat_, timeoutMs);
        org_kde_kwin_idle_timeout_add_listener(KdeTimeout_, &kKdeListener, this);
    }
    wl_display_flush(Display_);
}

void WaylandIdleSource::Rearm() {
    WatchingInput_ = false;
    Arm(TimeoutMs_);
}

// The compositor reports input only after it reported idleness: a short notification's idle
// comes once input has rested, its resume with the next input.
void WaylandIdleSource::WatchInput() {
    WatchingInput_ = true;
    // With a rest of 1000 ms, a key released 80 ms from now lets the notification go idle at about
    // 1080 ms, and the first input after that resumes it.
    Arm(kInputRestMs);
}

void WaylandIdleSource::OnIdled() {
    // In the short watch this only means that input has rested, not that the user is idle.
    if (!WatchingInput_) emit Idle();
}

// After WatchInput's resume the full timeout is armed again (destroying the notification from
// its own event is allowed: the dispatch holds no reference to it afterwards).
void WaylandIdleSource::OnResumed() {
    // Rearming comes before the signal, so a slot that calls WatchInput or Rearm on Active has the
    // last word. A full-timeout notification needs no rearming: it stays and reports the next idle
    // spell too.
    if (WatchingInput_) Rearm();
    emit Active();
}

void WaylandIdleSource::ReadEvents() {
    if (wl_display_dispatch(Display_) < 0) {
        // A closed socket stays readable, so an enabled notifier would fire again and again and
        // repeat Lost.
        Notifier_->setEnabled(false);
        emit Lost(QStringLiteral("the Wayland compositor closed the connection"));
        return;
    }
    // Sends the requests that listeners and slots queued during the dispatch.
    wl_display_flush(Display_);
}

}  // namespace qs::idle
