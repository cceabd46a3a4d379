// The run loop's input handler and finish: exit conditions, special keys, password, failures.
#include <gtest/gtest.h>

#include <memory>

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

// Which kinds of input may end the show. The constants below fill it by position, so the order of
// these fields must stay mouse move, mouse button, keyboard, escape.
struct Conditions {
    bool mouseMove, mouseButton, keyboard, esc;
};

class RunLoopExit : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearTransitionFlags();
        clock.Add(&timer);
    }

    // May be called several times in one test. Each call replaces the loop, but world, fields and
    // timer live on, so counters such as closes and wallpapers keep adding up unless the test
    // resets them.
    RunLoop& Start(Conditions c, RunMode mode = {}, RunShow show = ShowOf(3)) {
        RunSettings s;
        s.ExitMouseMove = c.mouseMove;
        s.ExitMouseButton = c.mouseButton;
        s.ExitKeyboard = c.keyboard;
        s.ExitEsc = c.esc;
        // Makes the first picture appear without a transition; RecordingWorld::LoadImage lowers
        // the flag once that item is loaded.
        fields.ShowDirect = true;
        // Becomes the anchor that mouse moves are compared with, so it has to be set before the
        // loop starts.
        world.cursor = {100, 200};
        loop = std::make_unique<RunLoop>(world, timer, fields, std::move(show), s, mode, SeededRandom(3));
        loop->Start();
        loop->FormShow();
        return *loop;
    }

    // The default position equals the cursor set in Start, so a message built without one carries
    // no movement.
    static InputMessage Msg(K kind, Key key = Key::Other, ScreenPoint pos = {100, 200}) {
        InputMessage m;
        m.kind = kind;
        m.key = key;
        m.pos = pos;
        return m;
    }

    FakeClock clock;
    FakeTimer timer{clock};
    ItemFields fields;
    RecordingWorld world{fields};
    std::unique_ptr<RunLoop> loop;
};

constexpr Conditions kAll{true, true, true, true};
constexpr Conditions kNone{false, false, false, false};
constexpr Conditions kKeyboardOnly{false, false, true, false};
constexpr Conditions kButtonOnly{false, true, false, false};
constexpr Conditions kEscOnly{false, false, false, true};
constexpr Conditions kMoveOnly{true, false, false, false};

// One row of the table: under these conditions, does this single message close the window?
struct ExitCase {
    const char* name;
    Conditions conditions;
    InputMessage message;
    bool closes;
};

InputMessage At(K kind, Key key, int x, int y) {
    InputMessage m;
    m.kind = kind;
    m.key = key;
    m.pos = {x, y};
    return m;
}

TEST_F(RunLoopExit, ExitConditionsTable) {
    // The move rows pin the limit: a distance of 5 on both axes (105 - 100 and 195 - 200) keeps
    // the show, while 6 on either axis alone ends it. The F2 rows show that its press is taken as
    // a command, but a release with no press before it counts as an ordinary key.
    const ExitCase cases[] = {
        {"move 5 px on both axes keeps", kMoveOnly, At(K::MouseMove, Key::Other, 105, 195), false},
        {"move 6 px on x ends", kMoveOnly, At(K::MouseMove, Key::Other, 106, 200), true},
        {"move -6 px on y ends", kMoveOnly, At(K::MouseMove, Key::Other, 100, 194), true},
        {"move 6 px with mouse condition off keeps", kKeyboardOnly, At(K::MouseMove, Key::Other, 106, 200), false},
        {"key release ends with keyboard", kKeyboardOnly, At(K::KeyUp, Key::Other, 0, 0), true},
        {"system key press ends with keyboard", kKeyboardOnly, At(K::SysKeyDown, Key::Other, 0, 0), true},
        {"key press keeps without keyboard", kButtonOnly, At(K::KeyDown, Key::Other, 0, 0), false},
        {"left button ends with button", kButtonOnly, At(K::LeftButtonDown, Key::Other, 0, 0), true},
        {"middle button ends with button", kButtonOnly, At(K::MiddleButtonDown, Key::Other, 0, 0), true},
        {"activation change ends with button", kButtonOnly, At(K::ActivateApp, Key::Other, 0, 0), true},
        {"window activation ends with button", kButtonOnly, At(K::Activate, Key::Other, 0, 0), true},
        {"button keeps with keyboard only", kKeyboardOnly, At(K::RightButtonDown, Key::Other, 0, 0), false},
        {"escape press ends with esc only", kEscOnly, At(K::KeyDown, Key::Escape, 0, 0), true},
        {"escape release keeps with esc only", kEscOnly, At(K::KeyUp, Key::Escape, 0, 0), false},
        {"other key keeps with esc only", kEscOnly, At(K::KeyDown, Key::Other, 0, 0), false},
        {"other messages keep", kAll, At(K::Other, Key::Other, 0, 0), false},
        {"nothing ends with all off", kNone, At(K::KeyDown, Key::Escape, 0, 0), false},
        {"F2 keeps with keyboard", kKeyboardOnly, At(K::KeyDown, Key::F2, 0, 0), false},
        {"F2 release ends with keyboard", kKeyboardOnly, At(K::KeyUp, Key::F2, 0, 0), true},
        {"F1 ends with keyboard", kKeyboardOnly, At(K::KeyDown, Key::F1, 0, 0), true},
        {"F1 keeps with esc only", kEscOnly, At(K::KeyDown, Key::F1, 0, 0), false},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The world outlives each Start, so the count from the previous row must be dropped.
        world.closes = 0;
        Start(c.conditions);
        loop->DeactivateScrSaver(c.message);
        EXPECT_EQ(world.closes, c.closes ? 1 : 0);
    }
}

