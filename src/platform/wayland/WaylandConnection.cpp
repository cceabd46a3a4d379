/*
 * Holds one connection to the Wayland display and turns what arrives on it into outputs, input
 * messages and callbacks on Qt's loop. The constructor binds the globals and waits for two round
 * trips, so the outputs described by then are listed when it returns. From there a readable socket
 * leads through ReadEvents and the dispatch to the C listener tables, whose entries call the
 * methods here, and these call OnInput, OnOutputAdded or OnOutputRemoved. Requests gather in the
 * client's buffer until a flush, which the loop brings about before it sleeps. The first fatal
 * error sets lost_, and from then on reading, dispatching, flushing and round trips return at
 * once.
 */
#include "platform/wayland/WaylandConnection.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "viewporter-client-protocol.h"
// The protocol names an argument "namespace", a C++ keyword.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace qs {

namespace {

// Listeners registered with the connection as their data get it back here; the output listener
// carries an OutputListenerData instead and must not use this.
WaylandConnection& Self(void* data) { return *static_cast<WaylandConnection*>(data); }

const wl_registry_listener kRegistryListener = {
    .global = [](void* data, wl_registry* registry, uint32_t name, const char* interface,
                 uint32_t version) { Self(data).Global(registry, name, interface, version); },
    .global_remove = [](void* data, wl_registry*, uint32_t name) { Self(data).GlobalRemove(name); },
};

// Events of no interest still need an entry, here and in the tables below: libwayland aborts the
// program when an event arrives for a null handler.
const wl_seat_listener kSeatListener = {
    .capabilities = [](void* data, wl_seat*, uint32_t caps) { Self(data).SeatCapabilities(caps); },
    .name = [](void*, wl_seat*, const char*) {},
};

// The output's own events; "done" goes to the connection through the output's user data chain.
struct OutputListenerData {
    // Made on the heap for each output in Global and deleted by hand wherever that output's proxy
    // is destroyed, since the proxy keeps just a raw pointer to it.
    WaylandConnection* connection;
    WaylandOutput* output;
};

const wl_output_listener kOutputListener = {
    .geometry = [](void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                   int32_t transform) {
        WaylandOutput& o = *static_cast<OutputListenerData*>(data)->output;
        o.x = x, o.y = y, o.transform = transform;
    },
    .mode = [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        // An output may list modes it is not using; those must not overwrite the size of the
        // current one.
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        WaylandOutput& o = *static_cast<OutputListenerData*>(data)->output;
        o.modeWidth = width, o.modeHeight = height;
    },
    .done = [](void* data, wl_output*) {
        auto* d = static_cast<OutputListenerData*>(data);
        // The fields above arrive one event at a time, so the output counts as complete only here.
        d->connection->OutputDone(*d->output);
    },
    .scale = [](void* data, wl_output*, int32_t factor) {
        // Kept at 1 or more, so code that divides or multiplies by the scale never meets zero.
        static_cast<OutputListenerData*>(data)->output->scale = std::max(1, factor);
    },
    .name = [](void* data, wl_output*, const char* name) { static_cast<OutputListenerData*>(data)->output->name = name; },
    .description = [](void*, wl_output*, const char*) {},
};

const wl_pointer_listener kPointerListener = {
    .enter = [](void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        // Positions come as 24.8 fixed point numbers relative to the surface, so a raw 2688 is
        // 10.5.
        Self(data).PointerEnter(serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    .leave = [](void* data, wl_pointer*, uint32_t, wl_surface*) { Self(data).PointerLeave(); },
    .motion = [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        Self(data).PointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    .button = [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        Self(data).PointerButton(button, state);
    },
    .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, uint32_t, int32_t) {},
};

const wl_keyboard_listener kKeyboardListener = {
    .keymap = [](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        Self(data).KeyboardKeymap(format, fd, size);
    },
    .enter = [](void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array* keys) {
        // A keyboard that becomes the seat's (a virtual one's first key) enters with that key down
        // and sends no press of it.
        const auto* key = static_cast<const uint32_t*>(keys->data);
        // The array's size is in bytes: 8 bytes are two held keys, each delivered as a press.
        for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i)
            Self(data).KeyboardKey(key[i], WL_KEYBOARD_KEY_STATE_PRESSED);
    },
    .leave = [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    .key = [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        Self(data).KeyboardKey(key, state);
    },
    .modifiers = [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                    uint32_t group) { Self(data).KeyboardModifiers(depressed, latched, locked, group); },
    .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
};

// Only the keys told apart by name get a value of their own; the rest, and a key without a symbol,
// become Other and are still delivered.
InputMessage::Key KeyOfSym(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_Escape: return InputMessage::Key::Escape;
        case XKB_KEY_F1: return InputMessage::Key::F1;
        case XKB_KEY_F2: return InputMessage::Key::F2;
        default: return InputMessage::Key::Other;
    }
}

}  // namespace

// Tries a connection and drops it again at once, so nothing is kept; null picks the display named
// by the environment.
bool WaylandAvailable() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    wl_display_disconnect(display);
    return true;
}

