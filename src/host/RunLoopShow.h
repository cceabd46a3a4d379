#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "display/DisplayPipeline.h"
#include "display/ItemPreparer.h"
#include "display/PictureDecoder.h"
#include "display/RandomSource.h"
#include "display/FlashPlayer.h"
#include "host/FlashItem.h"
#include "host/GifAnimation.h"
#include "host/VideoItem.h"
#include "host/PresPanel.h"
#include "host/RunLoop.h"
#include "host/SlideShow.h"
#include "package/Package.h"
#include "package/Settings.h"

namespace qs {

class TSSWindow;
class Surface;
class UiDispatcher;
class Timer;
class PictureReader;
class TextRenderer;
class ScreenGrabber;
class MediaPlayer;
class MediaPanel;
class DesktopWallpaper;
class SaverSound;

// The run loop's view of the package: item display times and kinds, intro, links.
RunShow RunShowFrom(const Package& package);

// The run loop's view of the effective settings.
RunSettings RunSettingsFrom(const UserSettings& settings);

// The scale of logo and captions in a window windowWidth wide on a screen screenWidth wide: their
// ratio when the window is narrower (a small preview), else 1.
double DecorationScaleFor(int windowWidth, int screenWidth);

// What the show needs of the window's platform layer. Not owning: all of it outlives the show.
struct ShowPlatform {
    Surface* Screen = nullptr;  // the window's screen, sized to its client area by ClientSize
    UiDispatcher* Dispatcher = nullptr;
    Timer* MainTimer = nullptr;
    Timer* GifTimer = nullptr;  // the GIF frame timer; null: GIF items stay on their first frame
    // MPlay and PanelDisplay, the video player and the panel it draws into; without both, video
    // items fail (background and logo stay on the screen).
    MediaPlayer* VideoPlayer = nullptr;
    MediaPanel* Panel = nullptr;
    // FlashTimer and the maker of the Flash player controls inside Panel; without both, Flash
    // items fail.
    Timer* FlashTimer = nullptr;
    FlashPlayerFactory MakeFlashPlayer;
    // Gets the Flash player ready in Panel at the start of a run whose show has a Flash item, so
    // its first movie does not wait for it; throws FlashError when there is none. Null: nothing to
    // prepare.
    std::function<void(MediaPanel&)> PrepareFlashPlayer;
    const PictureReader* Reader = nullptr;
    TextRenderer* Text = nullptr;      // null: no captions
    ScreenGrabber* Grabber = nullptr;  // null: no desktop copies
    // The client area's width and height; the screen surface has that size afterwards.
    std::function<std::pair<int, int>()> ClientSize;
    // The width of the screen the window is on; null: the window is as wide as its screen.
    std::function<int()> ScreenWidth;
    // Shows the window at once (later calls do nothing): the run calls it while its first item is
    // composed, so that the X server maps the window meanwhile. Null: the window shows after the start.
    std::function<void()> ShowWindow;
    std::function<void()> CloseWindow;
    std::function<void()> RequestTermination;
    std::function<ScreenPoint()> CursorPos;
    // Opens an address in the user's browser (http, https and mailto only).
    std::function<void(const std::string&)> OpenUrl;
    // The borderless window covering the second monitor (its screen surface; null with fewer than
    // two monitors or when it cannot be made). Without it the show uses one monitor.
    std::function<Surface*()> CreateSecondMonitor;
    // The presentation's control panel and its hide timer (null: no panel).
    PresPanelView* PresPanel = nullptr;
    Timer* PresHideTimer = nullptr;
    // The desktop's wallpaper setting (null: F2 writes the file only).
    DesktopWallpaper* Wallpaper = nullptr;
    // Shows the exit banner picture modally; a click on it opens link (when not empty).
    std::function<void(const DecodedPicture& picture, const std::string& link)> ShowExitBanner;
    // The music and enter-sound players (SndPlay, EnterSndPlay); without both the show is silent.
    MediaPlayer* SndPlay = nullptr;
    MediaPlayer* EnterSndPlay = nullptr;
};

// The slide show of the running saver and the presentation: the display pipeline composes items,
// the transition engine brings them onto the window's screen, the run loop sequences them.
// User-interface thread only.
class RunLoopSlideShow : public SlideShow, private ShowWorld {
public:
    RunLoopSlideShow(TSSWindow& window, ShowPlatform platform);
    ~RunLoopSlideShow() override;

