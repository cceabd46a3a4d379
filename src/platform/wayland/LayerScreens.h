#pragma once
#include <QObject>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "core/Bitmap32.h"
#include "platform/QtMainWindow.h"
#include "platform/QtSlideShow.h"
#include "trans/Surface.h"

struct wl_surface;

namespace qs {

class WaylandConnection;
struct WaylandOutput;
class OutputView;

// A screen of the show in memory: the transition engine and the item pipeline draw into its
// pixels, and every output view showing it gets the rectangles that changed.
class PixelScreen : public Surface {
public:
    PixelScreen(WaylandConnection& connection, int width, int height);

    int Width() const override { return pixels_.Width(); }
    int Height() const override { return pixels_.Height(); }
    void CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) override;
    Bitmap32 ReadPixels(const Rect& area) const override;

    // A new size, cleared to black (the views are redrawn whole).
    void Resize(int width, int height);
    const Bitmap32& Pixels() const { return pixels_; }
    // Something was copied in since the screen was made (more than the black it starts with).
    bool Drawn() const { return drawn_; }
    void AddView(OutputView* view);
    void RemoveView(OutputView* view);

private:
    // The changed rectangles go out once the loop has run the copies queued with this one.
    void SchedulePresent();

    WaylandConnection& connection_;
    Bitmap32 pixels_;
    std::vector<OutputView*> views_;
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
