#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/RunLoop.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_output;
struct wl_surface;
struct wl_cursor_theme;
struct zwlr_layer_shell_v1;
struct wp_viewporter;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

class QSocketNotifier;

namespace qs {

// Whether a Wayland compositor answers at WAYLAND_DISPLAY. Call before the application object exists.
bool WaylandAvailable();

// One output as the compositor describes it.
struct WaylandOutput {
    uint32_t globalName = 0;
    wl_output* output = nullptr;
    std::string name;       // "HEADLESS-1", "DP-2" (wl_output 4), else empty
    int x = 0, y = 0;       // position in the compositor's layout
    int modeWidth = 0, modeHeight = 0;  // current mode in pixels, before the transform
    int transform = 0;
    int scale = 1;
    bool described = false;  // its first "done" came

    // The output's size in pixels as the viewer sees it (a quarter turn swaps the sides).
    int PixelWidth() const { return transform % 2 ? modeHeight : modeWidth; }
    int PixelHeight() const { return transform % 2 ? modeWidth : modeHeight; }
};

// The show's own connection to the compositor, beside Qt's: the globals it needs, the outputs as
// they come and go, and the seat's keyboard and pointer as input messages. Its socket is read in
// Qt's event loop; requests are sent before the loop sleeps. User-interface thread only.
class WaylandConnection : public QObject {
public:
    // Connects to WAYLAND_DISPLAY and learns the globals and outputs; throws std::runtime_error.
    WaylandConnection();
    ~WaylandConnection() override;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* Display() const { return display_; }
    wl_compositor* Compositor() const { return compositor_; }
    wl_shm* Shm() const { return shm_; }
    zwlr_layer_shell_v1* LayerShell() const { return layerShell_; }
    wp_viewporter* Viewporter() const { return viewporter_; }

    // The described outputs in the order the compositor announced them.
    std::vector<WaylandOutput*> Outputs() const;

    // Called when an output is described for the first time, and just before one goes away.
    std::function<void(WaylandOutput&)> OnOutputAdded;
    std::function<void(WaylandOutput&)> OnOutputRemoved;
    // Keys, buttons and pointer motion over our surfaces, in layout coordinates.
    std::function<void(const InputMessage&)> OnInput;
    // The layout position of one of our surfaces' top-left corner (pointer positions are local).
    std::function<bool(wl_surface*, int& x, int& y)> SurfaceOrigin;
    // The compositor went away or refused a request: the show cannot go on.
    std::function<void(const std::string& why)> OnLost;

    bool PointerKnown() const { return pointerKnown_; }
    ScreenPoint PointerPos() const { return pointerPos_; }
    // The arrow over our surfaces, or none.
    void SetCursorVisible(bool visible);

    // Sends what was asked; safe to call often.
    void Flush();
    // Sends what was asked and handles the compositor's events until it has answered all of it.
    void Roundtrip();

    // wl_registry, wl_seat, wl_output, wl_pointer and wl_keyboard events (listener tables).
    void Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void GlobalRemove(uint32_t name);
    void SeatCapabilities(uint32_t caps);
    void OutputDone(WaylandOutput& output);
    void PointerEnter(uint32_t serial, wl_surface* surface, double x, double y);
    void PointerLeave() { pointerSurface_ = nullptr; }
    void PointerMotion(double x, double y);
    void PointerButton(uint32_t button, uint32_t state);
    void KeyboardKeymap(uint32_t format, int fd, uint32_t size);
    void KeyboardKey(uint32_t key, uint32_t state);
    void KeyboardModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);

private:
    void ReadEvents();
    void DispatchAndFlush();
    void CheckError();
    void ApplyCursor();
    void Deliver(const InputMessage& message);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    uint32_t seatVersion_ = 0;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;

    xkb_context* xkbContext_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* xkbState_ = nullptr;

    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    bool cursorVisible_ = false;
    uint32_t enterSerial_ = 0;
    wl_surface* pointerSurface_ = nullptr;
    bool pointerKnown_ = false;
    ScreenPoint pointerPos_;
    int originX_ = 0, originY_ = 0;  // the layout position of the surface under the pointer

    QSocketNotifier* notifier_ = nullptr;
    bool lost_ = false;
};

}  // namespace qs
