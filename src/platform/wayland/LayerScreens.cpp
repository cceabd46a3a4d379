#include "platform/wayland/LayerScreens.h"

#include <wayland-client.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <future>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "core/Raster.h"
#include "core/StartTrace.h"
#include "host/OutputPoint.h"
#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/WaylandConnection.h"
#include "viewporter-client-protocol.h"
// The protocol names an argument "namespace", a C++ keyword.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace qs {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;
// A buffer being drawn while the compositor reads the others: two are the rule, three at most.
constexpr size_t kMaxBuffers = 3;
// Beyond this many rectangles a frame's damage is sent as their bounding box.
constexpr size_t kMaxRects = 64;
constexpr auto kInputQuiet = std::chrono::milliseconds(500);
// Without an output to measure (none announced yet) the main screen starts at this size.
constexpr int kFallbackWidth = 1024, kFallbackHeight = 768;

// QS_TRACE_FRAMES=1 (benchmarks): a line on standard error each time the compositor reports a
// commit shown, stamped with CLOCK_MONOTONIC, and whether the show had drawn anything by then.
bool TraceFrames() {
    static const bool on = [] {
        const char* v = std::getenv("QS_TRACE_FRAMES");
        return v && *v && *v != '0';
    }();
    return on;
}

void TraceFrameShown(bool drawn) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "quillsaver: trace frame-shown drawn=%d t=%.3f\n", drawn ? 1 : 0, t.tv_sec * 1e3 + t.tv_nsec / 1e6);
}

Rect Bounds(const std::vector<Rect>& rects) {
    Rect box = rects.front();
    for (const Rect& r : rects)
        box = {std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
               std::max(box.Bottom, r.Bottom)};
    return box;
}

bool Contains(const Rect& outer, const Rect& inner) {
    return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
           outer.Bottom >= inner.Bottom;
}

// Adds r to a damage list; what another rectangle covers is copied once (a full-frame effect's
// frames all cover the screen).
void AddRect(std::vector<Rect>& rects, const Rect& r) {
    if (r.IsEmpty()) return;
    for (const Rect& e : rects)
        if (Contains(e, r)) return;
    std::erase_if(rects, [&r](const Rect& e) { return Contains(r, e); });
    rects.push_back(r);
    if (rects.size() > kMaxRects) rects = {Bounds(rects)};
}

}  // namespace

