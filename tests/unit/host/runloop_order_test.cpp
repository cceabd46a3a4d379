// The run loop on a fake clock: item orders, intro item, single item, desktop start, timer rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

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

// Unlike the exit tests, this fixture does not call FormShow: the orders and timer rules need only
// Start and the clock.
class RunLoopOrder : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearTransitionFlags();
        clock.Add(&timer);
    }

    // Drops the result of RunLoop::Start, so a test that expects a refused start has to build the
    // loop itself.
    RunLoop& Start(RunShow show, RunSettings settings, RunMode mode = {}, uint32_t seed = 7) {
        fields.ShowDirect = true;  // the window's mode set-up marks the first picture as direct
        loop = std::make_unique<RunLoop>(world, timer, fields, std::move(show), settings, mode, SeededRandom(seed));
        loop->Start();
        return *loop;
    }

    // Runs the show for `ticks` display times of `seconds` each.
    void RunTicks(int ticks, int seconds) { clock.Advance(static_cast<int64_t>(ticks) * seconds * 1000); }

    FakeClock clock;
    FakeTimer timer{clock};
    ItemFields fields;
    RecordingWorld world{fields};
    std::unique_ptr<RunLoop> loop;
};

RunSettings Order(int order, int seconds = 3) {
    RunSettings s;
    s.DisplayOrder = order;
    s.Seconds = seconds;
    return s;
}

TEST_F(RunLoopOrder, SequentialCyclesThroughAllItemsOverSeveralPasses) {
    Start(ShowOf(4), Order(0));
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 3000);
    // Start already loads the first item, so 11 ticks give 12 items, three passes of four. The
    // same plus one applies to the tick counts below.
    RunTicks(11, 3);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_FALSE(world.selectionCleared);
}

TEST_F(RunLoopOrder, SequentialGoBackStepsBackwardsOnceAndWraps) {
    struct Case {
        int32_t onScreenNext;  // ItemCounter before the back step
        int32_t expected;
    };
    // With 5 items: the counter steps back by one; below 0 it wraps to the last item.
    for (Case c : {Case{3, 2}, Case{1, 0}, Case{0, 4}}) {
        SCOPED_TRACE(c.onScreenNext);
        Start(ShowOf(5), Order(0));
        while (loop->ItemCounter() != c.onScreenNext) loop->ChooseNextCounter();
        loop->SetGoBack(true);
        loop->ChooseNextCounter();
        EXPECT_EQ(loop->ItemCounter(), c.expected);
        loop->ChooseNextCounter();  // GoBack lasts one advance
        // For the case from 0, the step back lands on 4 and the plain advance wraps forward again:
        // (4 + 1) % 5 = 0.
        EXPECT_EQ(loop->ItemCounter(), (c.expected + 1) % 5);
    }
}

TEST_F(RunLoopOrder, RandomShowsEachItemOncePerPassAndNeverRepeatsAcrossPasses) {
    for (uint32_t seed : {1u, 2u, 3u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        // The world is kept between seeds, so earlier loads would be mixed into this run's passes.
        world.loads.clear();
        Start(ShowOf(3), Order(1), {}, seed);
        RunTicks(29, 3);
        const auto shown = world.ItemsShown();
        ASSERT_EQ(shown.size(), 30u);
        for (size_t pass = 0; pass < 10; ++pass) {
            std::set<int32_t> items(shown.begin() + pass * 3, shown.begin() + pass * 3 + 3);
            EXPECT_EQ(items, (std::set<int32_t>{0, 1, 2})) << "pass " << pass;
        }
        // The sets above cannot see a repeat where two passes meet, such as 2, 1, 0 followed by 0,
        // 2, 1, so neighbours are compared over the whole run.
        for (size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << "at " << i;
    }
}

TEST_F(RunLoopOrder, RandomOrdersDifferBetweenPasses) {
    Start(ShowOf(6), Order(1), {}, 99);
    // 60 items, ten passes of six. Passes may coincide by chance, so the test asks only for more
    // than one distinct order.
    RunTicks(59, 3);
    const auto shown = world.ItemsShown();
    std::set<std::vector<int32_t>> passes;
    for (size_t p = 0; p < 10; ++p) passes.insert({shown.begin() + p * 6, shown.begin() + p * 6 + 6});
    EXPECT_GT(passes.size(), 1u);
}

TEST_F(RunLoopOrder, ShuffleRepeatsOneCyclicOrder) {
    for (uint32_t seed : {5u, 6u, 77u}) {
        SCOPED_TRACE(seed);
        world.loads.clear();
        Start(ShowOf(5), Order(2), {}, seed);
        RunTicks(19, 3);
        const auto shown = world.ItemsShown();
        ASSERT_EQ(shown.size(), 20u);
        std::set<int32_t> first(shown.begin(), shown.begin() + 5);
        EXPECT_EQ(first.size(), 5u);
        // Unlike order 1, this order is drawn once: each item must equal the one five places
        // earlier, through all four rounds.
        for (size_t i = 5; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 5]) << "at " << i;
    }
}

TEST_F(RunLoopOrder, NewOrderNeverStartsWithTheItemOnScreen) {
    // Whatever the draws, a rebuilt order's first item differs from the one before the rebuild.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        // Two items leave the least room: a new order is either right or starts with the item just
        // shown. Six items make three passes, so each seed crosses two boundaries.
        Start(ShowOf(2), Order(1), {}, seed);
        RunTicks(5, 3);
        const auto shown = world.ItemsShown();
        for (size_t i = 1; i < shown.size(); ++i) ASSERT_NE(shown[i], shown[i - 1]) << "seed " << seed;
        world.loads.clear();
    }
}