    void ReadShowData(Package& package, UserSettings& settings) override;
    void Start() override;
    void FormShow() override;
    void OnInput(const InputMessage& message) override;
    void ClientResized() override;
    void FormCloseBegin() override;
    void FormCloseEnd() override;

    const ItemFields& Fields() const { return fields_; }
    // A click on one of the presentation panel's buttons.
    void ExecutePresAction(PresAction action);
    // The window was closed by the viewer (an accepted exit or the panel's close), not by the system.
    bool ViewerExit() const { return viewerExit_; }

private:
    // ShowWorld
    void LoadImage(int32_t index, bool desktopStart, std::function<void()> onTransitionEnd) override;
    void PrepareNext(int32_t index) override;
    void StopGif() override;
    void AnimateGif() override;
    void CloseAndStopFlash() override;
    void StopPlayers() override;
    bool VerifyPassword() override;
    void CloseWindow() override;
    void SetCursorShown(bool shown) override;
    ScreenPoint CursorPos() const override;
    void ClearEffectSelection() override;
    void RequestTermination() override;
    void SetCurrentImageAsWallpaper() override;
    void DisplayExitBanner() override;
    void ShowPresPanel() override;
    bool PresPanelContains(ScreenPoint pos) const override;
    void ActNextExecute() override;

    // "Setting this picture as wallpaper" over the screen until the next item replaces it.
    void DrawWallpaperNote();
    void StartMusic() override;

    // Background and logo for a client area of width x height; false when they cannot be made.
    bool Relayout(int width, int height);

    // The QS_TRACE_TICK frame callback of a transition whose tick came at `tick` and whose item was
    // ready at `loaded` (empty when not traced).
    std::function<void(int)> TickTrace(int32_t index, std::chrono::steady_clock::time_point tick,
                                       std::chrono::steady_clock::time_point loaded) const;
    // Puts picture at once on the main screen and, with two monitors, on the second.
    void ShowOnAllScreens(const Bitmap32& picture);
    // The video or Flash branch of a media item; false when it cannot play (the load fails).
    bool PlayMedia(int32_t index, const LoadedItem& item);
    bool PlayFlash(int32_t index, const LoadedItem& item);
    // Has the Flash player made ahead when the show has a Flash item.
    void PrepareFlashPlayer(const Package& package);

    TSSWindow& window_;
    ShowPlatform platform_;
    const Package* package_ = nullptr;
    UserSettings settings_;
    std::unique_ptr<SeededRandom> random_;
    std::mt19937 effectRandom_;
    // The melodies' shuffle draws apart from the items': a melody ending while the next item is
    // prepared then does not spoil the preparation.
    SeededRandom musicRandom_;
    std::unique_ptr<DisplayPipeline> pipeline_;
    std::unique_ptr<ItemPreparer> preparer_;  // after pipeline_: its worker uses the pipeline
    ItemFields fields_;
    Surface* secondScreen_ = nullptr;  // SecondMonitorImage's surface; null with one monitor
    std::unique_ptr<SaverSound> sound_;  // music and enter sounds; null without players
    std::unique_ptr<GifAnimation> gif_;
    std::unique_ptr<VideoItem> video_;
    std::unique_ptr<FlashItem> flash_;
    int runWidth_ = 0, runHeight_ = 0;  // the client area the background was made for
    bool windowShown_ = false;          // ShowWindow called
    bool relayoutPending_ = false;      // resized during a transition: the next item follows
    std::unique_ptr<RunLoop> loop_;
    std::unique_ptr<PresControl> presControl_;
    bool viewerExit_ = false;
    // The exit banner shows at most once per process (one show per process).
    bool exitBannerShown_ = false;
};

}  // namespace qs
