#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "PictureFixtures.h"
#include "TestBitmaps.h"
#include "TestFiles.h"
#include "display/DisplayPipeline.h"
#include "display/ItemPreparer.h"
#include "display/JpegDecoder.h"
#include "display/PictureReader.h"
#include "display/RandomSource.h"
#include "package/PackageBuilder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using test::Solid;

constexpr int kW = 160, kH = 90;

ItemEntry Item(const std::string& ext, int32_t sizeMode) {
    ItemEntry e;
    e.Extension = ext;
    e.ItemSizeMode = sizeMode;
    return e;
}

// A JPEG decoder that holds the worker for a while once it has started, and may refuse the file.
class SlowJpeg final : public PictureDecoder {
public:
    DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) override {
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        started.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        if (refuse) throw PictureError(path + ": refused");
        return JpegDecoder().Decode(path, format, hint);
    }
    bool WaitStarted() {
        std::unique_lock lock(mutex_);
        return started.wait_for(lock, std::chrono::seconds(10), [&] { return started_; });
    }
    bool refuse = false;
    std::condition_variable started;

private:
    std::mutex mutex_;
    bool started_ = false;
};

class PreparerTest : public ::testing::Test {
protected:
    PreparerTest() {
        builder_.Header.BackStyle = 1;
        builder_.Header.BackColor1 = 0x404040;
        builder_.Header.BackColor2 = 0x808080;
        builder_.Header.LogoTransparentColor = kNoColor;
    }

    // Each run extracts into a folder of its own: tmp0, tmp1, ...
    std::string Tmp(int run = 0) const { return dir_.File("tmp" + std::to_string(run)); }

    // A pipeline over the show with its own generator seeded `seed`.
    struct Run {
        SeededRandom random;
        std::unique_ptr<DisplayPipeline> pipeline;
        std::unique_ptr<ItemPreparer> preparer;
    };
    std::unique_ptr<Run> Start(uint64_t seed = 7) {
        if (package_.Images.empty()) {
            builder_.WriteShow(dir_.File("show.bin"));
            auto read = ReadPackage(dir_.File("show.bin"));
            if (!read) throw std::runtime_error(read.error().Message());
            package_ = std::move(*read);
        }
        fs::create_directory(Tmp(runs_));
        auto run = std::make_unique<Run>(Run{SeededRandom(seed), nullptr, nullptr});
        DisplayServices services;
        services.Show = &package_;
        services.ExePath = dir_.File("show.bin");
        services.TempFolder = Tmp(runs_++) + "/";
        services.Reader = &reader_;
        services.Random = &run->random;
        run->pipeline = std::make_unique<DisplayPipeline>(services);
        run->pipeline->StartRun(kW, kH);
        run->preparer = std::make_unique<ItemPreparer>(*run->pipeline, run->random);
        return run;
    }

    test::TempDir dir_;
    PackageBuilder builder_;
    Package package_;
    PictureReader reader_{nullptr};
    ItemLoadSettings settings_;
    int runs_ = 0;
};

// An exit while the worker decodes (or has just extracted a clip) joins it and removes what it
// extracted, whether the item would have loaded or failed.
TEST_F(PreparerTest, AnExitDuringPreparationLeavesNoTemporaryFile) {
    struct Case {
        const char* name;
        const char* ext;
        bool refuse;
    };
    const Case cases[] = {{"picture", ".jpg", false}, {"failing picture", ".jpg", true}, {"video", ".avi", false}};
    builder_.AddImage(Item(".jpg", 0), test::EncodeJpeg(Solid(32, 24, 0xFFFF0000u)));
    builder_.AddImage(Item(".jpg", 0), test::EncodeJpeg(Solid(32, 24, 0xFF00FF00u)));
    builder_.AddImage(Item(".avi", 0), std::vector<uint8_t>(4096, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowJpeg slow;
        slow.refuse = c.refuse;
        reader_.SetDecoder(PictureFormat::Jpeg, &slow);
        const std::string folder = Tmp(runs_);
        auto run = Start();
        const int32_t index = std::string(c.ext) == ".avi" ? 2 : 1;
        run->preparer->Prepare(index, 0, false);
        const std::string file = folder + "/SSIMG" + c.ext;
        if (index == 1) {
            ASSERT_TRUE(slow.WaitStarted());
            EXPECT_TRUE(fs::exists(file));  // extracted, being decoded
        } else {
            for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_TRUE(fs::exists(file));
        }
        run->preparer.reset();  // the show closes: the worker is joined
        EXPECT_TRUE(fs::is_empty(folder));
        reader_.SetDecoder(PictureFormat::Jpeg, nullptr);
    }
}

// A JPEG decoder that notes the scheduling priority (nice value) of the thread that decodes.
class PriorityProbe final : public PictureDecoder {
public:
    DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) override {
        niceValue = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        return JpegDecoder().Decode(path, format, hint);
    }
    std::atomic<int> niceValue{-100};
};

