/*
 * Checks how user settings travel between the packaged header, the per-title key in the store file
 * and the dialog's state. Defaults come from the header and strings, stored values are laid over
 * them, and the result can be written back to the store or applied to a header. The fixture opens
 * a new FileStore for each read, so the values compared have been through the file on disk. The
 * dialog tests need no store: they fill a state from settings, change it and turn it back into
 * settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TestFiles.h"
#include "host/CfgBoxModel.h"
#include "package/Settings.h"

namespace fs = std::filesystem;

namespace qs {
namespace {

const std::string kTitle = "Autumn Walk";

// Some header fields have other names than the settings they feed: SizeMode 4 is read back as
// Stretch 4, and DisplaySeconds 8 as Seconds 8. The 0 and 1 flags become bools.
PackageHeader SampleHeader() {
    PackageHeader h;
    h.DisplaySeconds = 8;
    h.SizeMode = 4;
    h.DisplayOrder = 1;
    h.DesktopStart = 1;
    h.Loop = 1;
    h.Mute = 0;
    h.ShuffleMelody = 1;
    h.EffectSpeed = 6;
    h.PlayOneRandom = 0;
    h.ExitMouseMove = 1;
    h.ExitMouseButton = 1;
    h.ExitKeyboard = 0;
    h.ExitEsc = 1;
    h.DisableTwoMonitors = 0;
    return h;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        strings_.Title = kTitle;
        // Raw bytes, not text: each byte is the number of one effect.
        strings_.DefaultEffects = "\x01\x02\x03";
    }

    UserSettings Read() { return ReadUserSettings(store_(), kTitle, header_, strings_); }
    // Returns a new store object on the same folder at each call, so nothing held in memory by an
    // earlier one can satisfy a read.
    FileStore store_() { return FileStore(root_ + "/lumoquill"); }

    test::TempDir dir_;
    std::string root_ = dir_.Path();
    PackageHeader header_ = SampleHeader();
    PackageStrings strings_;
};

// Pins the names, their order and their types. Index 7, Effect, is the one text value because it
// holds a byte string; the rest are numbers. The playlist has a key of its own below the title's
// key.
TEST(SettingsTable, SixteenNamesInWriteOrder) {
    const char* expected[] = {"Seconds",      "Stretch",       "DisplayOrder",    "DesktopStart",
                              "Loop",         "Mute",          "ShuffleMelody",   "Effect",
                              "EffectSpeed",  "PlayOneRandom", "ExitMouseMove",   "ExitMouseButton",
                              "ExitKeyboard", "ExitESC",       "UseCustomPlaylist", "DisableTwoMonitors"};
    for (size_t i = 0; i < SettingDefs().size(); ++i) {
        EXPECT_STREQ(SettingDefs()[i].Name, expected[i]);
        EXPECT_EQ(SettingDefs()[i].Type, i == 7 ? StoreValueType::Sz : StoreValueType::Dword) << expected[i];
    }
    EXPECT_EQ(SettingsKeyPath("Autumn Walk"), "\\Software\\Lumoquill\\Autumn Walk");
    EXPECT_EQ(PlayListKeyPath("A"), "\\Software\\Lumoquill\\A\\PlayList");
}

TEST_F(SettingsStoreTest, NoKeyGivesPackagedDefaults) {
    UserSettings s = Read();
    EXPECT_EQ(s.Seconds, 8);
    EXPECT_EQ(s.Stretch, 4);
    EXPECT_EQ(s.DisplayOrder, 1);
    EXPECT_TRUE(s.DesktopStart);
    EXPECT_TRUE(s.Loop);
    EXPECT_FALSE(s.Mute);
    EXPECT_TRUE(s.ShuffleMelody);
    EXPECT_EQ(s.Effect, "\x01\x02\x03");
    EXPECT_EQ(s.EffectSpeed, 6);
    EXPECT_TRUE(s.ExitMouseMove && s.ExitMouseButton && !s.ExitKeyboard && s.ExitESC);
    // SampleHeader sets nothing for this setting; without a stored value it is off.
    EXPECT_FALSE(s.UseCustomPlaylist);
    EXPECT_FALSE(s.DisableTwoMonitors);
    EXPECT_FALSE(fs::exists(root_ + "/lumoquill")) << "reading must not create anything";
}

TEST_F(SettingsStoreTest, RoundTripsAllSixteenWithTheirTypes) {
    UserSettings w;
    w.Seconds = 120;
    w.Stretch = 5;
    w.DisplayOrder = 2;
    w.DesktopStart = false;
    w.Loop = false;
    w.Mute = true;
    w.ShuffleMelody = false;
    // The explicit length keeps the zero byte, at which a plain literal would end. The repeated 5
    // has to survive as well, since the store keeps the string as it is and does not tidy the
    // list.
    w.Effect = std::string("\x05\x05\x16\x00\x7f", 5);
    w.EffectSpeed = 10;
    w.PlayOneRandom = true;
    w.ExitMouseMove = false;
    w.ExitMouseButton = false;
    w.ExitKeyboard = true;
    w.ExitESC = false;
    w.UseCustomPlaylist = true;
    w.DisableTwoMonitors = true;
    FileStore store = store_();
    WriteUserSettings(store, kTitle, w);
    EXPECT_EQ(Read(), w);

    // Looks at the stored key itself: the values must lie in the order of SettingDefs, with bools
    // written as the numbers 1 and 0.
    auto key = store.ReadKey(SettingsKeyPath(kTitle));
    ASSERT_TRUE(key);
    ASSERT_EQ(key->Values().size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(key->Values()[i].first, SettingDefs()[i].Name);
        EXPECT_EQ(key->Values()[i].second.Type, SettingDefs()[i].Type);
    }
    EXPECT_EQ(key->Find("Mute")->Dword, 1u);
    EXPECT_EQ(key->Find("Loop")->Dword, 0u);
}

TEST_F(SettingsStoreTest, AnyNonZeroNumberReadsTrue) {
    FileStore store = store_();
    // Sets one value by hand. The other settings are absent from the key and fall back to the
    // defaults.
    store.UpdateKey(SettingsKeyPath(kTitle), [](StoreKey& k) { k.Set("Mute", StoreValue::FromDword(7)); });
    EXPECT_TRUE(Read().Mute);
}

// A stored value of the wrong type is an error, not a reason to fall back to the default. This
// holds for numbers, text and flags, and the message must contain the value's name.
TEST_F(SettingsStoreTest, WrongTypeFailsNamingTheValue) {
    struct Case {
        const char* Name;
        StoreValue Value;
    } cases[] = {{"Seconds", StoreValue::FromSz("10")}, {"Effect", StoreValue::FromDword(3)},
                 {"UseCustomPlaylist", StoreValue::FromSz("1")}};
    for (const auto& c : cases) {
        FileStore store = store_();
        store.UpdateKey(SettingsKeyPath(kTitle), [&](StoreKey& k) { k.Set(c.Name, c.Value); });
        try {
            Read();
            // Reached only when Read did not throw.
            ADD_FAILURE() << c.Name;
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Name), std::string::npos) << e.what();
        }
        // The cases share one store folder. Without this the bad value would still be there, and
        // the next case could fail on the wrong name.
        store.UpdateKey(SettingsKeyPath(kTitle), [&](StoreKey& k) { k.Erase(c.Name); });
    }
}

TEST_F(SettingsStoreTest, ADamagedLineFailsOnlyItsOwnTitleUntilTheTitleIsWritten) {
    fs::create_directories(root_ + "/lumoquill");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the first read. The damaged title is spelled in another case than kTitle and must still be
    // found; its bad line is the number 1 followed by the byte 0xB2.
    std::ofstream(root_ + "/lumoquill/user.store", std::ios::binary)
        << "lumoquill-store 1\n"
           "key \"\\\\software\\\\lumoquill\\\\AUTUMN WALK\"\ndword \"seconds\" 1\xB2\ndword \"mute\" 1\n"
           "key \"\\\\Software\\\\Lumoquill\\\\Autumn Walk\\\\PlayList\"\nsz \"Item0\" \"/music/a.ogg\"\n"
           "key \"\\\\Software\\\\Lumoquill\\\\Another Show\"\ndword \"Seconds\" 12\nend\n";
    EXPECT_THROW(Read(), SettingsError);
    EXPECT_EQ(ReadUserSettings(store_(), "Another Show", header_, strings_).Seconds, 12);
    // The playlist is a separate key, so damage in the title's own key does not reach it.
    EXPECT_EQ(store_().ReadKey(PlayListKeyPath(kTitle))->Find("Item0")->Sz, "/music/a.ogg");

    FileStore store = store_();
    UserSettings written = PackagedDefaults(header_, strings_);
    written.Seconds = 30;
    // Writing all the settings replaces the damaged values and makes the title readable again. The
    // earlier file is kept as a copy, and the other title's 12 seconds come through the rewrite.
    WriteUserSettings(store, kTitle, written);
    EXPECT_EQ(Read(), written);
    EXPECT_TRUE(fs::exists(store.DamagedCopyPath()));
    EXPECT_EQ(ReadUserSettings(store_(), "Another Show", header_, strings_).Seconds, 12);
}

TEST_F(SettingsStoreTest, KeyIsPerTitleNotPerFile) {
    FileStore store = store_();
    UserSettings other = Read();
    other.Effect = "\x09";
    WriteUserSettings(store, kTitle, other);
    // A second title written to the same file must leave the first one's Effect alone.
    WriteUserSettings(store, "Another Show", PackagedDefaults(header_, strings_));
    EXPECT_EQ(Read().Effect, "\x09");
}

// Values present in the key replace those in the settings, absent ones stay (Stretch is still 4
// from the header), and unknown names are ignored without an error.
TEST(SettingsMerge, OnlyExistingValuesOverride) {
    UserSettings s = PackagedDefaults(SampleHeader(), PackageStrings{});
    StoreKey key;
    key.Set("Seconds", StoreValue::FromDword(120));
    key.Set("UnknownValue", StoreValue::FromSz("ignored"));
    MergeStoredSettings(&key, s);
    EXPECT_EQ(s.Seconds, 120);
    EXPECT_EQ(s.Stretch, 4);
    // A null key stands for a title with nothing stored and changes nothing, so the 120 merged
    // before remains.
    MergeStoredSettings(nullptr, s);
    EXPECT_EQ(s.Seconds, 120);
}

TEST(SettingsMerge, ApplyToHeaderWritesEffectiveValues) {
    PackageHeader h = SampleHeader();
    UserSettings s = PackagedDefaults(h, PackageStrings{});
    s.Seconds = 3;
    s.DisableTwoMonitors = true;
    // Overwrites the header with the settings in force, bools as 0 or 1. ExitEsc stays 1 because
    // the settings were themselves derived from this header.
    ApplyToHeader(s, h);
    EXPECT_EQ(h.DisplaySeconds, 3);
    EXPECT_EQ(h.DisableTwoMonitors, 1);
    EXPECT_EQ(h.ExitEsc, 1);
}

// Starts from the opposite of the wanted result, so each of the four flags has to be changed by
// the call.
TEST(SettingsMerge, PresentationForcesEscapeOnly) {
    UserSettings s;
    s.ExitMouseMove = s.ExitMouseButton = s.ExitKeyboard = true;
    s.ExitESC = false;
    ForcePresentationExitConditions(s);
    EXPECT_FALSE(s.ExitMouseMove || s.ExitMouseButton || s.ExitKeyboard);
    EXPECT_TRUE(s.ExitESC);
}

// ---- the dialog's controls ----

UserSettings WithStretch(int stretch) {
    UserSettings s = PackagedDefaults(SampleHeader(), PackageStrings{});
    s.Stretch = stretch;
    return s;
}

// A stored code combines a size button with a random-position flag: 2 and 3 are None, 4 and 5 are
// ResizeBig, and the odd one of each pair is random. Position can be chosen for those two buttons
// only. Codes outside the table, such as 7 and -1, show as Resize and are stored back as 0.
TEST(CfgBox, StretchCodesShowAsButtonsAndStoreBack) {
    struct Case {
        int Stored;
        SizeButton Size;
        bool PosRandom;
        bool PositionEnabled;
        int StoredAgain;
    } cases[] = {
        {0, SizeButton::Resize, false, false, 0},   {1, SizeButton::Stretch, false, false, 1},
        {2, SizeButton::None, false, true, 2},      {3, SizeButton::None, true, true, 3},
        {4, SizeButton::ResizeBig, false, true, 4}, {5, SizeButton::ResizeBig, true, true, 5},
        {7, SizeButton::Resize, false, false, 0},   {-1, SizeButton::Resize, false, false, 0},
    };
    for (const auto& c : cases) {
        CfgBoxState st = FillCfgBox(WithStretch(c.Stored));
        EXPECT_EQ(st.Size, c.Size) << c.Stored;
        EXPECT_EQ(st.PosRandom, c.PosRandom) << c.Stored;
        EXPECT_EQ(st.PositionEnabled, c.PositionEnabled) << c.Stored;
        EXPECT_EQ(StoredFromCfgBox(st).Stretch, c.StoredAgain) << c.Stored;
    }
}

TEST(CfgBox, Stretch3ThenResizeStoresZero) {
    CfgBoxState st = FillCfgBox(WithStretch(3));
    // Setting the button alone does not update the dependent controls; SizeButtonClicked must
    // follow, as it is what turns PositionEnabled off. The random position chosen with code 3 then
    // no longer counts in the stored code.
    st.Size = SizeButton::Resize;
    SizeButtonClicked(st);
    EXPECT_FALSE(st.PositionEnabled);
    EXPECT_EQ(StoredFromCfgBox(st).Stretch, 0);
}

// The dialog stores what it shows, so opening and accepting it changes values beyond its range:
// 120 seconds become 60, and a speed of 0 is shown as 1.
TEST(CfgBox, SecondsAndSpeedShowClampedAndStoreWhatIsShown) {
    UserSettings s = WithStretch(0);
    s.Seconds = 120;
    s.EffectSpeed = 0;
    CfgBoxState st = FillCfgBox(s);
    EXPECT_EQ(st.Seconds, 60);
    EXPECT_EQ(st.Speed, 1);
    EXPECT_EQ(StoredFromCfgBox(st).Seconds, 60);
}

TEST(CfgBox, OrderTagKeepsStoredOrder) {
    for (int order : {0, 1, 2, 9, -1}) {
        UserSettings s = WithStretch(0);
        s.DisplayOrder = order;
        // An order outside 0..2 is kept in the tag and stored back unchanged.
        EXPECT_EQ(StoredFromCfgBox(FillCfgBox(s)).DisplayOrder, order);
    }
}

TEST(CfgBox, AllExitConditionsOffLeavesKeyboardOn) {
    UserSettings s = WithStretch(0);
    s.ExitMouseMove = s.ExitMouseButton = s.ExitKeyboard = s.ExitESC = false;
    CfgBoxState st = FillCfgBox(s);
    // The array order is mouse move, mouse button, keyboard, Escape. With all four off there would
    // be no way to end the show, so filling the dialog switches the keyboard on.
    EXPECT_EQ(st.Exit, (std::array<bool, 4>{false, false, true, false}));
    UserSettings stored = StoredFromCfgBox(st);
    EXPECT_TRUE(stored.ExitKeyboard);
}

TEST(CfgBox, UncheckingTheLastExitConditionRechecksIt) {
    CfgBoxState st;
    st.Exit = {false, true, false, false};
    // The mouse button is the last condition left, so clearing it is undone at once. After Escape
    // is set, the same call succeeds.
    ExitBoxSet(st, ExitBox::MouseButton, false);
    EXPECT_TRUE(st.Exit[1]);
    ExitBoxSet(st, ExitBox::Escape, true);
    ExitBoxSet(st, ExitBox::MouseButton, false);
    EXPECT_EQ(st.Exit, (std::array<bool, 4>{false, false, false, true}));
}

TEST(CfgBox, EffectBytesThroughTheList) {
    UserSettings s = WithStretch(0);
    // Effect byte n maps to list index n - 1: 5 sets index 4 and 0x16 (22) sets index 21. The
    // repeated 5 counts once, while 0, 0x79 (121) and 0xFF lie outside 1..120 and are dropped.
    s.Effect = std::string("\x05\x05\x16\x00\x79\xff", 6);
    CfgBoxState st = FillCfgBox(s);
    EXPECT_TRUE(st.Effects[4]);
    EXPECT_TRUE(st.Effects[21]);
    EXPECT_EQ(std::count(st.Effects.begin(), st.Effects.end(), true), 2);
    // Storing walks the list in index order, so the bytes come out ascending and without repeats.
    EXPECT_EQ(StoredFromCfgBox(st).Effect, "\x05\x16");
    st.Effects.fill(true);
    std::string all;
    for (int b = 1; b <= 120; ++b) all += static_cast<char>(b);
    EXPECT_EQ(StoredFromCfgBox(st).Effect, all);
}

// Holds for values the dialog can show as they are: seconds and speed within its limits, effect
// bytes ascending and unique, and at least one exit condition on.
TEST(CfgBox, FillThenStoreKeepsEverySetting) {
    UserSettings s = WithStretch(5);
    s.Seconds = 17;
    s.Effect = "\x01\x09";
    s.Mute = true;
    s.UseCustomPlaylist = true;
    s.DisableTwoMonitors = true;
    s.PlayOneRandom = true;
    EXPECT_EQ(StoredFromCfgBox(FillCfgBox(s)), s);
}

}  // namespace
}  // namespace qs