TEST_F(RunLoopExit, AnchorStaysWhereTheWindowWasShown) {
    Start(kMoveOnly);
    // A move within the limit must not shift the anchor; otherwise a slow drift in small steps
    // could go on without ending the show.
    loop->DeactivateScrSaver(Msg(K::MouseMove, Key::Other, {104, 204}));
    loop->DeactivateScrSaver(Msg(K::MouseMove, Key::Other, {108, 200}));  // 4 px from the last, 8 from the anchor
    EXPECT_EQ(world.closes, 1);
}

TEST_F(RunLoopExit, MouseMoveWithTheConditionOffShowsTheCursorAndKeepsRunning) {
    Start(kKeyboardOnly);
    loop->DeactivateScrSaver(Msg(K::MouseMove, Key::Other, {300, 300}));
    EXPECT_EQ(world.closes, 0);
    // The single entry also shows that starting the loop and showing the window did not touch the
    // cursor through the world.
    EXPECT_EQ(world.cursorShown, (std::vector<bool>{true}));
    EXPECT_TRUE(timer.Enabled());
}

TEST_F(RunLoopExit, F2SetsTheWallpaperAndTheShowGoesOn) {
    Start(kKeyboardOnly);
    loop->DeactivateScrSaver(Msg(K::KeyDown, Key::F2));
    EXPECT_EQ(world.wallpapers, 1);
    EXPECT_EQ(world.closes, 0);
    // Its release ends nothing; the next key does.
    loop->DeactivateScrSaver(Msg(K::KeyUp, Key::F2));
    EXPECT_EQ(world.closes, 0);
    // The press excused just one release, so this second one counts as a key of its own.
    loop->DeactivateScrSaver(Msg(K::KeyUp, Key::F2));
    EXPECT_EQ(world.closes, 1);
    // A fresh loop on the same world: the count of 1 below is still the one from the first half of
    // the test.
    Start(kNone);
    loop->DeactivateScrSaver(Msg(K::KeyDown, Key::F2));
    EXPECT_EQ(world.wallpapers, 1);  // no exit condition met: F2 does nothing
}

TEST_F(RunLoopExit, F1ReplacesTheExitLinkWhenThePackageHasOne) {
    RunShow show = ShowOf(3);
    show.ExitLink = "https://example.org/bye";
    show.F1ExitLink = "https://example.org/help";
    // Start takes the show by value, so the local copy stays intact and can be changed for the
    // second run below.
    Start(kKeyboardOnly, {}, show);
    EXPECT_EQ(loop->ExitLink(), "https://example.org/bye");
    loop->DeactivateScrSaver(Msg(K::KeyDown, Key::F1));
    EXPECT_EQ(world.closes, 1);
    EXPECT_EQ(loop->ExitLink(), "https://example.org/help");

    // With an empty F1 link the key still ends the show, but the normal exit link is kept.
    show.F1ExitLink.clear();
    Start(kKeyboardOnly, {}, show);
    loop->DeactivateScrSaver(Msg(K::KeyDown, Key::F1));
    EXPECT_EQ(loop->ExitLink(), "https://example.org/bye");
}

