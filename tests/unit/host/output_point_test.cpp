/*
 * Feeds a table of cases to ScreenPointOn and compares the screen pixel it returns, or its empty
 * result, with the one the row expects. A row pairs an output's place in the layout with the size
 * of the screen shown there. The expected points follow from subtracting the place's left and top
 * and then scaling by screen size over place size.
 */
#include <gtest/gtest.h>

#include "host/OutputPoint.h"

namespace qs {
namespace {

struct PointCase {
    const char* Label;
    OutputPlace Place;
    int ScreenWidth, ScreenHeight;
    ScreenPoint At;
    // Empty when the point falls outside the place, whose right edge is exclusive: x 800 is off a
    // place 800 wide at 0.
    std::optional<ScreenPoint> Expected;
};

class OutputPointTable : public ::testing::TestWithParam<PointCase> {};

TEST_P(OutputPointTable, MapsALayoutPointToTheScreenShownThere) {
    const PointCase& c = GetParam();
    const auto got = ScreenPointOn(c.Place, c.ScreenWidth, c.ScreenHeight, c.At);
    // An ASSERT leaves the test on a mismatch, so the c.Expected dereferences below cannot meet an
    // empty optional.
    ASSERT_EQ(got.has_value(), c.Expected.has_value());
    if (got) {
        EXPECT_EQ(got->X, c.Expected->X);
        EXPECT_EQ(got->Y, c.Expected->Y);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, OutputPointTable,
    ::testing::Values(
        PointCase{"at_origin", {0, 0, 800, 600}, 800, 600, {10, 20}, ScreenPoint{10, 20}},
        // The main output right of another: its own left edge is the screen's.
        PointCase{"right_of_another", {640, 0, 800, 600}, 800, 600, {650, 20}, ScreenPoint{10, 20}},
        PointCase{"left_of_it_is_off", {640, 0, 800, 600}, 800, 600, {639, 20}, std::nullopt},
        PointCase{"below_another", {0, 480, 800, 600}, 800, 600, {5, 1079}, ScreenPoint{5, 599}},
        PointCase{"negative_place", {-800, -600, 800, 600}, 800, 600, {-1, -1}, ScreenPoint{799, 599}},
        PointCase{"right_edge_is_off", {0, 0, 800, 600}, 800, 600, {800, 0}, std::nullopt},
        // Scale 2: logical pixels cover two screen pixels each.
        PointCase{"scaled", {100, 0, 640, 360}, 1280, 720, {739, 359}, ScreenPoint{1278, 718}},
        // The main screen stretched over a smaller output.
        PointCase{"stretched", {0, 0, 400, 300}, 800, 600, {200, 150}, ScreenPoint{400, 300}},
        PointCase{"not_configured", {0, 0, 0, 0}, 800, 600, {0, 0}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Label); });

}  // namespace
}  // namespace qs
