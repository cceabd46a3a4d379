#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/Timer.h"

namespace qs {

// The effective settings the show reads (packaged defaults overridden by the user's values), named
// after their stored value names.
struct RunSettings {
    int32_t Seconds = 5;
    int32_t DisplayOrder = 0;  // 0 sequential, 1 random, 2 shuffle, anything else: no advance
    bool DesktopStart = false;
    bool ExitMouseMove = true;
    bool ExitMouseButton = true;
    bool ExitKeyboard = true;
    bool ExitEsc = true;
};

// What the run loop needs to know of one image item.
struct RunItem {
    int32_t ItemSeconds = 0;  // above 0 replaces "Seconds" for this item
    bool IsFlash = false;
};

// The package facts the run loop reads.
struct RunShow {
    std::vector<RunItem> Items;  // one per image table record: ImageCount is Items.size()
    bool IntroItem = false;
    bool AllowPresentation = true;
    std::string ExitLink;
    std::string F1ExitLink;
};

// Launch mode flags of the main window that the loop reads.
struct RunMode {
    bool PreviewMode = false;
    bool PresentationMode = false;
    bool PresentationPlaying = true;
};

// Fields of the main window that item loading writes and the loop reads.
struct ItemFields {
    bool ShowDirect = false;
    int32_t CurrentPicture = 0;
    int32_t CurrentItem = 0;
    bool VideoPlaying = false;
    bool FlashShowing = false;
};

struct ScreenPoint {
    int X = 0;
    int Y = 0;
};

// One input event as the platform delivers it to the application-wide handler. Activation kinds
// are reported when the show's window or application loses activation to another window.
struct InputMessage {
    enum class Kind {
        MouseMove,
        KeyDown,
        KeyUp,
        SysKeyDown,
        SysKeyUp,
        LeftButtonDown,
        RightButtonDown,
        MiddleButtonDown,
        Activate,
        NcActivate,
        ActivateApp,
        Other,
    };
    enum class Key { Other, Escape, F1, F2 };

    Kind kind = Kind::Other;
    ScreenPoint pos;  // cursor position in screen pixels
    Key key = Key::Other;
};

// Everything the run loop asks of the window, the display pipeline and the players. Each call
// happens on the user-interface thread.
class ShowWorld {
public:
    virtual ~ShowWorld() = default;

    // Loads item index (or shows the desktop snapshot) and starts its transition; when a worker
    // plays it, onTransitionEnd must run on the user-interface thread after the worker has ended.
    // Updates the ItemFields it was given.
    virtual void LoadImage(int32_t index, bool desktopStart, std::function<void()> onTransitionEnd) = 0;
    virtual void LoadPreviewImage() {}
    // The item the next tick loads is known (index, -1 for none): compose it ahead if the world
    // can. Called when nothing else needs the processor (no transition runs).
    virtual void PrepareNext(int32_t index) { (void)index; }
    virtual void StopGif() {}
    virtual void AnimateGif() {}
    // Stops the shown Flash movie and repaints the image controls.
    virtual void CloseAndStopFlash() {}
    // Stops and closes the video, music and enter-sound players and deletes their files. May throw:
    // the finish then ends silently and the window stays open.
    virtual void StopPlayers() {}
    // Whether the saver may close (the system's screen-saver password).
    virtual bool VerifyPassword() { return true; }
    // Closes the main window; its close handler cleans up.
    virtual void CloseWindow() = 0;
    virtual void SetCursorShown(bool shown) {}
    virtual ScreenPoint CursorPos() const { return {}; }
    virtual void DisplayExitBanner() {}
    virtual void SetCurrentImageAsWallpaper() {}
    // From now on items change without a transition.
    virtual void ClearEffectSelection() {}
    // Asks the program to end as soon as its message loop runs.
    virtual void RequestTermination() {}
    // Starts the music of the run (first melody, or the first of the shuffled order).
    virtual void StartMusic() {}
    // Presentation panel: show it (and arm its hide timer), whether a point lies on it, its next action.
    virtual void ShowPresPanel() {}
    virtual bool PresPanelContains(ScreenPoint pos) const { return false; }
    virtual void ActNextExecute() {}
};

// The sequencer of the running saver and the presentation: picks the next item, drives the main
// timer, applies the exit conditions and finishes the show. It holds the loop's state (item
// counter, order, anchor) and no view code; the world does the drawing and the players.
class RunLoop {
public:
    // Random(n): a uniform integer 0 .. n - 1.
    using RandomFn = std::function<int(int)>;

