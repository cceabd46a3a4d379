/*
 * Feeds command lines to DecideLaunch and checks the mode, the letter and the target window that
 * come out. The program's name is weighed first: an .exe or .bin ending means a presentation
 * whatever the switch says, and otherwise the first argument decides. ParseWindowId, tested last
 * on its own, sets the number format that window ids follow. The window id from xscreensaver is
 * passed in as a plain parameter, so no test has to change the environment.
 */
#include <gtest/gtest.h>

#include "host/LaunchMode.h"

namespace qs {
namespace {

struct LaunchCase {
    const char* Label;
    std::string Invoked;
    std::vector<std::string> Args;
    // Null stands for a start outside xscreensaver.
    const char* XsWindow;
    LaunchMode Mode;
    std::string Letter;
    std::optional<uint64_t> Target;
};

class LaunchTable : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchTable, DecidesModeLetterAndWindow) {
    const LaunchCase& c = GetParam();
    // The real path is fixed and has no extension, so in this table a presentation can come only
    // from the invoked name.
    LaunchRequest r = DecideLaunch(c.Invoked, "/opt/shows/walk", c.Args, c.XsWindow);
    // One side is a std::string, so the text is compared, not pointers, and a mismatch prints mode
    // names.
    EXPECT_EQ(LaunchModeName(r.Mode), std::string(LaunchModeName(c.Mode)));
    EXPECT_EQ(r.Letter, c.Letter);
    EXPECT_EQ(r.TargetWindow, c.Target);
}

const std::string kSaver = "/opt/shows/walk";

// The letter is reported in upper case even when the name has already decided the mode, as in
// name_exe. The ending is matched without regard to case and on the last path component alone, so
// /tmp/x.exe/walk is still a saver. XsWindow gives a saver its target and steps in when
// --window-id has an unreadable value; settings ignore it. A preview id of -1 or one that can't be
// read leaves the target empty, but the mode stays Preview.
INSTANTIATE_TEST_SUITE_P(
    Modes, LaunchTable,
    ::testing::Values(
        LaunchCase{"slash_S", kSaver, {"/S"}, nullptr, LaunchMode::Saver, "S", {}},
        LaunchCase{"dash_s", kSaver, {"-s"}, nullptr, LaunchMode::Saver, "S", {}},
        LaunchCase{"s_with_more", kSaver, {"/s", "extra", "42"}, nullptr, LaunchMode::Saver, "S", {}},
        LaunchCase{"slash_c", kSaver, {"/c"}, nullptr, LaunchMode::Settings, "C", {}},
        LaunchCase{"c_colon_number", kSaver, {"/c:123"}, nullptr, LaunchMode::Settings, "C", {}},
        LaunchCase{"other_switch", kSaver, {"/x"}, nullptr, LaunchMode::Settings, "X", {}},
        LaunchCase{"no_argument", kSaver, {}, nullptr, LaunchMode::Settings, "", {}},
        LaunchCase{"empty_argument", kSaver, {""}, nullptr, LaunchMode::Settings, "", {}},
        LaunchCase{"one_char_argument", kSaver, {"/"}, nullptr, LaunchMode::Settings, "", {}},
        LaunchCase{"preview_decimal", kSaver, {"/p", "4194311"}, nullptr, LaunchMode::Preview, "P", 4194311u},
        LaunchCase{"preview_hex", kSaver, {"/P", "0x400007"}, nullptr, LaunchMode::Preview, "P", 0x400007u},
        LaunchCase{"preview_minus_one", kSaver, {"/p", "-1"}, nullptr, LaunchMode::Preview, "P", {}},
        LaunchCase{"preview_not_number", kSaver, {"/p", "abc"}, nullptr, LaunchMode::Preview, "P", {}},
        LaunchCase{"preview_missing_id", kSaver, {"/p"}, nullptr, LaunchMode::Preview, "P", {}},
        LaunchCase{"password", kSaver, {"/a", "1234"}, nullptr, LaunchMode::Password, "A", {}},
        LaunchCase{"name_exe", "/tmp/walk.exe", {"/p", "77"}, nullptr, LaunchMode::Presentation, "P", {}},
        LaunchCase{"name_EXE", "/tmp/WALK.EXE", {"/c"}, nullptr, LaunchMode::Presentation, "C", {}},
        LaunchCase{"name_bin", "walk.bin", {"/c"}, nullptr, LaunchMode::Presentation, "C", {}},
        LaunchCase{"name_BIN", "./Walk.BiN", {"/p", "5"}, nullptr, LaunchMode::Presentation, "P", {}},
        LaunchCase{"presentation_s", "walk.bin", {"/s"}, nullptr, LaunchMode::Presentation, "S", {}},
        LaunchCase{"name_exe_in_folder_only", "/tmp/x.exe/walk", {"/s"}, nullptr, LaunchMode::Saver, "S", {}},
        LaunchCase{"root", kSaver, {"--root"}, nullptr, LaunchMode::Saver, "S", {}},
        LaunchCase{"root_single_dash", kSaver, {"-root"}, nullptr, LaunchMode::Saver, "S", {}},
        LaunchCase{"root_in_xscreensaver", kSaver, {"--root"}, "0x200003", LaunchMode::Saver, "S", 0x200003u},
        LaunchCase{"s_in_xscreensaver", kSaver, {"/s"}, "2097155", LaunchMode::Saver, "S", 2097155u},
        LaunchCase{"xs_window_garbage", kSaver, {"--root"}, "nonsense", LaunchMode::Saver, "S", {}},
        LaunchCase{"window_id", kSaver, {"--window-id", "0x1e00004"}, nullptr, LaunchMode::Preview, "P", 0x1e00004u},
        LaunchCase{"window_id_env", kSaver, {"-window-id", "oops"}, "0x1e00004", LaunchMode::Preview, "P", 0x1e00004u},
        LaunchCase{"settings_ignores_xs_window", kSaver, {"/c"}, "0x200003", LaunchMode::Settings, "C", {}}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(LaunchMode, RealPathCountsForPresentation) {
    // A copy named walk.bin started through a symlink of another name still presents.
    EXPECT_EQ(DecideLaunch("walk", "/opt/walk.bin", {"/s"}, nullptr).Mode, LaunchMode::Presentation);
    // The other way round: either name is enough by itself.
    EXPECT_EQ(DecideLaunch("walk.bin", "/opt/walk", {"/s"}, nullptr).Mode, LaunchMode::Presentation);
}

// An unreadable second argument gives 0, so it can't be told from a real 0. The -1 is kept here,
// although as a preview id it yields no target.
TEST(LaunchMode, SecondArgumentReadsAsNumberOrZero) {
    EXPECT_EQ(DecideLaunch("w", "w", {"/a", "0x10"}, nullptr).SecondArgument, 16);
    EXPECT_EQ(DecideLaunch("w", "w", {"/a", "x"}, nullptr).SecondArgument, 0);
    EXPECT_EQ(DecideLaunch("w", "w", {"/p", "-1"}, nullptr).SecondArgument, -1);
}

// The whole string has to be a number: a leading space, a trailing letter or a prefix without
// digits gives nullopt. Hex takes 0x or 0X, so 0X1F is 16 + 15 = 31, and a minus sign is accepted
// for decimals but not after the prefix.
TEST(LaunchMode, ParseWindowId) {
    EXPECT_EQ(ParseWindowId("123"), 123);
    EXPECT_EQ(ParseWindowId("-1"), -1);
    EXPECT_EQ(ParseWindowId("0X1F"), 31);
    EXPECT_EQ(ParseWindowId("0x"), std::nullopt);
    EXPECT_EQ(ParseWindowId("12a"), std::nullopt);
    EXPECT_EQ(ParseWindowId(" 12"), std::nullopt);
    EXPECT_EQ(ParseWindowId("0x-5"), std::nullopt);
    // Too large for 64 bits: the result is nullopt, not a wrapped or clamped number.
    EXPECT_EQ(ParseWindowId("99999999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace qs
