#pragma once
// The compositor's idle notifications: ext-idle-notify-v1 where offered (it honours idle
// inhibitors such as a playing video), else KDE's org_kde_kwin_idle (older KWin, sway 1.7).
#include <memory>

#include "IdleSource.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;
class QSocketNotifier;

namespace qs::idle {

class WaylandIdleSource : public IdleSource {
    Q_OBJECT
public:
    // Connects to $WAYLAND_DISPLAY and arms a notification for `timeoutMs`; nullptr (and `why`
    // set) when there is no Wayland session or it offers neither protocol.
    static std::unique_ptr<WaylandIdleSource> Connect(uint32_t timeoutMs, QString& why);
    ~WaylandIdleSource() override;

    QString Name() const override;
    void Rearm() override;
    void WatchInput() override;

    // Registry and notification callbacks (C listeners forward here).
    void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void OnIdled();
    void OnResumed();

private:
    explicit WaylandIdleSource(wl_display* display, uint32_t timeoutMs);
    void DropNotification();
    void Arm(uint32_t timeoutMs);
    void ReadEvents();

    wl_display* Display_;
    uint32_t TimeoutMs_;
    wl_registry* Registry_ = nullptr;
    wl_seat* Seat_ = nullptr;
    ext_idle_notifier_v1* ExtNotifier_ = nullptr;
    org_kde_kwin_idle* KdeIdle_ = nullptr;
    ext_idle_notification_v1* ExtNotification_ = nullptr;
    org_kde_kwin_idle_timeout* KdeTimeout_ = nullptr;
    QSocketNotifier* Notifier_ = nullptr;
    bool WatchingInput_ = false;  // the notification armed is WatchInput's short one
};

}  // namespace qs::idle