// Work done ahead yields to the window and the X server: the worker runs at nice 10 or lower,
// while an item composed at its turn keeps the caller's priority.
TEST_F(PreparerTest, TheWorkerRunsBelowTheCallersPriority) {
    builder_.AddImage(Item(".jpg", 0), test::EncodeJpeg(Solid(32, 24, 0xFFFF0000u)));
    builder_.AddImage(Item(".jpg", 0), test::EncodeJpeg(Solid(32, 24, 0xFF00FF00u)));
    PriorityProbe probe;
    reader_.SetDecoder(PictureFormat::Jpeg, &probe);
    const int callers = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    auto run = Start();
    ASSERT_EQ(run->preparer->LoadImage(0, false, settings_).Status, ItemLoadStatus::Composed);
    EXPECT_EQ(probe.niceValue.load(), callers);
    run->preparer->Prepare(1, 0, false);
    ASSERT_EQ(run->preparer->LoadImage(1, false, settings_).Status, ItemLoadStatus::Composed);
    ASSERT_TRUE(run->preparer->LastWasPrepared());
    EXPECT_GE(probe.niceValue.load(), std::max(callers, 10));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), callers);
    reader_.SetDecoder(PictureFormat::Jpeg, nullptr);
}

// An item that fails while prepared fails at its turn exactly as it would have then: nothing
// changes before, and the turn reports the failure, keeps the file and drops the old picture.
TEST_F(PreparerTest, AFailingPreparedItemTakesTheCatchAllPathAtItsTurn) {
    builder_.AddImage(Item(".jpg", 0), test::EncodeJpeg(Solid(32, 24, 0xFFFF0000u)));
    builder_.AddImage(Item(".jpg", 0), std::vector<uint8_t>{0xFF, 0xD8, 1, 2, 3});
    for (const bool prepared : {true, false}) {
        SCOPED_TRACE(prepared ? "prepared" : "at its turn");
        const std::string folder = Tmp(runs_);
        auto run = Start();
        ASSERT_EQ(run->preparer->LoadImage(0, false, settings_).Status, ItemLoadStatus::Composed);
        if (prepared) run->preparer->Prepare(1, 0, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(run->pipeline->ItemBitmapValid());  // the item on the screen is untouched
        const LoadedItem item = run->preparer->LoadImage(1, false, settings_);
        EXPECT_EQ(run->preparer->LastWasPrepared(), prepared);
        EXPECT_EQ(item.Status, ItemLoadStatus::Failed);
        EXPECT_NE(item.Error.find("SSIMG.jpg"), std::string::npos) << item.Error;
        EXPECT_TRUE(item.Stage.IsEmpty());
        EXPECT_FALSE(run->pipeline->ItemBitmapValid());
        EXPECT_TRUE(fs::exists(folder + "/SSIMG.jpg"));
    }
}

// Items prepared ahead come out as composed at their turn, draw for draw: the background renewed
// with random colours and the random positions, over reused buffers. A draw made between the
// preparation and the turn (another user of the generator) makes the turn compose the item itself.
TEST_F(PreparerTest, PreparedItemsAreTheItemsComposedAtTheirTurn) {
    builder_.Header.RandomBackColors = 1;
    builder_.Header.RandomBackStyle = 1;
    builder_.Header.RenewBackPerItem = 1;
    builder_.AddImage(Item(".jpg", 3), test::EncodeJpeg(Solid(40, 30, 0xFFFF0000u)));
    builder_.AddImage(Item(".jpg", 5), test::EncodeJpeg(Solid(300, 200, 0xFF0000FFu)));
    test::GifSpec gif;
    gif.ScreenWidth = gif.Width = 8;
    gif.ScreenHeight = gif.Height = 8;
    gif.Palette = {0xFFFF00, 0x00FF00};
    gif.Indices.assign(64, 1);
    builder_.AddImage(Item(".gif", 7), test::EncodeGif(gif));
    constexpr int32_t kOrder[] = {0, 1, 2, 2, 0, 1, 0, 2};
    auto plain = Start(), ahead = Start();
    for (size_t i = 0; i < std::size(kOrder); ++i) {
        SCOPED_TRACE(i);
        const bool drawBetween = i == 5;
        if (i > 0) ahead->preparer->Prepare(kOrder[i], 0, false);
        if (drawBetween) {
            plain->random.Random(10);
            ahead->random.Random(10);
        }
        const LoadedItem expected = plain->pipeline->LoadImage(kOrder[i], false, settings_);
        const LoadedItem item = ahead->preparer->LoadImage(kOrder[i], false, settings_);
        EXPECT_EQ(ahead->preparer->LastWasPrepared(), i > 0 && !drawBetween);
        ASSERT_EQ(item.Status, ItemLoadStatus::Composed) << item.Error;
        EXPECT_EQ(item.Stage, expected.Stage);
        EXPECT_EQ(ahead->pipeline->LastPlacement(), plain->pipeline->LastPlacement());
        EXPECT_EQ(ahead->random.Draws(), plain->random.Draws());
        ahead->pipeline->RecycleStage(item.Stage);
    }
    EXPECT_TRUE(fs::is_empty(Tmp(0)) && fs::is_empty(Tmp(1)));
}

}  // namespace
}  // namespace qs
