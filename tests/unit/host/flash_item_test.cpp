// The Flash branch, FlashTimer and CloseAndStopFlash against a recording player and panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SwfFiles.h"
#include "TestFiles.h"
#include "display/RandomSource.h"
#include "host/FlashItem.h"
#include "runloop_fakes.h"

namespace qs {
namespace {

using testing::FakeClock;
using testing::FakeTimer;
using testing::RecordingPanel;

// Lives in the fixture, outside the player, so a test can still read it after FlashItem has
// destroyed the player that wrote it.
struct PlayerLog {
    std::vector<std::string> calls;
    bool playing = false;
    bool inputEnabled = true;
    bool visible = false;
    Rect bounds;
    // Counts up in the factory and never down, while alive follows constructor and destructor;
    // together they tell a replaced player from a reused one.
    int created = 0;
    int alive = 0;
};

// Movie and playback calls go into one list, so tests can check their order. Bounds, visibility
// and input keep just the last value set.
class RecordingFlashPlayer final : public FlashPlayer {
public:
    explicit RecordingFlashPlayer(PlayerLog& log) : log_(log) { ++log_.alive; }
    ~RecordingFlashPlayer() override { --log_.alive; }
    void SetMovie(const std::string& path) override {
        movie_ = path;
        log_.calls.push_back("movie " + path);
    }
    const std::string& Movie() const override { return movie_; }
    void SetPlaying(bool playing) override {
        log_.calls.push_back(playing ? "playing true" : "playing false");
        log_.playing = playing;
    }
    void Play() override {
        log_.calls.push_back("play");
        log_.playing = true;
    }
    void Stop() override {
        log_.calls.push_back("stop");
        log_.playing = false;
    }
    // Answers from the shared log, so a test ends the movie by setting log_.playing to false.
    bool IsPlaying() const override { return log_.playing; }
    void SetBounds(const Rect& bounds) override { log_.bounds = bounds; }
    void SetVisible(bool visible) override { log_.visible = visible; }
    void SetInputEnabled(bool enabled) override { log_.inputEnabled = enabled; }

private:
    PlayerLog& log_;
    std::string movie_;
};

// Both timers run on one fake clock. The main timer stands for the switch to the next item and
// merely counts its ticks here; the movie is a real 550 x 400 file on disk, because its header
// size decides the placement.
class FlashItemTest : public ::testing::Test {
protected:
    FlashItemTest() : mainTimer_(clock_), flashTimer_(clock_) {
        clock_.Add(&mainTimer_);
        clock_.Add(&flashTimer_);
        test::SwfMovie movie;
        movie.width = 550;
        movie.height = 400;
        test::WriteFileBytes(file_, test::SwfMovieBytes(movie));
        mainTimer_.SetOnTimer([this] { ++mainTicks_; });
    }

    FlashPlayerFactory Factory() {
        return [this](MediaPanel&) {
            ++log_.created;
            return std::make_unique<RecordingFlashPlayer>(log_);
        };
    }
    // The item works on the fixture's own panel, timers and fields, which is how tests see its
    // effects and change its state between calls.
    std::unique_ptr<FlashItem> Make(FlashPlayerFactory factory) {
        return std::make_unique<FlashItem>(std::move(factory), panel_, flashTimer_, mainTimer_, fields_);
    }
    // Shows item 3 in placement mode 2 on a 1024 x 768 screen. seconds is read and written back;
    // an empty file name stands for file_.
    void Show(FlashItem& flash, int32_t& seconds, bool exitMouseMove = true, const std::string& file = {}) {
        flash.Show(file.empty() ? file_ : file, 3, 2, seconds, exitMouseMove, 1024, 768, random_);
    }

    // Must stay declared before file_, whose initialiser uses it.
    test::TempDir dir_;
    const std::string file_ = dir_.File("SSIMG.swf");
    FakeClock clock_;
    FakeTimer mainTimer_;
    FakeTimer flashTimer_;
    int mainTicks_ = 0;
    PlayerLog log_;
    RecordingPanel panel_;
    ItemFields fields_;
    SeededRandom random_{1};
};

TEST_F(FlashItemTest, PlaysTheMovieInThePanelPlacedByItsHeaderSize) {
    auto flash = Make(Factory());
    int32_t seconds = 0;
    Show(*flash, seconds);
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"movie " + file_, "play"}));
    // Left is (1024 - 550) / 2 = 237 and top (768 - 400) / 2 = 184; the size is 550 + 1 by 400 +
    // 1. The player then fills the panel from the panel's own origin.
    EXPECT_EQ(panel_.bounds, Rect::FromSize(237, 184, 551, 401));  // mode 2: centred, one pixel larger
    EXPECT_EQ(log_.bounds, (Rect{0, 0, 551, 401}));
    EXPECT_TRUE(panel_.shown);
    EXPECT_TRUE(log_.visible);
    EXPECT_FALSE(log_.inputEnabled);  // "ExitMouseMove": the movie takes no input
    EXPECT_TRUE(fields_.FlashShowing);
    EXPECT_EQ(fields_.CurrentPicture, -1);
    EXPECT_EQ(fields_.CurrentItem, 3);
    EXPECT_TRUE(flashTimer_.Enabled());
    EXPECT_EQ(flashTimer_.Interval(), 100);
    EXPECT_EQ(seconds, 0);
}

TEST_F(FlashItemTest, WithoutExitOnMouseMoveTheMovieTakesTheMouse) {
    auto flash = Make(Factory());
    int32_t seconds = 0;
    Show(*flash, seconds, false);
    EXPECT_TRUE(log_.inputEnabled);
}

