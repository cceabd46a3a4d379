/*
 * Runs the presentation's control panel: a mouse movement shows it and arms the hide timer, and
 * the actions steer the run loop. Play and Pause swap their enabled states, while Next and Back
 * first cut a running transition short. The view only displays, and the run loop does the
 * stepping.
 */
#include "host/PresPanel.h"

#include "trans/Transition.h"

namespace qs {

// On a 1920 x 1080 screen, left is (1920 - 193) / 2 = 863 and top is 1080 - 41 - 20 = 1019.
Rect PresPanelRect(int screenWidth, int screenHeight) {
    // Integer division goes toward zero, as the placement asks.
    return Rect::FromSize((screenWidth - kPresPanelWidth) / 2, screenHeight - kPresPanelHeight - kPresPanelBottomGap,
                          kPresPanelWidth, kPresPanelHeight);
}

PresControl::PresControl(PresPanelView& view, Timer& hideTimer, ShowWorld& world, std::function<void(int)> wait)
    : view_(view), hideTimer_(hideTimer), world_(world), wait_(std::move(wait)) {
    hideTimer_.SetEnabled(false);
    hideTimer_.SetOnTimer([this] { PresPanelHideTimerTimer(); });
    for (const PresActionInfo& a : kPresActions) SetEnabled(a.Action, a.EnabledAtStart);
}

// Changes the stored flag and the view together, so that Execute and the buttons agree.
void PresControl::SetEnabled(PresAction action, bool enabled) {
    enabled_[static_cast<int>(action)] = enabled;
    view_.SetActionEnabled(action, enabled);
}

void PresControl::ShowPresPanel() {
    view_.SetPanelVisible(true);
    // Switching off first makes a new movement count the full time again.
    hideTimer_.SetEnabled(false);
    hideTimer_.SetInterval(kPresPanelHideMs);
    hideTimer_.SetEnabled(true);
}

bool PresControl::TakeClick(const InputMessage& message) {
    if (message.kind != InputMessage::Kind::LeftButtonDown || !view_.PanelVisible() ||
        !view_.PanelContains(message.pos))
        return false;
    return view_.Click(message.pos);
}

// One-shot: the timer is switched off first, and only ShowPresPanel arms it again.
void PresControl::PresPanelHideTimerTimer() {
    hideTimer_.SetEnabled(false);
    // A cursor resting on the panel keeps it until a later movement re-arms the timer.
    if (view_.PanelContains(world_.CursorPos())) return;
    view_.SetPanelVisible(false);
    world_.SetCursorShown(false);
}

void PresControl::Execute(PresAction action) {
    // The enabled check is made only here; the Act methods called directly skip it.
    if (!Enabled(action)) return;
    switch (action) {
    case PresAction::Play: ActPlayExecute(); break;
    case PresAction::Pause: ActPauseExecute(); break;
    case PresAction::Back: ActBackExecute(); break;
    case PresAction::Next: ActNextExecute(); break;
    case PresAction::Close: ActCloseExecute(); break;
    }
}

void PresControl::ActPlayExecute() {
    if (!loop_) return;
    loop_->SetPresentationPlaying(true);
    SetEnabled(PresAction::Play, false);
    SetEnabled(PresAction::Pause, true);
    // A running transition's end restarts the timer with the item's normal display time.
    if (!TransitionBusy.load()) loop_->ShowNextNow();
}

void PresControl::ActPauseExecute() {
    if (!loop_) return;
    // Set before the timer stops: in a presentation RestartTimer reads this flag, so a transition
    // ending later leaves the timer off.
    loop_->SetPresentationPlaying(false);
    SetEnabled(PresAction::Play, true);
    SetEnabled(PresAction::Pause, false);
    loop_->StopTimer();
    TransitionSkip.store(true);
}

void PresControl::SkipRunningTransition() {
    // With no transition running there is nothing to skip, so the caller goes on without the wait.
    if (!TransitionBusy.load()) return;
    TransitionSkip.store(true);
    if (wait_) wait_(kPresSkipWaitMs);
}

void PresControl::ActNextExecute() {
    if (!loop_) return;
    SkipRunningTransition();
    loop_->ShowNextNow();
}

void PresControl::ActBackExecute() {
    if (!loop_) return;
    SkipRunningTransition();
    // Picks the earlier item first; the 1 ms tick armed next then loads it.
    loop_->StepBack();
    loop_->ShowNextNow();
}

void PresControl::ActCloseExecute() { world_.CloseWindow(); }

}  // namespace qs
