/*
 * Checks the functions that link effect ids, check rows and the stored selection string, then the
 * draw of an effect from such a string. A selection holds one byte per chosen effect, its value
 * being the id from 1 to 120, while the row in the checks is the id minus one. The draws take a
 * generator with a fixed seed, so a run can be repeated. No transition is played here.
 */
#include <gtest/gtest.h>

#include <map>

#include "trans/EffectFamilies.h"
#include "trans/EffectSelection.h"

namespace qs {
namespace {

TEST(EffectNames, RowsInIdOrder) {
    EXPECT_EQ(EffectName(1), "Slide From Up Left");
    EXPECT_EQ(EffectName(10), "Door Open");
    EXPECT_EQ(EffectName(20), "Sliding Columns From Up & Bottom");
    EXPECT_EQ(EffectName(84), "Clock Counter-Clockwise");
    // Two rows share a name and stay distinct effects.
    EXPECT_EQ(EffectName(89), "Quarter Clock To Up Left");
    EXPECT_EQ(EffectName(90), "Quarter Clock To Up Left");
    EXPECT_EQ(EffectName(120), "Fade Unfold From Bottom");
    EXPECT_EQ(EffectName(0), "");
    EXPECT_EQ(EffectName(121), "");
}

TEST(EffectFamiliesTable, CoversEveryIdOnce) {
    // The id at which the next family must start, so a gap, an overlap or a family out of order
    // fails at that family.
    int next = 1;
    for (const EffectFamily& family : EffectFamilies()) {
        EXPECT_EQ(family.FirstId, next) << family.Name;
        next = family.LastId + 1;
    }
    EXPECT_EQ(next, kEffectCount + 1);
    EXPECT_EQ(FamilyOf(0), nullptr);
    EXPECT_EQ(FamilyOf(121), nullptr);
    EXPECT_STREQ(FamilyOf(69)->Name, "PlayBoxOut");
}

TEST(EffectAvailability, SlidesAreBuilt) {
    for (int id = 1; id <= 22; ++id) EXPECT_TRUE(EffectAvailable(id)) << id;
    for (int id = 23; id <= 95; ++id) EXPECT_TRUE(EffectAvailable(id)) << id;
    EXPECT_FALSE(EffectAvailable(0));
    EXPECT_FALSE(EffectAvailable(121));
}

TEST(SelectionConversion, AllCheckedIsTheBytesOneTo120) {
    EffectChecks all;
    all.fill(true);
    std::string expected;
    for (int b = 1; b <= 120; ++b) expected.push_back(static_cast<char>(b));
    EXPECT_EQ(SelectionFromChecks(all), expected);
    EXPECT_EQ(ChecksFromSelection(expected), all);
}

TEST(SelectionConversion, NoneCheckedIsEmpty) {
    EXPECT_EQ(SelectionFromChecks(EffectChecks{}), "");
    EXPECT_EQ(ChecksFromSelection(""), EffectChecks{});
}

TEST(SelectionConversion, RepeatsCollapseAndOutOfRangeBytesAreSkipped) {
    // The brace list keeps the zero byte, at which a string built from a literal would end. Both
    // 0x05 bytes set row 4 and 0x16 (22) sets row 21; 0, 0x79 (121) and 0xC8 (200) lie outside 1
    // to 120.
    const std::string stored{'\x05', '\x05', '\x16', '\x00', '\x79', '\xC8'};
    EffectChecks checks = ChecksFromSelection(stored);
    for (int row = 0; row < kEffectCount; ++row) EXPECT_EQ(checks[row], row == 4 || row == 21) << row;
    EXPECT_EQ(SelectionFromChecks(checks), std::string("\x05\x16"));
}

TEST(RandomEffectDraw, EmptySelectionIsPlainCopy) {
    std::mt19937 rng(1);
    EXPECT_EQ(RandomEffect("", rng), 0);
}

TEST(RandomEffectDraw, RepeatedByteIsMoreLikely) {
    std::mt19937 rng(1234);
    std::map<int, int> counts;
    // Each byte is one ticket: id 5 holds two of three and id 22 one, so about 20000 and 10000
    // draws are expected.
    for (int i = 0; i < 30000; ++i) ++counts[RandomEffect("\x05\x05\x16", rng)];
    ASSERT_EQ(counts.size(), 2u);
    double ratio = static_cast<double>(counts[5]) / counts[22];
    // The ratio's standard deviation at this many draws is about 0.025, so the tolerance is some
    // six times the normal scatter.
    EXPECT_NEAR(ratio, 2.0, 0.15);
}

TEST(RandomEffectDraw, OutOfRangeBytePassesThroughForTheEngine) {
    std::mt19937 rng(7);
    // The byte must be read as unsigned: 0xC8 is 200, where a signed char would give -56.
    EXPECT_EQ(RandomEffect("\xC8", rng), 200);
}

TEST(RandomEffectDraw, UnbuiltEffectsAreNotDrawn) {
    int absent = 0;
    for (int id = 1; id <= kEffectCount && !absent; ++id)
        if (!EffectAvailable(id)) absent = id;
    if (!absent) GTEST_SKIP() << "every family is built";
    std::mt19937 rng(3);
    // Without the filter the absent id would come up in about half of the draws, so 200 draws that
    // all give 3 rule that out.
    std::string selection{static_cast<char>(absent), '\x03'};
    for (int i = 0; i < 200; ++i) EXPECT_EQ(RandomEffect(selection, rng), 3);
    // Only unbuilt effects selected: some built one is drawn instead.
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(EffectAvailable(RandomEffect(std::string(1, char(absent)), rng)));
}

TEST(RandomAvailable, OnlyBuiltIdsCoverAll) {
    std::mt19937 rng(99);
    std::map<int, int> seen;
    // With at most 120 ids and even odds, each one is expected 40 times or more, so an id that
    // never shows up points to a fault in the draw, not to chance.
    for (int i = 0; i < 5000; ++i) {
        int id = RandomAvailableEffect(rng);
        ASSERT_TRUE(EffectAvailable(id)) << id;
        ++seen[id];
    }
    int available = 0;
    for (int id = 1; id <= kEffectCount; ++id) available += EffectAvailable(id);
    EXPECT_EQ(static_cast<int>(seen.size()), available);
}

TEST(NextEffectChoice, ItemPairWinsUnlessLevelIsMinusOne) {
    std::mt19937 rng(5);
    // The item's selection and level come first, then the user's pair, then the width. Level 10 at
    // width 1024 gives 4 steps, and level 1 gives 1024.
    EffectChoice own = ChooseNextEffect("\x07", 10, "\x01", 1, 1024, rng);
    EXPECT_EQ(own.EffectId, 7);
    EXPECT_EQ(own.Steps, 4);
    // Level -1 sets the item's whole pair aside, even though its selection is not empty.
    EffectChoice user = ChooseNextEffect("\x07", -1, "\x01", 1, 1024, rng);
    EXPECT_EQ(user.EffectId, 1);
    EXPECT_EQ(user.Steps, 1024);
    // An item with a level but an empty selection shows without animation.
    EXPECT_EQ(ChooseNextEffect("", 4, "\x01", 1, 800, rng).EffectId, 0);
}

}  // namespace
}  // namespace qs