// One output's layer surface showing a screen: its buffers, the damage not yet sent, frame pacing.
class OutputView {
public:
    OutputView(LayerScreens& owner, WaylandConnection& connection, WaylandOutput& output, PixelScreen& source)
        : owner_(owner), connection_(connection), output_(output), source_(&source) {
        surface_ = wl_compositor_create_surface(connection.Compositor());
        layer_ = zwlr_layer_shell_v1_get_layer_surface(connection.LayerShell(), surface_, output.output,
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "quillsaver");
        zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(layer_, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        zwlr_layer_surface_v1_add_listener(layer_, &kLayerListener, this);
        if (connection.Viewporter()) viewport_ = wp_viewporter_get_viewport(connection.Viewporter(), surface_);
        // The first commit carries no buffer: the compositor answers with the size to draw.
        wl_surface_commit(surface_);
        source_->AddView(this);
        PrepareSpare();
    }
    ~OutputView() {
        if (source_) source_->RemoveView(this);
        if (frame_) wl_callback_destroy(frame_);
        if (viewport_) wp_viewport_destroy(viewport_);
        zwlr_layer_surface_v1_destroy(layer_);
        wl_surface_destroy(surface_);
        connection_.Flush();
    }
    OutputView(const OutputView&) = delete;
    OutputView& operator=(const OutputView&) = delete;

    WaylandOutput& Output() const { return output_; }
    wl_surface* WlSurface() const { return surface_; }
    PixelScreen* Source() const { return source_; }

    void Damage(const Rect& r) { AddRect(pending_, r.Intersect(source_->Bounds())); }
    void DamageAll() {
        pending_.clear();
        AddRect(pending_, source_->Bounds());
    }

    // Sends the changed rectangles in a free buffer, at most once per compositor frame.
    void Present() {
        if (!configured_ || closed_ || frame_ || pending_.empty()) return;
        if (buffers_.empty() && viewport_ && (!source_->Drawn() || !SpareReady())) {
            PresentCover();
            return;
        }
        covered_ = false;
        ShmBuffer* buffer = FreeBuffer();
        if (!buffer) return;  // a release brings us back
        const Bitmap32& pixels = source_->Pixels();
        // A buffer over the screen's own memory holds the picture already.
        const bool overScreen = !pixels.IsEmpty() && buffer->Row(0) == pixels.Row(0);
        for (const Rect& r : pending_) AddRect(buffer->Stale, r);
        if (!overScreen)
            for (const Rect& r : buffer->Stale) CopyInto(*buffer, pixels, r);
        buffer->Stale.clear();
        for (auto& other : buffers_)
            if (other.get() != buffer)
                for (const Rect& r : pending_) AddRect(other->Stale, r);
        ApplyGeometry();
        wl_surface_attach(surface_, buffer->Buffer(), 0, 0);
        for (const Rect& r : pending_) wl_surface_damage_buffer(surface_, r.Left, r.Top, r.Width(), r.Height());
        pending_.clear();
        frame_ = wl_surface_frame(surface_);
        wl_callback_add_listener(frame_, &kFrameListener, this);
        wl_surface_commit(surface_);
        buffer->MarkBusy();
        if (overScreen) source_->Lent();
        // The next buffer's memory is made after the copy, which it would slow on a busy machine.
        PrepareSpare();
        committedDrawn_ = source_->Drawn();
        if (committedDrawn_) TraceStart("first picture sent");
    }

    // The view shows another screen (the outputs mapped anew).
    void SetSource(PixelScreen& source) {
        if (source_ == &source) return;
        source_->RemoveView(this);
        source_ = &source;
        source_->AddView(this);
        SourceResized();
        Present();
    }

    // The screen this view shows changed size: its buffers go, the whole picture is sent anew.
    void SourceResized() {
        buffers_.clear();
        covered_ = false;
        DamageAll();
        PrepareSpare();
    }

private:
    static const zwlr_layer_surface_v1_listener kLayerListener;
    static const wl_callback_listener kFrameListener;

    void Configure(uint32_t serial, uint32_t width, uint32_t height) {
        zwlr_layer_surface_v1_ack_configure(layer_, serial);
        TraceStart("surface configured");
        width_ = static_cast<int>(width ? width : static_cast<uint32_t>(output_.PixelWidth() / output_.scale));
        height_ = static_cast<int>(height ? height : static_cast<uint32_t>(output_.PixelHeight() / output_.scale));
        configured_ = true;
        covered_ = false;  // a cover goes out again at the size just given
        owner_.ViewConfigured(*this, width_ * output_.scale, height_ * output_.scale);
        if (!source_) return;
        DamageAll();
        Present();
        connection_.Flush();
    }
    void FrameDone() {
        wl_callback_destroy(frame_);
        frame_ = nullptr;
        if (TraceFrames()) TraceFrameShown(committedDrawn_);
        if (committedDrawn_) TraceStart("first picture shown");
        Present();
    }

    // Until the show draws and the first full-size buffer is made, the output is covered by one
    // black pixel scaled to it. The first buffer stays free for the first picture, which would
    // otherwise wait for a second one (a 4K buffer's first writes take tens of milliseconds), and
    // nothing here waits for a buffer being made. The damage stays pending for the first frame.
    void PresentCover() {
        if (covered_) return;
        if (!cover_) {
            try {
                cover_ = std::make_unique<ShmBuffer>(connection_.Shm(), std::make_shared<ShmMemory>(1, 1));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quillsaver: %s\n", e.what());
                return;
            }
        }
        wl_surface_set_buffer_scale(surface_, 1);
        wp_viewport_set_destination(viewport_, width_, height_);
        wl_surface_attach(surface_, cover_->Buffer(), 0, 0);
        wl_surface_damage_buffer(surface_, 0, 0, 1, 1);
        wl_surface_commit(surface_);
        committedDrawn_ = false;
        covered_ = true;
        TraceStart("screen covered");
    }

    // The buffer being made is done (or none is being made: one is made when asked for).
    bool SpareReady() const { return !spare_.valid() || spareMade_->load(); }

    // The buffer scale when the picture is exactly the output's pixels, else a viewport scaling it.
    void ApplyGeometry() {
        const int scale = std::max(1, output_.scale);
        const bool exact = source_->Width() == width_ * scale && source_->Height() == height_ * scale;
        if (exact || !viewport_) {
            wl_surface_set_buffer_scale(surface_, exact ? scale : 1);
            if (viewport_) wp_viewport_set_destination(viewport_, -1, -1);
        } else {
            wl_surface_set_buffer_scale(surface_, 1);
            wp_viewport_set_destination(viewport_, width_, height_);
        }
    }

    // Shared memory for the next buffer is made on another thread while the show composes. A second
    // buffer is made at idle priority: writing a 4K buffer through takes a core for tens of
    // milliseconds, which must not hold up the compositor showing the frame just sent or the
    // preparation of the next item. The first is awaited by the first picture, so it keeps its share.
    // The view the screen lends its memory to makes none for its first buffer.
    void PrepareSpare() {
        if (spare_.valid() || buffers_.size() >= 2 || (buffers_.empty() && source_->LendsTo(this))) return;
        const int w = source_->Width(), h = source_->Height();
        const bool awaited = buffers_.empty();
        QObject* wake = &wake_;
        auto made = std::make_shared<std::atomic<bool>>(false);
        spareMade_ = made;
        spare_ = std::async(std::launch::async, [this, w, h, awaited, wake, made] {
            if (!awaited) {
                const sched_param idle{};
                pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
            }
            ShmMemory memory(w, h);
            // A view that covered its output while this was made sends its screen now. (The wake
            // may come before the future is ready, hence the flag.)
            made->store(true);
            QMetaObject::invokeMethod(wake, [this] {
                Present();
                connection_.Flush();
            }, Qt::QueuedConnection);
            return memory;
        });
    }

    ShmMemory NewMemory(int width, int height) {
        if (spare_.valid()) {
            ShmMemory memory = spare_.get();
            if (memory.Width() == width && memory.Height() == height) return memory;
        }
        return ShmMemory(width, height);
    }

    ShmBuffer* FreeBuffer() {
        const int w = source_->Width(), h = source_->Height();
        for (auto& b : buffers_)
            if (!b->Busy() && b->Width() == w && b->Height() == h) return b.get();
        if (buffers_.size() >= kMaxBuffers) return nullptr;
        try {
            // The screen's own memory goes out as it is, once (a memory gets one pool).
            std::shared_ptr<ShmMemory> memory = source_->SharedMemoryFor(this);
            const bool shared = memory && memory->Fd() >= 0;
            if (!shared) memory = std::make_shared<ShmMemory>(NewMemory(w, h));
            auto buffer = std::make_unique<ShmBuffer>(connection_.Shm(), std::move(memory));
            buffer->OnReleased = [this] { Present(); };
            // A new buffer holds nothing yet.
            if (!shared) buffer->Stale = {source_->Bounds()};
            buffers_.push_back(std::move(buffer));
            return buffers_.back().get();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillsaver: %s\n", e.what());
            return nullptr;
        }
    }

    static void CopyInto(ShmBuffer& buffer, const Bitmap32& pixels, const Rect& area) {
        const Rect r = area.Intersect(pixels.BoundsRect());
        for (int y = r.Top; y < r.Bottom; ++y)
            std::copy_n(pixels.Row(y) + r.Left, r.Width(), buffer.Row(y) + r.Left);
    }

    LayerScreens& owner_;
    WaylandConnection& connection_;
    WaylandOutput& output_;
    PixelScreen* source_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wl_callback* frame_ = nullptr;
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
    std::unique_ptr<ShmBuffer> cover_;  // one black pixel, shown until the show draws
    bool covered_ = false;              // the cover is what the compositor shows
    // Before spare_: a future made by std::async waits for its thread when it goes, and that
    // thread may still post its wake-up here, which must then go with this object.
    QObject wake_;
    std::future<ShmMemory> spare_;
    std::shared_ptr<std::atomic<bool>> spareMade_;  // spare_'s memory is made
    std::vector<Rect> pending_;
    int width_ = 0, height_ = 0;  // surface size in the output's logical pixels
    bool configured_ = false;
    bool closed_ = false;
    bool committedDrawn_ = false;  // the last commit carried something the show drew

    friend class LayerScreens;
};

const zwlr_layer_surface_v1_listener OutputView::kLayerListener = {
    .configure = [](void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width, uint32_t height) {
        static_cast<OutputView*>(data)->Configure(serial, width, height);
    },
    .closed = [](void* data, zwlr_layer_surface_v1*) {
        auto* view = static_cast<OutputView*>(data);
        view->closed_ = true;
        view->owner_.ViewClosed(*view);
    },
};

const wl_callback_listener OutputView::kFrameListener = {
    .done = [](void* data, wl_callback*, uint32_t) { static_cast<OutputView*>(data)->FrameDone(); },
};

PixelScreen::PixelScreen(WaylandConnection& connection, int width, int height) : connection_(connection) {
    Resize(width, height);
}

// The memory being made is waited for (its thread cannot be stopped).
PixelScreen::~PixelScreen() = default;

void PixelScreen::Resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_ = Bitmap32();
    shared_.reset();
    own_ = {};
    drawn_ = false;
    // Made while the first item is composed, the memory costs the first picture nothing (its
    // first touches take tens of ms for a 4K screen on a virtual machine). At idle priority: the
    // compose's own threads come first, and the memory is wanted only once they are done.
    const int w = width_, h = height_;
    making_ = std::async(std::launch::async, [w, h] {
        const sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        return ShmMemory(w, h, kOpaqueBlack);
    });
    for (OutputView* view : views_) view->SourceResized();
    SchedulePresent();
}

