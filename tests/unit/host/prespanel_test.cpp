// The presentation control panel's logic on the run loop: showing and hiding, the click outside,
// and the five actions, on a fake clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/PresPanel.h"
#include "host/RunLoop.h"
#include "runloop_fakes.h"
#include "trans/Transition.h"

namespace qs {
namespace {

using testing::FakeClock;
using testing::FakeTimer;
using testing::RecordingWorld;
using testing::SeededRandom;
using testing::ShowOf;
using K = InputMessage::Kind;
using Key = InputMessage::Key;

// The panel on a 1024 x 768 screen.
constexpr Rect kPanel{415, 707, 608, 748};

// Stands in for the panel window: it stores what PresControl sets, so a test can compare the view
// with the control's own state.
class FakePanel : public PresPanelView {
public:
    void SetPanelVisible(bool v) override { visible = v; }
    bool PanelVisible() const override { return visible; }
    // Half-open like a Rect of pixels: x 415 is on the panel, x 608 is not. The answer does not
    // depend on visible, so a hidden panel still contains its points.
    bool PanelContains(ScreenPoint p) const override {
        return p.X >= kPanel.Left && p.X < kPanel.Right && p.Y >= kPanel.Top && p.Y < kPanel.Bottom;
    }
    void SetActionEnabled(PresAction a, bool e) override { enabled[static_cast<int>(a)] = e; }

    bool visible = false;
    std::array<bool, kPresActionCount> enabled{};
};

// The world hands the panel hooks to the control, as the slide show does.
class PresWorld : public RecordingWorld {
public:
    using RecordingWorld::RecordingWorld;
    // The loop knows only the world, so its panel requests take this detour: loop to world, world
    // to control, control to panel, timer and loop. The control pointer must be set before the
    // loop handles input, as it is null until then.
    void ShowPresPanel() override { control->ShowPresPanel(); }
    bool PresPanelContains(ScreenPoint pos) const override { return control->PresPanelContains(pos); }
    void ActNextExecute() override { control->ActNextExecute(); }
    PresControl* control = nullptr;
};

// Declaration order matters here: the timers take the clock and the world takes fields, so those
// come first. The loop is last and is therefore destroyed before the control, world and timers it
// was given.
class PresPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The transition flags are globals that outlive a test, and some tests here end with one
        // still raised, so they are cleared both before and after.
        test::ClearTransitionFlags();
        clock.Add(&timer);
        clock.Add(&hideTimer);
    }
    void TearDown() override { test::ClearTransitionFlags(); }

    // A presentation of count items, sequential, 5 s each; only Escape ends it.
    void Start(int count = 4) {
        RunSettings s;
        s.ExitMouseMove = s.ExitMouseButton = s.ExitKeyboard = false;
        s.ExitEsc = true;
        RunMode mode;
        mode.PresentationMode = true;
        fields.ShowDirect = true;
        // Mouse movement is measured from here: a move to 105 keeps within the 5 pixel limit, one
        // to 106 exceeds it.
        world.cursor = {100, 100};
        // The control and the loop need each other. The control is built first without a loop, the
        // world learns of it, and SetLoop closes the circle before Start can cause any callback.
        // The lambda records each requested wait instead of sleeping.
        control = std::make_unique<PresControl>(panel, hideTimer, world, [this](int ms) { waits.push_back(ms); });
        world.control = control.get();
        loop = std::make_unique<RunLoop>(world, timer, fields, ShowOf(count), s, mode, SeededRandom(1));
        control->SetLoop(loop.get());
        loop->Start();
        loop->FormShow();
    }

    // Moves the fake cursor along with the message, so code that asks the world for CursorPos sees
    // the position the message carries.
    void Input(K kind, ScreenPoint pos, Key key = Key::Other) {
        InputMessage m;
        m.kind = kind;
        m.pos = pos;
        m.key = key;
        world.cursor = pos;
        loop->DeactivateScrSaver(m);
    }

    FakeClock clock;
    FakeTimer timer{clock};
    FakeTimer hideTimer{clock};
    ItemFields fields;
    PresWorld world{fields};
    FakePanel panel;
    std::vector<int> waits;
    std::unique_ptr<PresControl> control;
    std::unique_ptr<RunLoop> loop;
};

