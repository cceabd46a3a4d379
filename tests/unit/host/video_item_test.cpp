// The video branch and the end of a clip, against a recording player and a screen in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "display/RandomSource.h"
#include "host/VideoItem.h"
#include "runloop_fakes.h"
#include "core/Raster.h"
#include "trans/BitmapSurface.h"

namespace qs {
namespace {

using testing::FakeClock;
using testing::FakeTimer;

// Writes each command as text into calls, so one comparison checks both which commands came and
// their order. It never raises a notification by itself; tests call handler to play the end of a
// clip.
class RecordingPlayer final : public MediaPlayer {
public:
    void SetFileName(std::string path) override { file = std::move(path); }
    const std::string& FileName() const override { return file; }
    void Open() override {
        // With notification on, the entry is "open " including the trailing space, and the
        // expected lists must match that. The flag goes back to true after Open and Close, so
        // SetNotify(false) silences one command only.
        calls.push_back("open " + std::string(notify ? "" : "quiet"));
        notify = true;
        // The attempt is already recorded when this throws, and open stays false.
        if (openFails) throw MediaError(file + ": cannot open");
        open = true;
    }
    void Play() override { calls.push_back("play"); }
    void Close() override {
        calls.push_back(notify ? "close" : "close quiet");
        notify = true;
        open = false;
    }
    void Rewind() override { calls.push_back("rewind"); }
    void SetNotify(bool on) override { notify = on; }
    void SetOnNotify(NotifyHandler h) override { handler = std::move(h); }
    NotifyValue LastNotifyValue() const override { return NotifyValue::Successful; }
    void SetDisplay(VideoTarget* t) override {
        // The size is noted at the moment of the call. A panel attached before it has bounds gives
        // "display 0x0", even though target reports the real size later.
        calls.push_back(t ? "display " + std::to_string(t->Width()) + "x" + std::to_string(t->Height())
                          : "display none");
        target = t;
    }
    Rect NaturalVideoRect() const override { return {0, 0, 320, 240}; }
    void SetVolume(int v) override { calls.push_back("volume " + std::to_string(v)); }

    std::string file;
    std::vector<std::string> calls;
    bool notify = true;
    bool open = false;
    bool openFails = false;
    VideoTarget* target = nullptr;
    NotifyHandler handler;
};

class VideoItemTest : public ::testing::Test {
protected:
    // The timer starts out running at 5000, so a test can tell whether the clip stopped it, left
    // it alone or set a new interval.
    VideoItemTest() : timer_(clock_) {
        clock_.Add(&timer_);
        // The content does not matter, since the recording player never reads it. The file exists
        // so that tests can see when it is deleted.
        test::WriteFileBytes(file_, {1, 2, 3});
        timer_.SetInterval(5000);
        timer_.SetEnabled(true);
        // A picture under the panel: every pixel its own value.
        for (int y = 0; y < screen_.Height(); ++y)
            for (int x = 0; x < screen_.Width(); ++x) screen_.Pixels().SetPixel(x, y, 0xFF000000u | (y << 12) | x);
        // x stays below 1024 and y starts at bit 12, so the two never overlap: pixel (1, 2) holds
        // 0xFF002001. A shifted or partial restore would therefore show up in the comparison.
        picture_ = screen_.Pixels();
    }

    // Plays item 2 with placement mode 2 on a screen of 1024 by 768.
    void Play(VideoItem& video, bool soundOff = false) { video.Play(file_, 2, 2, soundOff, 1024, 768, random_); }
    bool FileExists() const { return std::filesystem::exists(file_); }