void PixelScreen::PrepareToDraw() {
    if (pixels_.IsEmpty()) {
        if (width_ <= 0 || height_ <= 0) return;
        try {
            shared_ = std::make_shared<ShmMemory>(making_.get());
            pixels_ = Bitmap32::Over(shared_->Pixels(), width_, height_);
        } catch (const std::exception& e) {
            // Without shared memory the screen draws into its own, and every view copies it.
            std::fprintf(stderr, "quillsaver: %s\n", e.what());
            shared_.reset();
            pixels_.SetSize(width_, height_);
            FillRect(pixels_, pixels_.BoundsRect(), kOpaqueBlack);
        }
        return;
    }
    if (!shared_ || !shared_->Held()) return;
    // The compositor may be reading the shared memory: the screen goes on in memory of its own,
    // and the view keeps what the shared memory holds as one of its buffers.
    Bitmap32 own = own_.valid() ? own_.get() : Bitmap32();
    if (own.Width() == width_ && own.Height() == height_)
        CopyPixels(own, 0, 0, pixels_, pixels_.BoundsRect());
    else
        own = pixels_;
    pixels_ = std::move(own);
    shared_.reset();
}

void PixelScreen::Lent() {
    if (own_.valid() || !shared_) return;
    const int w = width_, h = height_;
    own_ = std::async(std::launch::async, [w, h] {
        const sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        return Bitmap32(w, h);
    });
}