TEST_F(FlashItemTest, ItemSecondsRules) {
    // Zero and positive seconds stay as they are; negative ones become 86400, a full day. Of these
    // values just -2 also leaves FlashTimer off, so the movie's end is not watched.
    const struct {
        int32_t seconds;
        bool watched;  // FlashTimer runs
        int32_t after;
    } cases[] = {{20, true, 20}, {0, true, 0}, {-1, true, 86400}, {-2, false, 86400}, {-7, true, 86400}};
    for (const auto& c : cases) {
        auto flash = Make(Factory());
        // Shared by both showings below: the first writes 86400 over a -2, so the second no longer
        // sees the special value.
        int32_t seconds = c.seconds;
        Show(*flash, seconds);
        EXPECT_EQ(flashTimer_.Enabled(), c.watched) << c.seconds;
        EXPECT_EQ(seconds, c.after) << c.seconds;
        flash->CloseAndStopFlash();
        // A later showing of an item that was -2 watches the movie's end.
        Show(*flash, seconds);
        EXPECT_TRUE(flashTimer_.Enabled()) << c.seconds;
        flash->CloseAndStopFlash();
    }
}

TEST_F(FlashItemTest, TheMovieStoppingBringsTheNextItemWithinATick) {
    auto flash = Make(Factory());
    int32_t seconds = 0;
    // Far longer than the time the test advances, so a main tick can come only from FlashTimer
    // shortening the interval.
    mainTimer_.SetInterval(30000);
    mainTimer_.SetEnabled(true);
    Show(*flash, seconds);
    clock_.Advance(5000);
    EXPECT_EQ(mainTicks_, 0);
    log_.playing = false;  // a stop action at the movie's end
    // The next 100 ms check, at 5100, finds the movie stopped and arms the main timer with 1 ms,
    // so its tick comes at 5101.
    clock_.Advance(100);
    EXPECT_TRUE(mainTimer_.Enabled());
    EXPECT_EQ(mainTimer_.Interval(), 1);
    clock_.Advance(1);
    EXPECT_EQ(mainTicks_, 1);
    EXPECT_TRUE(flashTimer_.Enabled());  // on until CloseAndStopFlash
}

TEST_F(FlashItemTest, NothingHappensWhenNoFlashItemIsShown) {
    auto flash = Make(Factory());
    int32_t seconds = 0;
    Show(*flash, seconds);
    fields_.FlashShowing = false;  // LoadImage of the next item cleared it
    log_.playing = false;
    // Called directly, without the clock. The main timer was never enabled, so finding it off
    // shows that the handler left it alone.
    flash->FlashTimerTimer();
    EXPECT_FALSE(mainTimer_.Enabled());
}

TEST_F(FlashItemTest, CloseAndStopFlashKeepsThePlayerUntilTheNextItem) {
    auto flash = Make(Factory());
    int32_t seconds = 0;
    Show(*flash, seconds);
    log_.calls.clear();
    flash->CloseAndStopFlash();
    // The player is stopped before its movie is replaced by the name "none". It is not destroyed
    // here, as the alive count below shows.
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"stop", "playing false", "movie none"}));
    EXPECT_FALSE(panel_.shown);
    EXPECT_FALSE(log_.visible);
    EXPECT_FALSE(fields_.FlashShowing);
    EXPECT_FALSE(flashTimer_.Enabled());
    EXPECT_EQ(log_.alive, 1);
    Show(*flash, seconds);
    // The second Show made a new player and let go of the old one, hence two created but one
    // alive.
    EXPECT_EQ(log_.created, 2);  // a new control for every Flash item
    EXPECT_EQ(log_.alive, 1);
    EXPECT_TRUE(std::filesystem::exists(file_));  // kept while the run lasts
    // Release destroys the player and also deletes the movie file it was given, so a caller must
    // not count on the file afterwards.
    flash->Release();
    EXPECT_EQ(log_.alive, 0);
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(FlashItemTest, FailuresLeaveTheFieldsAndTheFile) {
    test::WriteFileBytes(dir_.File("short.swf"), std::vector<uint8_t>(24, 0));
    const struct {
        const char* name;
        bool withFactory;
        bool factoryThrows;
        std::string file;
    } cases[] = {
        {"no player at all", false, false, file_},
        {"the player cannot be created", true, true, file_},
        {"a movie shorter than 25 bytes", true, false, dir_.File("short.swf")},
    };
    for (const auto& c : cases) {
        // Left empty in the first case, which is how a missing player is expressed.
        FlashPlayerFactory factory;
        if (c.withFactory && c.factoryThrows)
            factory = [](MediaPanel&) -> std::unique_ptr<FlashPlayer> { throw FlashError("engine failed"); };
        else if (c.withFactory)
            factory = Factory();
        auto flash = Make(factory);
        // Fresh fields for each case, with 5 and -1 as marks: a successful Show would turn them
        // into -1 and 86400, so a write made before the failure would be noticed.
        fields_ = ItemFields{};
        fields_.CurrentPicture = 5;
        int32_t seconds = -1;
        EXPECT_ANY_THROW(Show(*flash, seconds, true, c.file)) << c.name;
        EXPECT_FALSE(fields_.FlashShowing) << c.name;
        EXPECT_EQ(fields_.CurrentPicture, 5) << c.name;
        EXPECT_EQ(seconds, -1) << c.name;
        EXPECT_FALSE(panel_.shown) << c.name;
        EXPECT_FALSE(flashTimer_.Enabled()) << c.name;
        // Holds whether the player was never made or was destroyed while the exception left Show.
        EXPECT_EQ(log_.alive, 0) << c.name;
        EXPECT_TRUE(std::filesystem::exists(c.file)) << c.name;
    }
}

}  // namespace
}  // namespace qs