TEST_F(RunLoopOrder, IntroItemComesFirstAndNeverAgain) {
    for (int order : {0, 1, 2}) {
        SCOPED_TRACE(order);
        world.loads.clear();
        Start(ShowOf(4, /*intro=*/true), Order(order), {}, 11);
        RunTicks(14, 3);
        const auto shown = world.ItemsShown();
        ASSERT_EQ(shown.size(), 15u);
        EXPECT_EQ(shown[0], 0);
        // Later passes run over items 1 to 3 only, whichever way the order is made.
        EXPECT_EQ(std::count(shown.begin() + 1, shown.end(), 0), 0);
        EXPECT_FALSE(world.selectionCleared);
    }
}

TEST_F(RunLoopOrder, TwoItemsWithIntroShowTheSecondForeverWithoutTransitionsAfterTheFirstChange) {
    Start(ShowOf(2, true), Order(0));
    EXPECT_FALSE(world.selectionCleared);  // the change from the intro still has its transition
    RunTicks(1, 3);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1}));
    // Once the intro is gone, item 1 is the only one left and would change into itself, so the
    // effect selection is cleared.
    EXPECT_TRUE(world.selectionCleared);
    RunTicks(3, 3);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1, 1, 1, 1}));
}

TEST_F(RunLoopOrder, SingleItemIsShownAtOnceAndTheTimerStaysOff) {
    Start(ShowOf(1), Order(0));
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0}));
    EXPECT_TRUE(world.loads[0].index == 0 && !world.loads[0].desktop);
    // With nothing to change to, the loop switches the timer off; the 100 display times below
    // therefore bring no further load.
    EXPECT_FALSE(timer.Enabled());
    EXPECT_TRUE(world.selectionCleared);
    RunTicks(100, 3);
    EXPECT_EQ(world.ItemsShown().size(), 1u);
}