std::shared_ptr<ShmMemory> PixelScreen::SharedMemoryFor(const OutputView* view) const {
    return view == lender_ ? shared_ : nullptr;
}

void PixelScreen::CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) {
    // Black stretched over a screen that is still all black (a run's start paints so) changes
    // nothing, and the outputs keep their cover until something is drawn.
    if (!drawn_ && source.Width() == 1 && source.Height() == 1 && (source.Pixel(0, 0) | 0xFF000000u) == kOpaqueBlack)
        return;
    PrepareToDraw();
    if (pixels_.IsEmpty()) return;
    qs::CopyRect(pixels_, dst, source, src);
    drawn_ = true;
    const Rect shown = dst.Intersect(pixels_.BoundsRect());
    if (shown.IsEmpty()) return;
    for (OutputView* view : views_) view->Damage(shown);
    SchedulePresent();
}

Bitmap32 PixelScreen::ReadPixels(const Rect& area) const {
    Bitmap32 out(std::max(0, area.Width()), std::max(0, area.Height()));
    const Rect inside = area.Intersect(Bounds());
    if (inside.IsEmpty()) return out;
    const Rect there = inside.Offset(-area.Left, -area.Top);
    if (pixels_.IsEmpty())
        FillRect(out, there, kOpaqueBlack);  // nothing drawn yet
    else
        CopyPixels(out, there.Left, there.Top, pixels_, inside);
    return out;
}

