#pragma once
#include <array>
#include <functional>

#include "core/Rect.h"
#include "host/RunLoop.h"
#include "host/Timer.h"

namespace qs {

// The presentation's five actions, in the order of their pictures and buttons.
enum class PresAction { Play, Pause, Back, Next, Close };
inline constexpr int kPresActionCount = 5;

struct PresActionInfo {
    PresAction Action;
    const char* Name;     // the action's design name
    const char* Caption;  // '&' marks the access key
    const char* Hint;
    int Picture;  // index in the panel's pictures
    bool EnabledAtStart;
};

inline constexpr std::array<PresActionInfo, kPresActionCount> kPresActions{{
    {PresAction::Play, "ActPlay", "&Play", "Play", 0, false},
    {PresAction::Pause, "ActPause", "P&ause", "Pause", 1, true},
    {PresAction::Back, "ActBack", "&Back", "Back", 2, true},
    {PresAction::Next, "ActNext", "&Next", "Next", 3, true},
    {PresAction::Close, "ActClose", "&Close", "Close", 4, true},
}};

inline constexpr int kPresPanelWidth = 193;
inline constexpr int kPresPanelHeight = 41;
inline constexpr int kPresPanelBottomGap = 20;
inline constexpr int kPresPictureSize = 28;
inline constexpr int kPresPanelHideMs = 5000;
// How long Next and Back give a running transition to see the skip request.
inline constexpr int kPresSkipWaitMs = 50;

// The panel's place on a screen of that size, in screen pixels: centred, 20 pixels above the bottom.
Rect PresPanelRect(int screenWidth, int screenHeight);

// The panel widget as the logic sees it. User-interface thread only.
class PresPanelView {
public:
    virtual ~PresPanelView() = default;
    virtual void SetPanelVisible(bool visible) = 0;
    virtual bool PanelVisible() const = 0;
    // Whether a screen point lies on the panel (Left <= x < Right, Top <= y < Bottom).
    virtual bool PanelContains(ScreenPoint pos) const = 0;
    virtual void SetActionEnabled(PresAction action, bool enabled) = 0;
    // A left click at a screen point on the shown panel, for a panel drawn into the show's own
    // frame (a widget on the screen gets its clicks itself): whether the panel took it.
    virtual bool Click(ScreenPoint pos) {
        (void)pos;
        return false;
    }
};

// The presentation control panel: its showing and hiding and the five actions on the run loop.
// The world gives the cursor, the cursor helper and the window's close. User-interface thread only.
class PresControl {
public:
    // wait(ms): lets a running transition see the skip request for up to ms (it may process the
    // transition's calls meanwhile).
    PresControl(PresPanelView& view, Timer& hideTimer, ShowWorld& world, std::function<void(int ms)> wait);

    // The run loop the actions steer; null before the run starts (the actions then do nothing).
    void SetLoop(RunLoop* loop) { loop_ = loop; }

    // A movement of more than 5 pixels: show the panel and (re-)arm its hide timer.
    void ShowPresPanel();
    bool PresPanelContains(ScreenPoint pos) const { return view_.PanelContains(pos); }
    // Hands a left click on the shown panel to it; true when the panel took it (the show's own
    // handling of the click is then left out, as for a click on a panel window).
    bool TakeClick(const InputMessage& message);
    void PresPanelHideTimerTimer();

    void Execute(PresAction action);
    void ActPlayExecute();
    void ActPauseExecute();
    void ActNextExecute();
    void ActBackExecute();
    void ActCloseExecute();

    bool Enabled(PresAction action) const { return enabled_[static_cast<int>(action)]; }

private:
    void SetEnabled(PresAction action, bool enabled);
    // Stops a running transition at its final picture before the next item is loaded.
    void SkipRunningTransition();

    PresPanelView& view_;
    Timer& hideTimer_;
    ShowWorld& world_;
    std::function<void(int)> wait_;
    RunLoop* loop_ = nullptr;
    std::array<bool, kPresActionCount> enabled_{};
};

}  // namespace qs
