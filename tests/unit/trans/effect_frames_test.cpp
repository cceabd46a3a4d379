#include <gtest/gtest.h>

#include "EffectFrameCounts.h"
#include "TransitionHarness.h"
#include "trans/EffectSelection.h"

namespace qs::test {
namespace {

struct FramesCase {
    int Id;
    int Width, Height, Steps;
    int Frames;
};

std::vector<FramesCase> AllCases() {
    std::vector<FramesCase> cases;
    for (const EffectFrameCount& c : kEffectFrameCounts) {
        cases.push_back({c.Id, kCountWidth, kCountHeight, 4, c.AtFour});
        cases.push_back({c.Id, kCountWidth, kCountHeight, 40, c.AtForty});
    }
    // "Download From Left" with H = 600, s = 800: q = min(200, 150) = 150 (the width plays no part,
    // so a narrow picture keeps the 600 kept frames small), four passes.
    cases.push_back({63, 8, 600, 800, 600});
    // A picture narrower than s: the boxes move by one pixel a frame (W div 2 = 3 frames).
    cases.push_back({69, 7, 5, 40, 3});
    cases.push_back({70, 7, 5, 40, 3});
    // Stripes never narrower than a pixel: m = W div 2 = 5.
    cases.push_back({43, 11, 7, 400, 5});
    // A picture one pixel high: the downloads' q = min(s div 4, 0) is taken as 1.
    cases.push_back({64, 9, 1, 8, 4});
    return cases;
}

class EffectFrames : public TransitionHarness, public ::testing::WithParamInterface<FramesCase> {};

TEST_P(EffectFrames, CountAndFinalPicture) {
    const FramesCase& c = GetParam();
    BitmapSurface target(Solid(c.Width, c.Height, kBlack));
    Bitmap32 picture = Solid(c.Width, c.Height, kWhite);
    Play(target, picture, c.Id, c.Steps);
    EXPECT_EQ(static_cast<int>(frames.size()), c.Frames) << c.Id << " " << EffectName(c.Id) << " s=" << c.Steps;
    EXPECT_EQ(target.Pixels(), picture) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(Effects23To95, EffectFrames, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FramesCase>& info) {
                             const FramesCase& c = info.param;
                             return "Id" + std::to_string(c.Id) + "_" + std::to_string(c.Width) + "x" +
                                    std::to_string(c.Height) + "_s" + std::to_string(c.Steps);
                         });

}  // namespace
}  // namespace qs::test