void PixelScreen::AddView(OutputView* view) {
    views_.push_back(view);
    if (!lender_) lender_ = view;
}

void PixelScreen::RemoveView(OutputView* view) {
    std::erase(views_, view);
    if (lender_ == view) lender_ = nullptr;
}

void PixelScreen::SchedulePresent() {
    if (presentQueued_) return;
    presentQueued_ = true;
    QTimer::singleShot(0, &context_, [this] {
        presentQueued_ = false;
        for (OutputView* view : views_) view->Present();
        connection_.Flush();
    });
}

LayerScreens::LayerScreens(WaylandConnection& connection, QtMainWindow& window)
    : connection_(connection), window_(window) {
    const auto outputs = connection.Outputs();
    if (!outputs.empty()) mainOutput_ = outputs.front();
    main_ = std::make_unique<PixelScreen>(connection, mainOutput_ ? mainOutput_->PixelWidth() : kFallbackWidth,
                                          mainOutput_ ? mainOutput_->PixelHeight() : kFallbackHeight);
    connection.OnOutputAdded = [this](WaylandOutput& o) { AddOutput(o); };
    connection.OnOutputRemoved = [this](WaylandOutput& o) { RemoveOutput(o); };
    connection.OnInput = [this](const InputMessage& m) { OnInput(m); };
    connection.SurfaceOrigin = [this](wl_surface* s, int& x, int& y) { return SurfaceOrigin(s, x, y); };
    connection.OnLost = [this](const std::string& why) {
        std::fprintf(stderr, "quillsaver: %s\n", why.c_str());
        window_.Logic().MarkClosingBySignal();
        window_.close();
    };
    window.SetStandIn(this);
}

LayerScreens::~LayerScreens() {
    window_.SetStandIn(nullptr);
    views_.clear();
    connection_.OnOutputAdded = nullptr;
    connection_.OnOutputRemoved = nullptr;
    connection_.OnInput = nullptr;
    connection_.SurfaceOrigin = nullptr;
    connection_.OnLost = nullptr;
}

Surface* LayerScreens::CreateSecondMonitor() {
    const auto outputs = connection_.Outputs();
    if (outputs.size() < 2 || second_) return second_.get();
    secondOutput_ = outputs[1];
    second_ = std::make_unique<PixelScreen>(connection_, secondOutput_->PixelWidth(), secondOutput_->PixelHeight());
    return second_.get();
}

void LayerScreens::Show() {
    if (mapped_ || hidden_) return;
    mapped_ = true;
    mappedAt_ = std::chrono::steady_clock::now();
    window_.ShowOnScreen();  // the window's own bookkeeping; it calls back here and returns
    for (WaylandOutput* output : connection_.Outputs()) AddOutput(*output);
    // The compositor answers new surfaces with their size. Taken now, the outputs are covered in
    // black at once, as a mapped X window is, instead of after the first item is composed, which
    // holds this thread for a quarter of a second at 4K.
    connection_.Roundtrip();
    connection_.Flush();
}

