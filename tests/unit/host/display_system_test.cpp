/*
 * Runs tables of launch requests and session settings through the choice of display system, then
 * through the choice of how a show gets on screen, and checks how the platform switch is pulled
 * out of the arguments. The steps are tested apart but fit together: TakePlatformOption returns
 * the kind of string the first table passes as Option, and a DisplaySystem is an input of the
 * second table. The session values come from the rows, not from the machine running the tests.
 */
#include <gtest/gtest.h>

#include "host/DisplaySystem.h"

namespace qs {
namespace {

struct ChoiceCase {
    // Becomes part of the test name, so it must be unique within the table and hold just letters,
    // digits and underscores.
    const char* Label;
    LaunchMode Mode;
    std::optional<uint64_t> Target;
    std::string Option;
    DisplayEnvironment Env;
    DisplaySystem System;
    bool Fails;
};

class ChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTable, PicksTheDisplaySystem) {
    const ChoiceCase& c = GetParam();
    LaunchRequest request;
    request.Mode = c.Mode;
    request.TargetWindow = c.Target;
    const DisplayChoice choice = ChooseDisplaySystem(request, c.Option, c.Env);
    EXPECT_EQ(choice.Error.empty(), !c.Fails) << choice.Error;
    // A failing row's System is not compared; the X11 written there merely fills the column.
    if (!c.Fails) EXPECT_EQ(static_cast<int>(choice.System), static_cast<int>(c.System));
}

constexpr const char* kX = ":0";
constexpr const char* kWl = "wayland-0";
using S = DisplaySystem;
using M = LaunchMode;

// The rows fix an order of precedence: a target window forces X11, then the option decides, then
// the Qt platform name, then a non-empty Wayland display, and X11 is what remains. So
// option_wayland beats "xcb", and qt_xcb beats a running Wayland session. With no session at all
// the answer is still X11 without an error, whereas a target window without an X display is an
// error.
INSTANTIATE_TEST_SUITE_P(
    Starts, ChoiceTable,
    ::testing::Values(
        ChoiceCase{"x_session", M::Saver, {}, "", {kX, nullptr, nullptr}, S::X11, false},
        ChoiceCase{"wayland_session", M::Saver, {}, "", {nullptr, kWl, nullptr}, S::Wayland, false},
        ChoiceCase{"wayland_with_xwayland", M::Saver, {}, "", {kX, kWl, nullptr}, S::Wayland, false},
        ChoiceCase{"empty_wayland_display", M::Saver, {}, "", {kX, "", nullptr}, S::X11, false},
        ChoiceCase{"option_x11", M::Presentation, {}, "x11", {kX, kWl, nullptr}, S::X11, false},
        ChoiceCase{"option_wayland", M::Saver, {}, "wayland", {kX, kWl, "xcb"}, S::Wayland, false},
        ChoiceCase{"option_unknown", M::Saver, {}, "mir", {kX, kWl, nullptr}, S::X11, true},
        ChoiceCase{"qt_xcb", M::Settings, {}, "", {kX, kWl, "xcb"}, S::X11, false},
        ChoiceCase{"qt_wayland", M::Settings, {}, "", {kX, nullptr, "wayland"}, S::Wayland, false},
        ChoiceCase{"qt_offscreen", M::Saver, {}, "", {nullptr, nullptr, "offscreen"}, S::QtDefault, false},
        ChoiceCase{"no_session_at_all", M::Saver, {}, "", {nullptr, nullptr, nullptr}, S::X11, false},
        // xscreensaver's window and a preview parent are X windows, whatever else is set.
        ChoiceCase{"root_window", M::Saver, 0x400007, "wayland", {kX, kWl, "wayland"}, S::X11, false},
        ChoiceCase{"preview_window", M::Preview, 0x400007, "", {kX, kWl, nullptr}, S::X11, false},
        ChoiceCase{"preview_without_x", M::Preview, 0x400007, "", {nullptr, kWl, nullptr}, S::X11, true},
        ChoiceCase{"root_without_x", M::Saver, 0x400007, "", {nullptr, kWl, nullptr}, S::X11, true}),
    [](const auto& info) { return std::string(info.param.Label); });

struct SurfacesCase {
    const char* Label;
    DisplaySystem System;
    bool LayerShell;
    bool Flash;
    ShowSurfaces Expected;
};

class SurfacesTable : public ::testing::TestWithParam<SurfacesCase> {};

TEST_P(SurfacesTable, PicksHowTheShowIsOnScreen) {
    const SurfacesCase& c = GetParam();
    EXPECT_EQ(static_cast<int>(ChooseShowSurfaces(c.System, c.LayerShell, c.Flash)), static_cast<int>(c.Expected));
}

using V = ShowSurfaces;

// Layer surfaces need Wayland, the layer shell and no Flash together. The qt_default row sets
// LayerShell to true to show that the flag alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Shows, SurfacesTable,
    ::testing::Values(SurfacesCase{"wayland_layer_shell", S::Wayland, true, false, V::LayerSurfaces},
                      SurfacesCase{"wayland_without_layer_shell", S::Wayland, false, false, V::QtWindows},
                      // The Flash web view is a child window: only a Qt window carries it.
                      SurfacesCase{"wayland_layer_shell_flash", S::Wayland, true, true, V::QtWindows},
                      SurfacesCase{"wayland_without_layer_shell_flash", S::Wayland, false, true, V::QtWindows},
                      SurfacesCase{"x11", S::X11, false, false, V::QtWindows},
                      SurfacesCase{"x11_flash", S::X11, false, true, V::QtWindows},
                      SurfacesCase{"qt_default", S::QtDefault, true, false, V::QtWindows}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(PlatformOption, IsTakenOutWhereverItStands) {
    // The vector is edited in place: the switch and its value both go, which leaves /s as the
    // first argument.
    std::vector<std::string> args{"--platform", "wayland", "/s"};
    EXPECT_EQ(TakePlatformOption(args), "wayland");
    EXPECT_EQ(args, std::vector<std::string>{"/s"});
    args = {"/s", "--platform=x11", "extra"};
    EXPECT_EQ(TakePlatformOption(args), "x11");
    EXPECT_EQ(args, (std::vector<std::string>{"/s", "extra"}));
    // A trailing switch without its value is left for the mode decision.
    args = {"/c", "--platform"};
    EXPECT_EQ(TakePlatformOption(args), "");
    EXPECT_EQ(args, (std::vector<std::string>{"/c", "--platform"}));
}

}  // namespace
}  // namespace qs
