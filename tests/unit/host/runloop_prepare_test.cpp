// The run loop with the real display pipeline: preparing the next item ahead changes neither the
// order of the items nor any random draw, in random and shuffle order.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "GifFiles.h"
#include "TestFiles.h"
#include "display/DisplayPipeline.h"
#include "display/ItemPreparer.h"
#include "display/PictureReader.h"
#include "display/RandomSource.h"
#include "host/RunLoop.h"
#include "package/PackageBuilder.h"
#include "runloop_fakes.h"

namespace qs {
namespace {

using testing::FakeClock;
using testing::FakeTimer;
using testing::RecordingWorld;

// The recording world, with each item composed by the pipeline (prepared ahead when asked) from
// the one generator the loop draws from too.
class ComposingWorld : public RecordingWorld {
public:
    ComposingWorld(ItemFields& fields, const DisplayServices& services, bool prepare)
        : RecordingWorld(fields), prepare_(prepare), pipeline_(WithRandom(services)), preparer_(pipeline_, random) {
        pipeline_.StartRun(64, 48);
    }

    void LoadImage(int32_t index, bool desktopStart, std::function<void()> onTransitionEnd) override {
        RecordingWorld::LoadImage(index, desktopStart, std::move(onTransitionEnd));
        const LoadedItem item = preparer_.LoadImage(index, desktopStart, {});
        stages.push_back(item.Stage);
        if (preparer_.LastWasPrepared()) ++prepared;
    }
    void PrepareNext(int32_t index) override {
        if (prepare_) preparer_.Prepare(index, 0, false);
    }

    SeededRandom random{11};
    std::vector<Bitmap32> stages;
    int prepared = 0;

private:
    DisplayServices WithRandom(DisplayServices services) {
        services.Random = &random;
        return services;
    }

    bool prepare_;
    DisplayPipeline pipeline_;
    ItemPreparer preparer_;
};

class RunLoopPrepare : public ::testing::Test {
protected:
    void SetUp() override {
        PackageBuilder builder;
        builder.Header.RandomBackColors = 1;
        builder.Header.RenewBackPerItem = 1;
        builder.Header.LogoTransparentColor = kNoColor;
        // Items of different sizes at random positions: every load draws.
        for (int i = 0; i < 4; ++i) {
            ItemEntry entry;
            entry.Extension = ".gif";
            entry.ItemSizeMode = 3;
            test::AnimatedGifPlan plan;
            plan.ScreenWidth = 10 + 5 * i;
            plan.ScreenHeight = 8 + 3 * i;
            plan.Palette = {0xFF0000u >> (4 * i), 0x00FF00};
            plan.Frames.push_back(test::GifFramePlan::Solid(0, 0, plan.ScreenWidth, plan.ScreenHeight, 0));
            builder.AddImage(entry, test::EncodeAnimatedGif(plan));
        }
        builder.WriteShow(dir_.File("show.bin"));
        auto read = ReadPackage(dir_.File("show.bin"));
        ASSERT_TRUE(read);
        package_ = std::move(*read);
        services_.Show = &package_;
        services_.ExePath = dir_.File("show.bin");
        std::filesystem::create_directory(dir_.File("tmp"));
        services_.TempFolder = dir_.File("tmp") + "/";
        services_.Reader = &reader_;
    }

    // Runs the show for `ticks` display times in `order`.
    std::unique_ptr<ComposingWorld> Run(int32_t order, bool prepare, int ticks) {
        test::ClearTransitionFlags();  // the last run's close set the abort flag
        ItemFields fields;
        FakeClock clock;
        FakeTimer timer{clock};
        clock.Add(&timer);
        auto world = std::make_unique<ComposingWorld>(fields, services_, prepare);
        RunShow show;
        show.Items.resize(package_.Images.size());
        RunSettings settings;
        settings.DisplayOrder = order;
        fields.ShowDirect = true;
        ComposingWorld& w = *world;
        RunLoop loop(w, timer, fields, show, settings, {}, [&w](int n) { return w.random.Random(n); });
        loop.Start();
        clock.Advance(static_cast<int64_t>(ticks) * settings.Seconds * 1000);
        loop.FormClose();
        return world;
    }

    test::TempDir dir_;
    Package package_;
    PictureReader reader_{nullptr};
    DisplayServices services_;
};

TEST_F(RunLoopPrepare, RandomAndShuffleOrderComeOutAsWithoutPreparation) {
    for (const int32_t order : {1, 2}) {
        SCOPED_TRACE(order == 1 ? "random" : "shuffle");
        const auto plain = Run(order, false, 12);
        const auto ahead = Run(order, true, 12);
        EXPECT_EQ(ahead->ItemsShown(), plain->ItemsShown());
        ASSERT_EQ(ahead->stages.size(), plain->stages.size());
        for (size_t i = 0; i < plain->stages.size(); ++i) EXPECT_EQ(ahead->stages[i], plain->stages[i]) << "load " << i;
        EXPECT_EQ(ahead->random.Draws(), plain->random.Draws());
        // All but the first item (shown at the start) came prepared.
        EXPECT_EQ(ahead->prepared, static_cast<int>(plain->stages.size()) - 1);
        EXPECT_EQ(plain->prepared, 0);
    }
}

}  // namespace
}  // namespace qs
