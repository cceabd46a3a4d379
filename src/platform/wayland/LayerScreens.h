#pragma once
#include <QObject>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "core/Bitmap32.h"
#include "platform/QtMainWindow.h"
#include "platform/QtSlideShow.h"
#include "platform/wayland/ShmBuffer.h"
#include "trans/Surface.h"

struct wl_surface;

namespace qs {

class WaylandConnection;
struct WaylandOutput;
class OutputView;

// A screen of the show in memory: the transition engine and the item pipeline draw into its
// pixels, and every output view showing it gets the rectangles that changed. The pixels start in
// shared memory made on another thread while the first item is composed; one view sends them to
// the compositor as they are, so the first picture needs no second screen-sized buffer and no
// copy. Drawing while the compositor holds that memory moves the screen into memory of its own.
class PixelScreen : public Surface {
public:
    PixelScreen(WaylandConnection& connection, int width, int height);
    ~PixelScreen() override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    Rect Bounds() const { return {0, 0, width_, height_}; }
    void CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) override;
    Bitmap32 ReadPixels(const Rect& area) const override;

    // A new size, cleared to black (the views are redrawn whole).
    void Resize(int width, int height);
    // The pixels; only once something was drawn (before that the screen is black).
    const Bitmap32& Pixels() const { return pixels_; }
    // Something was copied in since the screen was made (more than the black it starts with).
    bool Drawn() const { return drawn_; }
    void AddView(OutputView* view);
    void RemoveView(OutputView* view);
    // The shared memory the screen draws into, for the view that sends it as it is (the first
    // view added); null for any other view, or once the screen has memory of its own.
    std::shared_ptr<ShmMemory> SharedMemoryFor(const OutputView* view) const;
    bool LendsTo(const OutputView* view) const { return view == lender_; }
    // The compositor got the shared memory: memory of the screen's own is made meanwhile, at
    // idle priority, for the moment the screen draws again while the compositor still reads.
    void Lent();

private:
    // The changed rectangles go out once the loop has run the copies queued with this one.
    void SchedulePresent();
    // Before pixels change: the shared memory is there, and not read by the compositor.
    void PrepareToDraw();

    WaylandConnection& connection_;
    int width_ = 0, height_ = 0;
    std::future<ShmMemory> making_;      // the shared memory, made on another thread
    std::shared_ptr<ShmMemory> shared_;  // the memory pixels_ lies in while it is shared
    std::future<Bitmap32> own_;          // memory of its own, made once shared_ is lent
    Bitmap32 pixels_;                    // empty until the first drawing
    std::vector<OutputView*> views_;
    const OutputView* lender_ = nullptr;  // the view sending shared_ as it is
    bool presentQueued_ = false;
    bool drawn_ = false;
    QObject context_;  // queued presents die with the screen
};

// The running show on a compositor with wlr-layer-shell: one overlay layer surface per output,
// anchored to every edge over panels and windows, with the keyboard. The first output shows the
// main screen, the second the second monitor's when the show uses two; every other output shows
// the main screen scaled to it. When the first or second output goes, those that stay take their
// places in order (one that comes later fills a place left empty). Input reaches the window's
// logic; the half second after mapping is ignored (the release of the key that started the show).
class LayerScreens : public ShowScreens, public StandInScreens {
public:
    LayerScreens(WaylandConnection& connection, QtMainWindow& window);
    ~LayerScreens() override;

    // ShowScreens and StandInScreens
    Surface* Main() override { return main_.get(); }
    std::pair<int, int> ClientSize() override { return {main_->Width(), main_->Height()}; }
    int ScreenWidth() override { return main_->Width(); }
    void Show() override;
    ScreenPoint CursorPos() override;
    std::optional<ScreenPoint> MainScreenPoint(ScreenPoint at) override;
    Surface* CreateSecondMonitor() override;
    void Hide() override;
    void SetCursorVisible(bool visible) override;

    // A view's output asked for another size (the first output's resizes the main screen).
    void ViewConfigured(OutputView& view, int pixelWidth, int pixelHeight);
    // The compositor closed a view's surface.
    void ViewClosed(OutputView& view);

private:
    void AddOutput(WaylandOutput& output);
    void RemoveOutput(WaylandOutput& output);
    // The screen an output shows: the first two outputs the main and the second monitor's.
    PixelScreen& SourceFor(const WaylandOutput& output) const;
    void OnInput(const InputMessage& message);
    bool SurfaceOrigin(wl_surface* surface, int& x, int& y) const;

    WaylandConnection& connection_;
    QtMainWindow& window_;
    std::unique_ptr<PixelScreen> main_;
    std::unique_ptr<PixelScreen> second_;
    WaylandOutput* mainOutput_ = nullptr;
    WaylandOutput* secondOutput_ = nullptr;
    std::map<WaylandOutput*, std::unique_ptr<OutputView>> views_;
    bool mapped_ = false;
    bool hidden_ = false;
    bool anchored_ = false;
    std::chrono::steady_clock::time_point mappedAt_;
    QObject context_;  // queued work dies with the screens
};

}  // namespace qs