// Needs Qt's event dispatcher for this thread to exist already, because the flush before sleeping
// hangs on its signal. The callbacks cannot be set until this returns, so outputs described during
// the round trips are found through Outputs(), not OnOutputAdded. Throws when there is no display,
// no answer, or no compositor or shared memory.
WaylandConnection::WaylandConnection() {
    display_ = wl_display_connect(nullptr);
    if (!display_) throw std::runtime_error("cannot connect to the Wayland display");
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals, then the outputs' and the seat's first events.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0)
        throw std::runtime_error("the Wayland display does not answer");
    // The layer shell, the viewporter and the seat may be absent: their members then stay null and
    // the connection is still made.
    if (!compositor_ || !shm_) throw std::runtime_error("the Wayland display offers no compositor or shared memory");
    notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadEvents(); });
    // Requests made by the show's code go out before Qt's loop sleeps.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { DispatchAndFlush(); });
}

// The notifier goes first so that nothing reads a dying connection. Proxies must be destroyed
// before the disconnect frees the display they belong to, and the flush sends the destroy requests
// still in the buffer.
WaylandConnection::~WaylandConnection() {
    delete notifier_;
    if (cursorSurface_) wl_surface_destroy(cursorSurface_);
    if (cursorTheme_) wl_cursor_theme_destroy(cursorTheme_);
    if (xkbState_) xkb_state_unref(xkbState_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (xkbContext_) xkb_context_unref(xkbContext_);
    if (pointer_) wl_pointer_destroy(pointer_);
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    if (seat_) wl_seat_destroy(seat_);
    for (auto& o : outputs_) {
        // Freed before the proxy, which is the only place its pointer is kept.
        delete static_cast<OutputListenerData*>(wl_output_get_user_data(o->output));
        wl_output_destroy(o->output);
    }
    if (viewporter_) wp_viewporter_destroy(viewporter_);
    if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

// Runs for each global announced, at the start and later when one appears. Binding a version above
// the offered one is a protocol error, hence each minimum: a compositor offered at version 6 is
// bound at 4, one at 3 stays at 3.
void WaylandConnection::Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    const std::string i = interface;
    if (i == wl_compositor_interface.name) {
        compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (i == wl_shm_interface.name) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (i == zwlr_layer_shell_v1_interface.name) {
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
    } else if (i == wp_viewporter_interface.name) {
        viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (i == wl_seat_interface.name && !seat_) {
        // Only the first seat is taken; a further one fails this branch's test and is ignored. The
        // pointer and the keyboard inherit the version bound here.
        seatVersion_ = std::min(version, 5u);
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, seatVersion_));
        wl_seat_add_listener(seat_, &kSeatListener, this);
    } else if (i == wl_output_interface.name) {
        auto output = std::make_unique<WaylandOutput>();
        // A removal names just this number, so it is the key GlobalRemove searches by.
        output->globalName = name;
        output->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
        wl_output_add_listener(output->output, &kOutputListener, new OutputListenerData{this, output.get()});
        // The list holds pointers, so an output keeps its address while the list grows; the
        // listener data and the receivers of OnOutputAdded rely on that.
        outputs_.push_back(std::move(output));
    }
}

// A number that is not an output's is ignored.
void WaylandConnection::GlobalRemove(uint32_t name) {
    const auto it = std::find_if(outputs_.begin(), outputs_.end(), [name](const auto& o) { return o->globalName == name; });
    if (it == outputs_.end()) return;
    // Taken off the list before the callback, so Outputs() no longer names it there, yet alive
    // until this method ends. Receivers must drop their pointers to it during the callback.
    std::unique_ptr<WaylandOutput> output = std::move(*it);
    outputs_.erase(it);
    // An output never reported as added is not reported as removed either.
    if (output->described && OnOutputRemoved) OnOutputRemoved(*output);
    delete static_cast<OutputListenerData*>(wl_output_get_user_data(output->output));
    // Release tells the compositor that the output is no longer used, but exists only from a
    // certain version on; an older binding can just drop the proxy.
    if (wl_output_get_version(output->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) wl_output_release(output->output);
    else wl_output_destroy(output->output);
}

// Leaves out outputs whose first "done" has not come, as their size and position may be
// incomplete. The order is that of their announcement; each pointer holds until the output's
// removal.
std::vector<WaylandOutput*> WaylandConnection::Outputs() const {
    std::vector<WaylandOutput*> described;
    for (const auto& o : outputs_)
        if (o->described) described.push_back(o.get());
    return described;
}

void WaylandConnection::OutputDone(WaylandOutput& output) {
    // "done" comes again after each later change; the fields are updated by then, but the output
    // is announced once.
    if (output.described) return;
    output.described = true;
    if (OnOutputAdded) OnOutputAdded(output);
}

// The mask is the full present set, not a change, and may come repeatedly. Comparing it with what
// exists makes a device once and drops it when its bit is gone.
void WaylandConnection::SeatCapabilities(uint32_t caps) {
    const bool hasPointer = caps & WL_SEAT_CAPABILITY_POINTER;
    const bool hasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasPointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
    } else if (!hasPointer && pointer_) {
        wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
    }
    if (hasKeyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    } else if (!hasKeyboard && keyboard_) {
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
}

void WaylandConnection::PointerEnter(uint32_t serial, wl_surface* surface, double x, double y) {
    // Setting the cursor requires the serial of the latest enter.
    enterSerial_ = serial;
    pointerSurface_ = surface;
    originX_ = originY_ = 0;
    // A surface the callback does not know leaves pointerSurface_ null, so its motion is dropped
    // and its cursor left alone.
    if (SurfaceOrigin && !SurfaceOrigin(surface, originX_, originY_)) pointerSurface_ = nullptr;
    // The cursor image is undefined after an enter until the client sets one, so it is set anew
    // each time.
    ApplyCursor();
    // The enter carries a position and no motion need follow, so it is handled as a first move.
    PointerMotion(x, y);
}

void WaylandConnection::PointerMotion(double x, double y) {
    if (!pointerSurface_) return;
    // From surface to screen coordinates: with an origin of 1920, an x of 10.6 rounds to 11 and
    // gives 1931.
    pointerPos_ = {originX_ + static_cast<int>(std::lround(x)), originY_ + static_cast<int>(std::lround(y))};
    pointerKnown_ = true;
    InputMessage m;
    m.kind = InputMessage::Kind::MouseMove;
    m.pos = pointerPos_;
    Deliver(m);
}

void WaylandConnection::PointerButton(uint32_t button, uint32_t state) {
    // Releases are dropped; a click counts once, at the press and at the last known position.
    if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
    InputMessage m;
    m.pos = pointerPos_;
    switch (button) {
        case BTN_LEFT: m.kind = InputMessage::Kind::LeftButtonDown; break;
        case BTN_RIGHT: m.kind = InputMessage::Kind::RightButtonDown; break;
        case BTN_MIDDLE: m.kind = InputMessage::Kind::MiddleButtonDown; break;
        default: m.kind = InputMessage::Kind::Other; break;
    }
    Deliver(m);
}

// The descriptor belongs to this method and is closed on every path; the mapping outlives the
// close.
void WaylandConnection::KeyboardKeymap(uint32_t format, int fd, uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        ::close(fd);
        return;
    }
    void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (text == MAP_FAILED) return;
    if (!xkbContext_) xkbContext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The announced size can include the text's closing null, which the parser must not get, so
    // the length stops there, or at size when there is none.
    xkb_keymap* keymap = xkbContext_ ? xkb_keymap_new_from_buffer(xkbContext_, static_cast<const char*>(text),
                                                                   strnlen(static_cast<const char*>(text), size),
                                                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                     : nullptr;
    ::munmap(text, size);
    // The old keymap and state are replaced only once the new text has compiled, so a bad one
    // leaves the keys working as before.
    if (!keymap) return;
    if (xkbState_) xkb_state_unref(xkbState_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    xkbState_ = xkb_state_new(keymap_);
}

void WaylandConnection::KeyboardModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    // The group goes in as the locked layout, with the other two layouts at zero. Before a keymap
    // there is no state to update and the masks are dropped.
    if (xkbState_) xkb_state_update_mask(xkbState_, depressed, latched, locked, 0, 0, group);
}

void WaylandConnection::KeyboardKey(uint32_t key, uint32_t state) {
    const bool press = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    // Evdev codes are 8 below XKB's.
    const xkb_keysym_t sym = xkbState_ ? xkb_state_key_get_one_sym(xkbState_, key + 8) : XKB_KEY_NoSymbol;
    // The query gives -1 when the keymap has no such modifier, so only a value above zero means
    // Alt is down.
    const bool alt = xkbState_ && xkb_state_mod_name_is_active(xkbState_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    InputMessage m;
    // With Alt down, F1 pressed is a SysKeyDown with key F1. Without a keymap, a press still goes
    // out, as KeyDown with key Other.
    m.kind = press ? (alt ? InputMessage::Kind::SysKeyDown : InputMessage::Kind::KeyDown)
                   : (alt ? InputMessage::Kind::SysKeyUp : InputMessage::Kind::KeyUp);
    m.key = KeyOfSym(sym);
    m.pos = pointerPos_;
    Deliver(m);
}

void WaylandConnection::Deliver(const InputMessage& message) {
    if (OnInput) OnInput(message);
}

void WaylandConnection::SetCursorVisible(bool visible) {
    if (visible == cursorVisible_) return;
    // Remembered even while no pointer is over the show; the next enter applies it.
    cursorVisible_ = visible;
    ApplyCursor();
}

void WaylandConnection::ApplyCursor() {
    // Without a pointer on a known surface there is no valid serial to set a cursor with.
    if (!pointer_ || !pointerSurface_) return;
    if (!cursorVisible_) {
        // A null surface hides the cursor.
        wl_pointer_set_cursor(pointer_, enterSerial_, nullptr, 0, 0);
        return;
    }
    // Loaded when a cursor is first shown, then kept, as a show that keeps it hidden needs no
    // theme.
    if (!cursorTheme_) cursorTheme_ = wl_cursor_theme_load(nullptr, 24, shm_);
    wl_cursor* cursor = cursorTheme_ ? wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr") : nullptr;
    if (!cursor || cursor->image_count == 0) return;
    // An animated cursor shows its first image only.
    wl_cursor_image* image = cursor->images[0];
    // The buffer belongs to the theme and must not be destroyed here.
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer) return;
    if (!cursorSurface_) cursorSurface_ = wl_compositor_create_surface(compositor_);
    wl_surface_attach(cursorSurface_, buffer, 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, static_cast<int>(image->width), static_cast<int>(image->height));
    wl_surface_commit(cursorSurface_);
    wl_pointer_set_cursor(pointer_, enterSerial_, cursorSurface_, static_cast<int>(image->hotspot_x),
                          static_cast<int>(image->hotspot_y));
}

void WaylandConnection::ReadEvents() {
    if (lost_) return;
    // Fails when events are already queued; those are dispatched below without touching the
    // socket. On success the read must follow, as it ends the announced intent to read.
    if (wl_display_prepare_read(display_) == 0) {
        if (wl_display_read_events(display_) < 0) {
            CheckError();
            return;
        }
    }
    DispatchAndFlush();
}

// Runs the handlers of queued events, then sends the requests they made. It also runs before the
// loop sleeps, because events already read into the queue would not make the socket readable
// again.
void WaylandConnection::DispatchAndFlush() {
    if (lost_) return;
    if (wl_display_dispatch_pending(display_) < 0) {
        CheckError();
        return;
    }
    Flush();
}

void WaylandConnection::Flush() {
    if (lost_) return;
    // A full socket (EAGAIN) sends the rest at the next turn of the loop.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) CheckError();
}

// Blocks until the compositor has handled the requests sent so far. Handlers run meanwhile, so
// callers must expect the callbacks to fire inside this call.
void WaylandConnection::Roundtrip() {
    if (lost_) return;
    if (wl_display_roundtrip(display_) < 0) CheckError();
}

void WaylandConnection::CheckError() {
    if (lost_) return;
    const int error = wl_display_get_error(display_);
    // A failed call without a recorded display error does not end the connection.
    if (error == 0) return;
    // Set before OnLost, so a callback that calls back in returns at once and the loss is reported
    // once.
    lost_ = true;
    // A broken socket stays readable and would wake the loop without end.
    notifier_->setEnabled(false);
    if (OnLost) OnLost(std::string("the Wayland connection failed: ") + std::strerror(error));
}

}  // namespace qs
