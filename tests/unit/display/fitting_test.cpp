#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "display/Fitting.h"

namespace qs {
namespace {

// Answers each Random(n) with the scripted fraction of n (0 = lowest, 1 = highest value) and
// records the ranges asked for.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<bool> highs = {}) : highs_(std::move(highs)) {}
    int Random(int n) override {
        ranges.push_back(n);
        const bool high = !highs_.empty() && highs_.front();
        if (!highs_.empty()) highs_.pop_front();
        return n <= 0 ? 0 : (high ? n - 1 : 0);
    }
    std::vector<int> ranges;

private:
    std::deque<bool> highs_;
};

struct FitCase {
    int W, H, w, h;
    Rect expected;
};

TEST(FitRect, Table) {
    const FitCase cases[] = {
        {1024, 768, 300, 400, {224, 0, 800, 768}},
        {1024, 768, 800, 600, {0, 0, 1024, 768}},
        {5, 100, 2, 1, {0, 49, 5, 51}},   // Round(2.5) = 2
        {7, 100, 2, 1, {0, 48, 7, 52}},   // Round(3.5) = 4
        {1024, 768, 0, 400, {0, 0, 1024, 768}},
        {1024, 768, 300, 0, {0, 0, 1024, 768}},
        {0, 768, 300, 400, {0, 0, 0, 768}},
        {1024, 0, 300, 400, {0, 0, 1024, 0}},
        {1920, 1080, 6000, 4000, {150, 0, 1770, 1080}},
        {100, 100, 32768, 1, {0, 50, 100, 50}},  // Round(0.003) = 0: an empty, thin line
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(FitRect(c.W, c.H, c.w, c.h), c.expected) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
}

struct ModeCase {
    int mode, W, H, w, h;
    std::deque<bool> highs;
    Rect expected;
    std::vector<int> ranges;  // Random(n) calls made
};

TEST(PictureRect, EveryMode) {
    const ModeCase cases[] = {
        // Mode 0: equal quotients take the second formula; odd sw loses a pixel.
        {0, 1024, 768, 800, 600, {}, {0, 0, 1024, 768}, {}},
        {0, 1024, 768, 300, 400, {}, {224, 0, 800, 768}, {}},
        {0, 1024, 768, 301, 400, {}, {224, 0, 800, 768}, {}},
        {0, 1280, 1024, 800, 600, {}, {0, 32, 1280, 992}, {}},
        // Mode 1 stretches whatever the picture.
        {1, 1024, 768, 10, 3000, {}, {0, 0, 1024, 768}, {}},
        // Mode 2 centres unscaled; larger pictures are cropped evenly.
        {2, 1024, 768, 200, 100, {}, {412, 334, 612, 434}, {}},
        {2, 100, 100, 201, 100, {}, {-50, 0, 151, 100}, {}},
        // Mode 3: a random place; larger pictures show a random part of themselves.
        {3, 1024, 768, 200, 100, {true, false}, {823, 0, 1023, 100}, {824, 668}},
        {3, 100, 100, 200, 100, {true, false}, {-99, 0, 101, 100}, {100, 0}},
        {3, 100, 100, 100, 100, {}, {0, 0, 100, 100}, {0, 0}},
        // Mode 4: never enlarged; one pixel too big is shrunk by FitRect.
        {4, 1024, 768, 200, 100, {}, {412, 334, 612, 434}, {}},
        {4, 1024, 768, 1025, 100, {}, {0, 334, 1024, 434}, {}},
        // Mode 5: random when it fits, fitted and moved along the free axis when not.
        {5, 1024, 768, 200, 100, {false, true}, {0, 667, 200, 767}, {824, 668}},
        {5, 1024, 768, 2048, 1024, {true}, {0, 255, 1024, 767}, {256}},
        {5, 1024, 768, 1024, 2048, {true}, {639, 0, 1023, 768}, {640}},
        // Codes outside 0..5: fitted, random along the free axis (no draw when it fills the width).
        {6, 1024, 768, 300, 400, {true}, {447, 0, 1023, 768}, {448}},
        {-1, 1024, 768, 300, 400, {false}, {0, 0, 576, 768}, {448}},
        {99, 1024, 768, 800, 400, {true}, {0, 255, 1024, 767}, {256}},
        {7, 1024, 768, 800, 600, {}, {0, 0, 1024, 768}, {}},
    };
    for (const ModeCase& c : cases) {
        ScriptedRandom random(c.highs);
        EXPECT_EQ(PictureRect(c.mode, c.W, c.H, c.w, c.h, random), c.expected)
            << "mode " << c.mode << " " << c.w << "x" << c.h << " on " << c.W << "x" << c.H;
        EXPECT_EQ(random.ranges, c.ranges) << "mode " << c.mode;
    }
}

TEST(PictureRect, ModeThreeRangeCoversEveryOffset) {
    // A picture 100 pixels wider than the area: x from -99 .. 0, drawn from Random(100).
    SeededRandom random(7);
    int lowest = 1, highest = -200;
    for (int i = 0; i < 2000; ++i) {
        const Rect r = PictureRect(3, 100, 50, 200, 50, random);
        lowest = std::min(lowest, r.Left);
        highest = std::max(highest, r.Left);
        ASSERT_EQ(r.Width(), 200);
    }
    EXPECT_EQ(lowest, -99);
    EXPECT_EQ(highest, 0);
}

struct AnchorCase {
    int code, ox, oy;
    Rect expected;
};

TEST(AnchorRect, EveryCode) {
    const AnchorCase cases[] = {
        {0, 10, 20, {10, 20, 210, 120}},     {1, 10, 20, {814, 20, 1014, 120}},
        {2, 10, 20, {422, 20, 622, 120}},    {3, 10, 20, {10, 648, 210, 748}},
        {4, 10, 20, {814, 648, 1014, 748}},  {5, 10, 20, {422, 648, 622, 748}},
        {6, 0, 0, {412, 334, 612, 434}},     {-1, 0, 0, {412, 334, 612, 434}},
        {6, 10, -20, {422, 314, 622, 414}},  {1000, 0, 0, {412, 334, 612, 434}},
    };
    for (const AnchorCase& c : cases)
        EXPECT_EQ(AnchorRect(1024, 768, 200, 100, c.code, c.ox, c.oy), c.expected) << "code " << c.code;
    // Division truncates toward zero when the item is larger than the area.
    EXPECT_EQ(AnchorRect(100, 100, 103, 103, 6, 0, 0), (Rect{-1, -1, 102, 102}));
}

TEST(SeededRandom, SameSeedSameDrawsAndInRange) {
    SeededRandom a(42), b(42);
    for (int n : {1, 2, 3, 7, 256, 1000000}) {
        const int x = a.Random(n);
        EXPECT_EQ(x, b.Random(n));
        EXPECT_GE(x, 0);
        EXPECT_LT(x, n);
    }
    EXPECT_EQ(a.Random(0), 0);
    EXPECT_EQ(a.Random(-5), 0);
}

}  // namespace
}  // namespace qs