TEST_F(RunLoopExit, RefusedPasswordKeepsTheShowAndItsTimer) {
    Start(kAll);
    world.passwordAnswer = false;
    // The password is asked before the players are stopped, so a refusal leaves playback
    // untouched. Input must also be accepted again afterwards, or no later key could end the show.
    loop->DeactivateScrSaver(Msg(K::KeyDown));
    EXPECT_EQ(world.passwordChecks, 1);
    EXPECT_EQ(world.closes, 0);
    EXPECT_EQ(world.playerStops, 0);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_FALSE(loop->InputSuspended());
    // One default display time of 5 s: the first item plus one tick make two.
    clock.Advance(5000);
    EXPECT_EQ(world.ItemsShown().size(), 2u);  // the show went on
    world.passwordAnswer = true;
    loop->DeactivateScrSaver(Msg(K::KeyDown));
    EXPECT_EQ(world.closes, 1);
}

TEST_F(RunLoopExit, InputIsIgnoredWhileSuspended) {
    Start(kAll);
    loop->Suspend();
    EXPECT_FALSE(timer.Enabled());
    // Dropped, not kept for later: after Resume it takes a new key to close, and the window closes
    // once.
    loop->DeactivateScrSaver(Msg(K::KeyDown));
    EXPECT_EQ(world.closes, 0);
    loop->Resume();
    EXPECT_TRUE(timer.Enabled());
    loop->DeactivateScrSaver(Msg(K::KeyDown));
    EXPECT_EQ(world.closes, 1);
}

TEST_F(RunLoopExit, InputIsIgnoredOnceTheHandlerIsRemoved) {
    Start(kAll);
    // Hiding the window removes the input handler, so even with each exit condition on, a key no
    // longer reaches the finish.
    loop->FormHide();
    loop->DeactivateScrSaver(Msg(K::KeyDown));
    EXPECT_EQ(world.closes, 0);
}

TEST_F(RunLoopExit, FailingPlayersKeepTheWindowOpenUntilTheNextInput) {
    Start(kAll);
    world.stopPlayersThrows = true;
    // StopPlayers throws before CloseWindow is reached, and the exception must not leave the
    // handler. The failed attempt must not block the next one either, which is why the second key
    // runs the whole finish again.
    loop->DeactivateScrSaver(Msg(K::KeyDown));
    EXPECT_EQ(world.closes, 0);
    world.stopPlayersThrows = false;
    loop->DeactivateScrSaver(Msg(K::KeyDown));
    EXPECT_EQ(world.closes, 1);
}

TEST_F(RunLoopExit, PresentationMoveShowsThePanelAndMovesTheAnchor) {
    RunMode mode;
    mode.PresentationMode = true;
    Start(kEscOnly, mode);
    // 20 pixels from the anchor at 100. Unlike in a normal show, where the anchor stays put, a
    // presentation moves it to the new position, so the next movement is measured from 120.
    loop->DeactivateScrSaver(Msg(K::MouseMove, Key::Other, {120, 200}));
    EXPECT_EQ(loop->MouseAnchor().X, 120);
    EXPECT_EQ(world.closes, 0);
    loop->DeactivateScrSaver(Msg(K::KeyDown, Key::Escape));
    EXPECT_EQ(world.closes, 1);
}

TEST_F(RunLoopExit, CloseStopsTheClockAndMarksTheWorkerToStop) {
    Start(kAll);
    // Closing this way asks for no password and does not call CloseWindow again, as the counts at
    // the end confirm.
    loop->FormClose();
    EXPECT_FALSE(timer.Enabled());
    EXPECT_TRUE(TransitionAbort.load());
    // A tick or a transition end that still arrives finds the window gone.
    loop->TimerTimer();
    loop->RestartTimer();
    // Still the one item from Start: both late calls returned without loading anything.
    EXPECT_EQ(world.ItemsShown().size(), 1u);
    EXPECT_EQ(world.closes, 0);
    EXPECT_EQ(world.passwordChecks, 0);
}

}  // namespace
}  // namespace qs
