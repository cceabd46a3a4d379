/*
 * Checks that idle settings survive being written as text and read back, that missing minutes get
 * a default, and that a bad text is refused with a message naming the key or line at fault.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "idle/IdleSettings.h"

namespace qs::idle {
namespace {

TEST(IdleSettingsFile, RoundTripsPathsWithQuotesAndUnicode) {
    // The first backslash path needs escaping for its quotes and backslash, 0.5 is a fraction, and
    // 1440 minutes is still taken where 1441 is refused below.
    for (const IdleSettings& s : {IdleSettings{"/home/ann/shows/holiday", 5}, IdleSettings{"/tmp/a \"b\"\\c/Föhn", 0.5},
                                 IdleSettings{"/x", 1440}}) {
        const std::string text = FormatIdleSettings(s);
        const IdleSettings back = ParseIdleSettings(text);
        EXPECT_EQ(back.Show, s.Show) << text;
        EXPECT_DOUBLE_EQ(back.Minutes, s.Minutes) << text;
        EXPECT_EQ(FormatIdleSettings(back), text) << "the same settings give the same bytes";
    }
}

TEST(IdleSettingsFile, MinutesDefaultToFive) {
    EXPECT_DOUBLE_EQ(ParseIdleSettings("show = \"/s\"\n").Minutes, 5);
    EXPECT_DOUBLE_EQ(ParseIdleSettings("show = \"/s\"\nminutes = 2\n").Minutes, 2) << "an integer is taken";
}

struct BadCase {
    const char* Text;
    const char* Names;  // what the message must name
};

TEST(IdleSettingsFile, BadFilesNameTheirFault) {
    // nan compares false with every number, so a plain check for values below or above the limits
    // would let it pass. The last text leaves its string open, and the message must then give the
    // line.
    for (const BadCase c : {BadCase{"", "show"}, BadCase{"show = \"relative/path\"", "show"},
                            BadCase{"show = 3", "show"}, BadCase{"show = \"/s\"\nminutes = 0", "minutes"},
                            BadCase{"show = \"/s\"\nminutes = -1", "minutes"},
                            BadCase{"show = \"/s\"\nminutes = 1441", "minutes"},
                            BadCase{"show = \"/s\"\nminutes = \"5\"", "minutes"},
                            BadCase{"show = \"/s\"\nminutes = nan", "minutes"}, BadCase{"show = \"/s\nx", "line 1"}}) {
        try {
            ParseIdleSettings(c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.Names), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace qs::idle