    RunLoop(ShowWorld& world, Timer& timer, ItemFields& fields, RunShow show, RunSettings settings, RunMode mode,
            RandomFn random);

    // The run start after the package has been read. Returns false when the show must not run
    // (a presentation the package does not allow); termination has then been requested.
    bool Start();

    void TimerTimer();
    void RestartTimer();
    void ChooseNextCounter();
    // The application-wide input handler.
    void DeactivateScrSaver(const InputMessage& message);
    void FinishScreenSaver(bool exit);
    void Suspend();
    void Resume();

    void FormShow();
    void FormHide();
    // The loop's part of the window's close: stop the worker and the clock. Nothing of the loop
    // runs afterwards (a late tick or transition end finds the window gone).
    void FormClose();

    // The show's display time for item (ms): "Seconds", or the item's own ItemSeconds above 0.
    int DisplayTime(int32_t item) const;
    // An item's ItemSeconds as the run holds it in memory; a Flash item's showing may change it.
    int32_t ItemSeconds(int32_t item) const { return show_.Items.at(item).ItemSeconds; }
    void SetItemSeconds(int32_t item, int32_t seconds) { show_.Items.at(item).ItemSeconds = seconds; }
    // The address opened when the show closes (F1 may have replaced it).
    const std::string& ExitLink() const { return exitLink_; }

    int32_t ItemCounter() const { return itemCounter_; }
    int32_t PreviousCounter() const { return previousCounter_; }
    const std::vector<int32_t>& ItemOrder() const { return itemOrder_; }
    bool InputSuspended() const { return inputSuspended_; }
    bool HandlerInstalled() const { return handlerInstalled_; }
    ScreenPoint MouseAnchor() const { return mouseAnchor_; }
    const RunSettings& Settings() const { return settings_; }

    // Presentation controls.
    void SetGoBack(bool goBack) { goBack_ = goBack; }
    void SetPresentationPlaying(bool playing) { mode_.PresentationPlaying = playing; }
    bool PresentationPlaying() const { return mode_.PresentationPlaying; }
    // The next item comes at once (the main timer with 1 ms).
    void ShowNextNow();
    void StopTimer() { timer_.SetEnabled(false); }
    // The next tick brings the item before the one on screen (by the item order).
    void StepBack();

private:
    int32_t ImageCount() const { return static_cast<int32_t>(show_.Items.size()); }
    bool PresentationPaused() const { return mode_.PresentationMode && !mode_.PresentationPlaying; }
    bool IsOnlyItemFlash() const { return ImageCount() == 1 && show_.Items[0].IsFlash; }
    void AdvanceOnce(int32_t old);
    // Lets the world prepare the item of the next tick (not in the preview or a one-item show).
    void PrepareNext();
    void BuildItemOrder(int32_t old);

    ShowWorld& world_;
    Timer& timer_;
    ItemFields& fields_;
    RunShow show_;
    RunSettings settings_;
    RunMode mode_;
    RandomFn random_;

    int32_t itemCounter_ = -1;
    int32_t previousCounter_ = -1;
    bool goBack_ = false;
    std::vector<int32_t> itemOrder_;
    bool inputSuspended_ = false;
    bool handlerInstalled_ = false;
    bool closed_ = false;
    bool f2Pressed_ = false;  // an F2 press set the wallpaper; its release is not an exit
    ScreenPoint mouseAnchor_;
    std::string exitLink_;
};

}  // namespace qs
