// Placement of the video and Flash panel by size mode on a 1024 x 768 screen.
#include <gtest/gtest.h>

#include <vector>

#include "display/Fitting.h"
#include "display/MediaPanel.h"
#include "display/RandomSource.h"

namespace qs {
namespace {

// Answers every draw with its largest value and records the ranges asked for, in order.
class LargestDraw final : public RandomSource {
public:
    // The range n is recorded before the draw is answered, so asked holds both how many draws were
    // made and their order.
    int Random(int n) override {
        asked.push_back(n);
        // With n - 1 a panel lands on its last possible position. For 320 x 240 in mode 3 the left
        // range is 1024 - 321 = 703, so the draw gives 702, and a range wrong by one would move
        // the expected rectangle.
        return n - 1;
    }
    std::vector<int> asked;
};

constexpr int kSW = 1024, kSH = 768;

TEST(MediaPanelRect, BySizeMode) {
    const Rect tooLargeFit = FitRect(kSW, kSH, 2049, 1537);  // modes 0, 2, 4: one pixel larger first
    struct Case {
        const char* name;
        int32_t mode;
        int w, h;
        Rect panel;
        std::vector<int> draws;
    };
    // Mode 0 shows where the extra pixels enter: 511 x 383 becomes 512 x 384, fits to 1024 x 768,
    // and gets one more pixel each way for 1025 x 769.
    const Case cases[] = {
        {"1 stretches", 1, 320, 240, {0, 0, kSW, kSH}, {}},
        {"0 fits one pixel larger", 0, 511, 383, {0, 0, kSW + 1, kSH + 1}, {}},
        {"2 centres its own size plus one", 2, 320, 240, {352, 264, 673, 505}, {}},
        {"2 with a clip as large as the screen", 2, 1024, 768, {0, 0, 1025, 769}, {}},
        {"4 fits a clip larger than the screen", 4, 2048, 1536,
         Rect::FromSize(tooLargeFit.Left, tooLargeFit.Top, tooLargeFit.Width() + 1, tooLargeFit.Height() + 1), {}},
        {"3 places at random, top first", 3, 320, 240, Rect::FromSize(702, 526, 321, 241), {768 - 241, 1024 - 321}},
        {"5 fits a larger clip, left first, no empty draws", 5, 2048, 1536, {0, 0, kSW, kSH}, {}},
        {"5 with a wide clip draws only the free axis", 5, 2048, 512, Rect::FromSize(0, 511, 1024, 256), {768 - 256}},
        {"3 with a clip as large as the screen stays on it", 3, 1024, 768, {0, 0, 1025, 769}, {}},
        {"any other code as 3", 9, 100, 50, Rect::FromSize(922, 716, 101, 51), {768 - 51, 1024 - 101}},
    };
    for (const Case& c : cases) {
        // A new source for each case, so draws of an earlier case cannot leak into the comparison.
        LargestDraw random;
        EXPECT_EQ(MediaPanelRect(c.mode, {0, 0, c.w, c.h}, kSW, kSH, random), c.panel) << c.name;
        EXPECT_EQ(random.asked, c.draws) << c.name;
    }
}

}  // namespace
}  // namespace qs