TEST_F(RunLoopOrder, SingleFlashItemKeepsTheTimerRunning) {
    RunShow show = ShowOf(1);
    // The Flash mark makes the exception: each tick loads item 0 again, so Start and two ticks
    // give three loads.
    show.Items[0].IsFlash = true;
    Start(show, Order(0));
    EXPECT_TRUE(timer.Enabled());
    RunTicks(2, 3);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(RunLoopOrder, NoItemsLeavesTheTimerOff) {
    Start(ShowOf(0), Order(0));
    EXPECT_FALSE(timer.Enabled());
    // The loop still asks for one load, with index -1, which the fake world records without
    // changing any field.
    ASSERT_EQ(world.loads.size(), 1u);
    EXPECT_EQ(world.loads[0].index, -1);
    EXPECT_EQ(loop->ItemCounter(), -1);
}

TEST_F(RunLoopOrder, DesktopStartShowsTheSnapshotThenTheFirstItemAfterOneMillisecond) {
    RunSettings s = Order(0);
    s.DesktopStart = true;
    Start(ShowOf(3), s);
    ASSERT_EQ(world.loads.size(), 1u);
    EXPECT_TRUE(world.loads[0].desktop);
    EXPECT_EQ(world.loads[0].index, 0);
    EXPECT_EQ(timer.Interval(), 1);
    // The setting is used up by the snapshot, so the next tick loads a real item.
    EXPECT_FALSE(loop->Settings().DesktopStart);
    clock.Advance(1);
    ASSERT_EQ(world.loads.size(), 2u);
    EXPECT_FALSE(world.loads[1].desktop);
    // The snapshot does not advance the counter, so the show begins with item 0 and not with item
    // 1.
    EXPECT_EQ(world.loads[1].index, 0);
    EXPECT_EQ(timer.Interval(), 3000);
    RunTicks(2, 3);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(RunLoopOrder, UnknownOrderKeepsTheCounterAndNeverHangsOnTheIntro) {
    // Order 7 is none of the three orders used above. Advancing leaves the counter at 0, and the
    // loop has to accept the intro again, since looking for another item would not end.
    Start(ShowOf(3, true), Order(7));
    RunTicks(3, 3);
    EXPECT_EQ(world.ItemsShown(), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST_F(RunLoopOrder, ItemSecondsReplaceTheSettingForThatItem) {
    RunShow show = ShowOf(3);
    show.Items[1].ItemSeconds = 10;
    show.Items[2].ItemSeconds = -4;  // not above 0: the setting holds
    Start(show, Order(0, 2));
    EXPECT_EQ(timer.Interval(), 2000);
    // Item 0 has no time of its own and gets 2 s. Item 1 then stays from 2000 to 12000, and item 2
    // falls back to 2 s because its own value is negative.
    clock.Advance(2000);
    EXPECT_EQ(world.ItemsShown().back(), 1);
    EXPECT_EQ(timer.Interval(), 10000);
    clock.Advance(9999);
    EXPECT_EQ(world.ItemsShown().size(), 2u);
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown().back(), 2);
    EXPECT_EQ(timer.Interval(), 2000);
}

TEST_F(RunLoopOrder, HugeDisplayTimesAreClampedInsteadOfOverflowing) {
    Start(ShowOf(2), Order(0, 5'000'000));
    // 5,000,000 s are 5,000,000,000 ms, more than the 2,147,483,647 an int32_t can hold.
    EXPECT_EQ(timer.Interval(), INT32_MAX);
}

TEST_F(RunLoopOrder, DisplayTimeCountsFromTheEndOfTheTransition) {
    std::function<void()> pendingEnd;
    // Keeps the end callback instead of calling it, so the test decides how long the transition
    // lasts. The first item is marked direct and does not come through here.
    world.startTransition = [&](int32_t, std::function<void()> onEnd) {
        TransitionBusy = true;
        pendingEnd = std::move(onEnd);
    };
    Start(ShowOf(3), Order(0, 2));
    clock.Advance(2000);  // tick: item 1 starts its transition
    EXPECT_EQ(world.ItemsShown().back(), 1);
    // The loop leaves its timer off while TransitionBusy is set and relies on the end callback to
    // start it again.
    EXPECT_FALSE(timer.Enabled());
    clock.Advance(5000);  // the transition runs long: no tick meanwhile
    EXPECT_EQ(world.ItemsShown().size(), 2u);
    TransitionBusy = false;
    // Runs at 7000 on the clock, so the 2 s of item 1 end at 9000 and not at 4000.
    pendingEnd();
    EXPECT_TRUE(timer.Enabled());
    clock.Advance(1999);
    EXPECT_EQ(world.ItemsShown().size(), 2u);
    clock.Advance(1);
    EXPECT_EQ(world.ItemsShown().back(), 2);
}

TEST_F(RunLoopOrder, VideoItemStopsTheTimer) {
    Start(ShowOf(3), Order(0));
    // Set after Start, so the loop notices it on the first tick, which then leaves the timer off.
    fields.VideoPlaying = true;
    RunTicks(1, 3);
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(RunLoopOrder, PausedPresentationDoesNotAdvance) {
    RunMode mode;
    mode.PresentationMode = true;
    // A presentation that begins paused still shows its first item, but without arming the timer.
    mode.PresentationPlaying = false;
    Start(ShowOf(3), Order(0), mode);
    EXPECT_FALSE(timer.Enabled());
    RunTicks(5, 3);
    EXPECT_EQ(world.ItemsShown().size(), 1u);
}

TEST_F(RunLoopOrder, PresentationNotAllowedByThePackageEndsAtOnce) {
    RunShow show = ShowOf(3);
    show.AllowPresentation = false;
    RunMode mode;
    mode.PresentationMode = true;
    fields.ShowDirect = true;
    // Built by hand because the return value of RunLoop::Start is needed. The refusal must come
    // before anything else: termination is requested once, nothing is loaded and no input handler
    // is installed.
    loop = std::make_unique<RunLoop>(world, timer, fields, show, Order(0), mode, SeededRandom(1));
    EXPECT_FALSE(loop->Start());
    EXPECT_EQ(world.terminations, 1);
    EXPECT_TRUE(world.loads.empty());
    EXPECT_FALSE(loop->HandlerInstalled());
}

}  // namespace
}  // namespace qs
