/*
 * Builds caption tables from literal text and checks what Lookup gives back. A key without an
 * entry comes back unchanged, so the English caption is its own fallback, and LookupCaption does
 * the same when there is no table.
 */
#include <gtest/gtest.h>

#include "host/CaptionTable.h"

namespace qs {
namespace {

TEST(CaptionTable, OnlyLinesUnderTheScreenSaverHeaderCount) {
    CaptionTable t = CaptionTable::Build(
        "Close=Before any header\r\n"
        "[Screen Saver]\r\n"
        "Close=Bracketed header\r\n"
        "Screen Saver\r\n"
        "Close=Schliessen\r\n"
        "Close=Second one loses\r\n"
        "&Mute sounds=&Stumm\r\n"
        "About=Info=mit Gleichheitszeichen\r\n"
        "Playlist Editor\r\n"
        "Select All=Not for this window\r\n");
    EXPECT_EQ(t.Lookup("Close"), "Schliessen");
    EXPECT_EQ(t.Lookup("&Mute sounds"), "&Stumm");
    EXPECT_EQ(t.Lookup("About"), "Info=mit Gleichheitszeichen");
    EXPECT_EQ(t.Lookup("Select All"), "Select All");
    EXPECT_EQ(t.Lookup("close"), "close") << "keys compare case-sensitively";
    // The repeated Close is counted although Lookup answers with the first: two Close lines, &Mute
    // sounds and About make 4.
    EXPECT_EQ(t.Size(), 4u);
}

TEST(CaptionTable, LineBreaksTravelAsHash13) {
    CaptionTable t = CaptionTable::Build("Screen Saver\nFirst#13Second=Erste#13Zweite\n");
    EXPECT_EQ(t.Lookup("First\nSecond"), "Erste\nZweite");
    // A CR LF in the key finds the same entry as a bare LF.
    EXPECT_EQ(t.Lookup("First\r\nSecond"), "Erste\nZweite");
    EXPECT_EQ(t.Lookup("FirstSecond"), "FirstSecond");
}

TEST(CaptionTable, EmptyTableOrNoneLeavesEnglish) {
    EXPECT_EQ(LookupCaption(std::nullopt, "Close"), "Close");
    std::optional<CaptionTable> empty = CaptionTable::Build("");
    EXPECT_EQ(LookupCaption(empty, "About"), "About");
    EXPECT_EQ(empty->Size(), 0u);
}

}  // namespace
}  // namespace qs
