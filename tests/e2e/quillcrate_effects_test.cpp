// quillcrate transition plays every effect 23-95 with the real binary: its frame count (as worked out
// by hand for each kind), one PNG per frame and a final picture that is all new.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <filesystem>

#include "EffectFrameCounts.h"
#include "RunProcess.h"

namespace qs::test {
namespace {

const std::string kTool = std::string(QS_BIN_DIR) + "/quillcrate";

class QuillcrateEffects : public ::testing::TestWithParam<EffectFrameCount> {};

TEST_P(QuillcrateEffects, PlaysEveryFrameAndEndsOnTheNewPicture) {
    const EffectFrameCount& c = GetParam();
    const std::filesystem::path dir =
        std::filesystem::path(QS_TEST_OUTPUT_DIR) / "quillcrate_effects" / ("effect-" + std::to_string(c.Id));
    std::filesystem::remove_all(dir);
    const std::string size = std::to_string(kCountWidth) + "x" + std::to_string(kCountHeight);
    ProcessResult r =
        RunProcess({kTool, "transition", "--effect", std::to_string(c.Id), "--size", size, "--steps", "4", "--out",
                    dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "frames: " + std::to_string(c.AtFour) + "\n");
    QDir frames(QString::fromStdString(dir.string()));
    EXPECT_EQ(frames.entryList({"frame-*.png"}, QDir::Files).size(), c.AtFour);
    // Old black, new white by default: the last frame has white in it, the final copy is all white.
    QImage final(frames.filePath("final.png"));
    ASSERT_EQ(final.size(), QSize(kCountWidth, kCountHeight));
    for (int y = 0; y < final.height(); ++y)
        for (int x = 0; x < final.width(); ++x) ASSERT_EQ(final.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Effects23To95, QuillcrateEffects, ::testing::ValuesIn(kEffectFrameCounts),
                         [](const ::testing::TestParamInfo<EffectFrameCount>& info) {
                             return "Id" + std::to_string(info.param.Id);
                         });

}  // namespace
}  // namespace qs::test