    test::TempDir dir_;
    const std::string file_ = dir_.File("SSIMG.avi");
    FakeClock clock_;
    FakeTimer timer_;
    RecordingPlayer player_;
    BitmapSurface screen_{1024, 768};
    Bitmap32 picture_;  // the screen before the clip
    ItemFields fields_;
    // A fixed seed keeps the runs repeatable.
    SeededRandom random_{1};
};

TEST_F(VideoItemTest, PlaysTheClipInThePanelPlacedByItsMode) {
    // The last argument is the number of items in the show; with 1 the clip loops instead of
    // ending.
    VideoItem video(player_, screen_, timer_, fields_, 3);
    Play(video, true);
    EXPECT_EQ(player_.calls,
              (std::vector<std::string>{"close", "display 0x0", "open ", "volume 0", "play"}));
    // The panel was the display before the clip opened (no output switch on a loaded clip) and
    // takes frames once it is shown.
    ASSERT_EQ(player_.target, &video.Panel());
    EXPECT_EQ(player_.target->Width(), 321);
    EXPECT_EQ(player_.file, file_);
    // The corner comes from the natural size of 320 by 240: (1024 - 320) / 2 = 352 and (768 - 240)
    // / 2 = 264. Adding one pixel each way puts the exclusive right and bottom edges at 673 and
    // 505.
    const Rect panel = Rect::FromSize(352, 264, 321, 241);  // mode 2: centred, one pixel larger
    EXPECT_EQ(video.Panel().Bounds(), panel);
    EXPECT_TRUE(video.Panel().Shown());
    // While a clip plays its end moves the show on, so the item timer must not fire in between.
    EXPECT_FALSE(timer_.Enabled());
    EXPECT_TRUE(fields_.VideoPlaying);
    EXPECT_EQ(fields_.CurrentPicture, -1);
    EXPECT_EQ(fields_.CurrentItem, 2);
}

// A frame lands in the panel's rectangle of the screen and nowhere else; when the clip ends the
// picture it covered is back, pixel for pixel.
TEST_F(VideoItemTest, FramesGoIntoThePanelAndThePictureComesBackAtTheEnd) {
    VideoItem video(player_, screen_, timer_, fields_, 3);
    Play(video);
    ASSERT_NE(player_.target, nullptr);
    Bitmap32 frame(player_.target->Width(), player_.target->Height());
    FillRect(frame, frame.BoundsRect(), 0xFF00FF00u);
    player_.target->PutFrame(frame);
    const Rect panel = video.Panel().Bounds();
    // Two opposite corners and a point inside. The last column is 672 and the last row 504,
    // because Right and Bottom are exclusive.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{352, 264}, {672, 504}, {500, 400}})
        EXPECT_EQ(screen_.Pixels().Pixel(x, y), 0xFF00FF00u) << x << "," << y;
    // One point just beyond each side: left, right, top and bottom.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{351, 264}, {673, 504}, {352, 263}, {672, 505}})
        EXPECT_EQ(screen_.Pixels().Pixel(x, y), picture_.Pixel(x, y)) << x << "," << y;
    EXPECT_EQ(panel.Right, 673);

    player_.handler(NotifyValue::Successful);
    EXPECT_EQ(player_.target, nullptr);
    EXPECT_TRUE(screen_.Pixels() == picture_);
    // A late frame after the end draws nothing.
    PanelFrames stale(screen_);
    // This panel has not been placed or shown, so the frame has nowhere to go.
    stale.PutFrame(frame);
    EXPECT_TRUE(screen_.Pixels() == picture_);
}

TEST_F(VideoItemTest, AClipThatCannotOpenFailsAndChangesNothing) {
    VideoItem video(player_, screen_, timer_, fields_, 3);
    player_.openFails = true;
    // A value other than -1, so that a Play which cleared the field before the failed open would
    // be noticed.
    fields_.CurrentPicture = 5;
    EXPECT_THROW(Play(video), MediaError);
    EXPECT_FALSE(video.Panel().Shown());
    EXPECT_TRUE(screen_.Pixels() == picture_);
    EXPECT_TRUE(timer_.Enabled());
    EXPECT_FALSE(fields_.VideoPlaying);
    EXPECT_EQ(fields_.CurrentPicture, 5);
    // The file is deleted at the end of a clip or by Stop, not by a failed start.
    EXPECT_TRUE(FileExists());
}

TEST_F(VideoItemTest, TheEndMovesTheShowOnAtOnce) {
    VideoItem video(player_, screen_, timer_, fields_, 3);
    Play(video);
    // Drops the commands of the start, leaving only those the end causes.
    player_.calls.clear();
    player_.handler(NotifyValue::Successful);
    EXPECT_EQ(player_.calls, (std::vector<std::string>{"close", "display none"}));
    EXPECT_FALSE(video.Panel().Shown());
    EXPECT_FALSE(FileExists());
    EXPECT_FALSE(fields_.VideoPlaying);
    EXPECT_TRUE(timer_.Enabled());
    // An interval of 1 makes the timer fire almost at once instead of after the 5000 set by the
    // fixture.
    EXPECT_EQ(timer_.Interval(), 1);
}

TEST_F(VideoItemTest, TheOnlyItemLoops) {
    VideoItem video(player_, screen_, timer_, fields_, 1);
    Play(video);
    // Several rounds show that the handler still works after a restart. The clip is rewound
    // without closing, so the panel stays up and the file must remain.
    for (int round = 0; round < 3; ++round) {
        player_.calls.clear();
        player_.handler(NotifyValue::Successful);
        EXPECT_EQ(player_.calls, (std::vector<std::string>{"rewind", "play"}));
    }
    EXPECT_TRUE(video.Panel().Shown());
    EXPECT_TRUE(fields_.VideoPlaying);
    EXPECT_FALSE(timer_.Enabled());
    EXPECT_TRUE(FileExists());
}

TEST_F(VideoItemTest, OnlySuccessfulEndsCountAndAStoppedShowOnlyCloses) {
    VideoItem video(player_, screen_, timer_, fields_, 3);
    Play(video);
    player_.calls.clear();
    for (NotifyValue v : {NotifyValue::Aborted, NotifyValue::Superseded, NotifyValue::Failed}) player_.handler(v);
    EXPECT_TRUE(player_.calls.empty());
    EXPECT_TRUE(fields_.VideoPlaying);
    // Plays a show stopped from elsewhere while the clip was still running. The end then closes
    // the player but neither deletes the file nor restarts the timer that Play turned off.
    fields_.VideoPlaying = false;
    player_.handler(NotifyValue::Successful);
    EXPECT_EQ(player_.calls, (std::vector<std::string>{"close"}));
    EXPECT_TRUE(FileExists());
    EXPECT_FALSE(timer_.Enabled());
}

TEST_F(VideoItemTest, StopClosesQuietlyAndDeletesTheFile) {
    VideoItem video(player_, screen_, timer_, fields_, 3);
    Play(video);
    player_.calls.clear();
    video.Stop();
    // "close quiet" means notification was switched off before Close, so stopping cannot be taken
    // for the end of the clip and move the show on.
    EXPECT_EQ(player_.calls, (std::vector<std::string>{"close quiet", "display none"}));
    EXPECT_FALSE(video.Panel().Shown());
    EXPECT_TRUE(screen_.Pixels() == picture_);
    EXPECT_FALSE(FileExists());
}

}  // namespace
}  // namespace qs