void LayerScreens::Hide() {
    hidden_ = true;
    views_.clear();
    connection_.Flush();
}

PixelScreen& LayerScreens::SourceFor(const WaylandOutput& output) const {
    return &output == secondOutput_ && second_ ? *second_ : *main_;
}

void LayerScreens::AddOutput(WaylandOutput& output) {
    if (!mapped_ || hidden_ || views_.count(&output)) return;
    // An output that comes while the first or second is missing takes its place.
    if (!mainOutput_) mainOutput_ = &output;
    else if (second_ && !secondOutput_ && &output != mainOutput_) secondOutput_ = &output;
    views_[&output] = std::make_unique<OutputView>(*this, connection_, output, SourceFor(output));
}

void LayerScreens::RemoveOutput(WaylandOutput& output) {
    views_.erase(&output);
    if (&output != mainOutput_ && &output != secondOutput_) return;
    // The outputs that stay map anew in the compositor's order: the first shows the main screen,
    // the second the second monitor's, so the main screen is never left without an output.
    const auto outputs = connection_.Outputs();
    mainOutput_ = outputs.empty() ? nullptr : outputs[0];
    secondOutput_ = second_ && outputs.size() > 1 ? outputs[1] : nullptr;
    // The main screen keeps its size, scaled to its new output: made anew mid-show, it would be
    // black until the current item is composed again, and a transition would break off.
    for (auto& [o, view] : views_) view->SetSource(SourceFor(*o));
}

void LayerScreens::ViewConfigured(OutputView& view, int pixelWidth, int pixelHeight) {
    // The first output decides the main screen's size, as the window's client area does on X11.
    if (&view.Output() != mainOutput_ || view.Source() != main_.get()) return;
    if (pixelWidth == main_->Width() && pixelHeight == main_->Height()) return;
    main_->Resize(pixelWidth, pixelHeight);
    window_.Logic().ClientResized();
}

void LayerScreens::ViewClosed(OutputView& view) {
    // Destroyed once the compositor's event has been handled. The output may have gone by then
    // (its removal follows the close) and a new output's view may sit at its address.
    WaylandOutput* output = &view.Output();
    QTimer::singleShot(0, &context_, [this, output] {
        const auto it = views_.find(output);
        if (it != views_.end() && it->second->closed_) views_.erase(it);
    });
}

void LayerScreens::SetCursorVisible(bool visible) { connection_.SetCursorVisible(visible); }

ScreenPoint LayerScreens::CursorPos() { return connection_.PointerPos(); }

std::optional<ScreenPoint> LayerScreens::MainScreenPoint(ScreenPoint at) {
    // Pointer positions are in the compositor's layout; the main screen may be on any output
    // there, and stretched over others.
    for (const auto& [output, view] : views_) {
        if (view->Source() != main_.get()) continue;
        const OutputPlace place{output->x, output->y, view->width_, view->height_};
        if (const auto point = ScreenPointOn(place, main_->Width(), main_->Height(), at)) return point;
    }
    return std::nullopt;
}

bool LayerScreens::SurfaceOrigin(wl_surface* surface, int& x, int& y) const {
    for (const auto& [output, view] : views_)
        if (view->WlSurface() == surface) {
            x = output->x, y = output->y;
            return true;
        }
    return false;
}

void LayerScreens::OnInput(const InputMessage& message) {
    if (!mapped_ || hidden_) return;
    const bool move = message.kind == InputMessage::Kind::MouseMove;
    // The pointer's place is learnt when it enters a surface; the show measures moves from there.
    if (std::chrono::steady_clock::now() - mappedAt_ < kInputQuiet || (move && !anchored_)) {
        if (move) {
            anchored_ = true;
            window_.Logic().FormShow();
        }
        return;
    }
    window_.Logic().OnInput(message);
}

}  // namespace qs