TEST(PresPanelRectTest, CentredTwentyPixelsAboveTheBottom) {
    // A panel of 193 by 41: (1024 - 193) / 2 = 415 rounded down, and 768 - 20 - 41 = 707.
    EXPECT_EQ(PresPanelRect(1024, 768), kPanel);
    EXPECT_EQ(PresPanelRect(1023, 600), Rect::FromSize(415, 539, 193, 41));  // (1023 - 193) / 2 = 415
    EXPECT_EQ(PresPanelRect(100, 100).Left, -46);                            // toward zero: -93 / 2
}

TEST_F(PresPanelTest, ActionsStartWithPlayDisabled) {
    Start();
    for (const PresActionInfo& a : kPresActions) {
        // The control's state and the view's copy are checked separately, since the start values
        // have to be pushed to the panel as well as stored.
        EXPECT_EQ(control->Enabled(a.Action), a.EnabledAtStart) << a.Name;
        EXPECT_EQ(panel.enabled[static_cast<int>(a.Action)], a.EnabledAtStart) << a.Name;
    }
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(hideTimer.Enabled());
}

TEST_F(PresPanelTest, AMoveOfMoreThanFivePixelsShowsThePanelUntilItsTimer) {
    Start();
    Input(K::MouseMove, {105, 105});
    EXPECT_FALSE(panel.visible) << "5 pixels on both axes are no movement";
    Input(K::MouseMove, {106, 100});
    EXPECT_TRUE(panel.visible);
    EXPECT_TRUE(hideTimer.Enabled());
    EXPECT_EQ(hideTimer.Interval(), kPresPanelHideMs);
    EXPECT_EQ(world.cursorShown.back(), true);

    // A further movement re-arms the timer from the start.
    clock.Advance(4000);
    // 14 pixels from the previous move at 106, so it counts as movement. A countdown left over
    // from the first move would have run out within the 8000 ms that follow, yet the panel is
    // still there.
    Input(K::MouseMove, {120, 100});
    clock.Advance(4000);
    EXPECT_TRUE(panel.visible);
    clock.Advance(1000);
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(hideTimer.Enabled());
    EXPECT_EQ(world.cursorShown.back(), false);
    EXPECT_EQ(world.closes, 0);
}

TEST_F(PresPanelTest, ACursorRestingOnThePanelKeepsIt) {
    Start();
    Input(K::MouseMove, {500, 720});  // onto the panel
    // The hide timer does fire here, finds the cursor on the panel and switches itself off without
    // hiding it.
    clock.Advance(kPresPanelHideMs);
    EXPECT_TRUE(panel.visible);
    EXPECT_FALSE(hideTimer.Enabled());
    // Leaving it by 5 pixels or less from the last anchor re-arms nothing: it stays.
    world.cursor = {500, 702};
    // Only the fake cursor has moved; no message reached the loop, so nothing armed the hide timer
    // again and no amount of time hides the panel.
    clock.Advance(20000);
    EXPECT_TRUE(panel.visible);
}

TEST_F(PresPanelTest, ALeftClickOutsideThePanelShowsTheNextItemAtOnce) {
    Start();
    ASSERT_EQ(world.ItemsShown(), (std::vector<int32_t>{0}));
    Input(K::LeftButtonDown, {500, 720});  // on the panel: nothing
    clock.Advance(10);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0}));
    Input(K::LeftButtonDown, {10, 10});
    // One millisecond suffices, far less than the 5 s the first item would otherwise stay.
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(world.closes, 0) << "a click does not end a presentation";
}

TEST_F(PresPanelTest, OnlyEscapeEndsIt) {
    Start();
    // These kinds can end a show through the keyboard or mouse button condition; Start switched
    // both off, so they have to pass without effect.
    for (K kind : {K::KeyDown, K::KeyUp, K::RightButtonDown, K::MiddleButtonDown, K::ActivateApp})
        Input(kind, {10, 10});
    Input(K::KeyDown, {10, 10}, Key::F2);
    EXPECT_EQ(world.closes, 0);
    EXPECT_EQ(world.wallpapers, 0) << "F2 does nothing without the keyboard exit";
    Input(K::KeyDown, {10, 10}, Key::Escape);
    EXPECT_EQ(world.closes, 1);
}

TEST_F(PresPanelTest, PauseStopsTheShowAndNextShowsExactlyOneItem) {
    Start();
    control->Execute(PresAction::Pause);
    EXPECT_FALSE(control->Enabled(PresAction::Pause));
    EXPECT_TRUE(control->Enabled(PresAction::Play));
    // Pause raises the skip flag even though no transition is running in this test.
    EXPECT_TRUE(TransitionSkip.load());
    EXPECT_FALSE(timer.Enabled());
    clock.Advance(60000);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0}));

    control->Execute(PresAction::Next);
    // Twelve display times of 5 s pass. Had Next restarted the show instead of bringing one item,
    // more than item 1 would have followed.
    clock.Advance(60000);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1}));

    control->Execute(PresAction::Play);
    EXPECT_TRUE(control->Enabled(PresAction::Pause));
    EXPECT_FALSE(control->Enabled(PresAction::Play));
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1, 2})) << "Play brings the next item at once";
    // After the immediate item the show is back to its normal pace, so the next one needs the full
    // 5 s.
    clock.Advance(5000);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(PresPanelTest, DisabledActionsDoNothing) {
    Start();
    control->Execute(PresAction::Play);  // disabled at start
    // Kept to 1 ms because an enabled Play would bring the next item within that time, while the
    // ordinary tick is not due before 5000.
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0}));
}

TEST_F(PresPanelTest, BackFromTheFirstItemShowsTheLast) {
    Start(4);
    // With 4 items, stepping back from 0 wraps to 3, and the next Back gives 2. Back acts for one
    // advance, so Next then counts up from 2 to 3.
    control->Execute(PresAction::Back);
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 3}));
    control->Execute(PresAction::Back);
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 3, 2}));
    // Forward again from there.
    control->Execute(PresAction::Next);
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 3, 2, 3}));
}

TEST_F(PresPanelTest, NextAndBackSkipARunningTransitionFirst) {
    Start();
    // Set by hand to simulate a running transition. Next has to raise TransitionSkip and wait once
    // for kPresSkipWaitMs, which the fixture records in waits.
    TransitionBusy = true;
    control->Execute(PresAction::Next);
    EXPECT_TRUE(TransitionSkip.load());
    EXPECT_EQ(waits, (std::vector<int>{kPresSkipWaitMs}));
    TransitionBusy = false;
    // Lowered by hand so that the second Next starts from a clear flag and can be seen to leave it
    // alone.
    TransitionSkip = false;
    control->Execute(PresAction::Next);
    EXPECT_FALSE(TransitionSkip.load());
    EXPECT_EQ(waits.size(), 1u) << "no wait without a transition";
}

TEST_F(PresPanelTest, PlayDuringATransitionWaitsForItsEnd) {
    Start();
    control->Execute(PresAction::Pause);
    TransitionBusy = true;
    control->Execute(PresAction::Play);
    // Play normally brings the next item within 1 ms, but with TransitionBusy set it leaves the
    // show timer off, so even a full second changes nothing.
    clock.Advance(1000);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0})) << "not at once";
    EXPECT_FALSE(timer.Enabled());
    // The transition's end restarts the timer with the normal display time.
    TransitionBusy = false;
    // Called directly in place of the transition's end. The countdown starts from this moment, so
    // item 1 comes after exactly 5000 ms.
    loop->RestartTimer();
    clock.Advance(4999);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0}));
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1}));
}

TEST_F(PresPanelTest, CloseClosesTheWindowAtOnce) {
    Start();
    // Goes straight to CloseWindow, whereas an ending input message stops the players before it
    // closes.
    control->Execute(PresAction::Close);
    EXPECT_EQ(world.closes, 1);
    EXPECT_EQ(world.playerStops, 0) << "the input finish is not run first";
}

}  // namespace
}  // namespace qs
