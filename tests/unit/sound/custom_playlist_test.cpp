// The personal playlist in the per-user store and the editor's list rules.
#include "sound/CustomPlayList.h"

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "package/Settings.h"
#include "sound/PlaylistEditorModel.h"

namespace qs {
namespace {

class CustomPlayListTest : public ::testing::Test {
protected:
    // Writes values directly, without SaveCustomPlayList, so a test can set up gaps, empty texts
    // and numbers.
    void Store(const std::vector<std::pair<std::string, StoreValue>>& values) {
        store_.UpdateKey(PlayListKeyPath(kTitle), [&](StoreKey& key) {
            for (const auto& [name, value] : values) key.Set(name, value);
        });
    }
    // Reads the key from the store again, so it shows what was saved; the key must already exist.
    StoreKey Key() const { return store_.ReadKey(PlayListKeyPath(kTitle)).value(); }

    static constexpr const char* kTitle = "Autumn Walk";
    test::TempDir dir_;
    // Declared after dir_ because its path comes from dir_; it is also destroyed first, while the
    // folder object still exists.
    FileStore store_{dir_.File("store")};
};

TEST_F(CustomPlayListTest, NoKeyIsAnEmptyList) {
    EXPECT_TRUE(LoadCustomPlayListNoWindow(store_, kTitle).empty());
    EXPECT_TRUE(LoadCustomPlayList(store_, kTitle).empty());
}

TEST_F(CustomPlayListTest, GapsEndTheListAndEmptyValuesDifferForPlayerAndEditor) {
    Store({{"item0", StoreValue::FromSz("/a.mp3")},
           {"item1", StoreValue::FromSz("")},
           {"item2", StoreValue::FromSz("/c.mp3")},
           {"item4", StoreValue::FromSz("/after-gap.mp3")}});
    // Reading counts up from item0 and stops at the first missing name: item3 is absent, so item4
    // is never reached. The player's list keeps the empty item1 as an entry of its own.
    EXPECT_EQ(LoadCustomPlayListNoWindow(store_, kTitle), (std::vector<std::string>{"/a.mp3", "", "/c.mp3"}));
    const std::vector<std::string> lines = LoadCustomPlayList(store_, kTitle);
    EXPECT_EQ(lines, (std::vector<std::string>{"/a.mp3", "/c.mp3"}));
    // Saving what the editor shows closes the gap.
    ASSERT_TRUE(SaveCustomPlayList(store_, kTitle, lines));
    // Two lines go to item0 and item1, and item2 is deleted; otherwise the old /c.mp3 there would
    // be read a second time.
    EXPECT_EQ(LoadCustomPlayListNoWindow(store_, kTitle), lines);
}

TEST_F(CustomPlayListTest, ShrinkingDeletesOnlyTheValueAfterTheList) {
    ASSERT_TRUE(SaveCustomPlayList(store_, kTitle, {"/1", "/2", "/3", "/4", "/5"}));
    // Two lines overwrite item0 and item1 and delete item2. That single gap is enough to end later
    // reads, although item3 and item4 remain.
    ASSERT_TRUE(SaveCustomPlayList(store_, kTitle, {"/x", "/y"}));
    const StoreKey key = Key();
    EXPECT_EQ(key.Find("item0")->Sz, "/x");
    EXPECT_EQ(key.Find("item1")->Sz, "/y");
    EXPECT_EQ(key.Find("item2"), nullptr);
    EXPECT_EQ(key.Find("item3")->Sz, "/4");  // left in place, never read back
    EXPECT_EQ(key.Find("item4")->Sz, "/5");
    EXPECT_EQ(LoadCustomPlayListNoWindow(store_, kTitle), (std::vector<std::string>{"/x", "/y"}));
}

TEST_F(CustomPlayListTest, SavingAnEmptyListDeletesItem0) {
    ASSERT_TRUE(SaveCustomPlayList(store_, kTitle, {"/1", "/2"}));
    ASSERT_TRUE(SaveCustomPlayList(store_, kTitle, {}));
    // With no lines, the value after the list is item0 itself, so the leftover item1 can't be
    // reached.
    EXPECT_EQ(Key().Find("item0"), nullptr);
    EXPECT_NE(Key().Find("item1"), nullptr);
    EXPECT_TRUE(LoadCustomPlayList(store_, kTitle).empty());
}

TEST_F(CustomPlayListTest, AValueThatIsNotTextFailsTheRead) {
    Store({{"item0", StoreValue::FromSz("/a.mp3")}, {"item1", StoreValue::FromDword(7)}});
    // The valid item0 is not returned as a partial list; one value of the wrong type fails the
    // whole read in both loaders.
    EXPECT_THROW(LoadCustomPlayListNoWindow(store_, kTitle), PlayListError);
    EXPECT_THROW(LoadCustomPlayList(store_, kTitle), PlayListError);
}

TEST_F(CustomPlayListTest, AStoreThatCannotBeWrittenLosesTheEdit) {
    // A plain file can't hold a folder, so the write fails whatever permissions the test runs
    // with. The failure comes back as false, not as an exception.
    test::WriteFileBytes(dir_.File("blocked"), {});
    FileStore blocked(dir_.File("blocked") + "/store");  // a file where its folder should be
    EXPECT_FALSE(SaveCustomPlayList(blocked, kTitle, {"/a"}));
}

TEST(PlaylistEditorModelTest, ButtonsFollowTheList) {
    PlaylistEditorModel m;
    m.UpdateButtons();
    EXPECT_FALSE(m.ButtonsEnabled);
    m.Add({"/a", "/b", "/a"});  // duplicates stay
    EXPECT_EQ(m.Lines.size(), 3u);
    // Adding to an empty list selects its first line and enables the buttons without a separate
    // UpdateButtons call. A selection of -1 means there is no line to select.
    EXPECT_EQ(m.Selected, 0);
    EXPECT_TRUE(m.ButtonsEnabled);
    m.RemoveAll();
    EXPECT_FALSE(m.ButtonsEnabled);
    EXPECT_EQ(m.Selected, -1);
}

TEST(PlaylistEditorModelTest, RemoveSelectsTheNextLineOrTheOneBefore) {
    struct Case {
        int selected;
        std::vector<std::string> left;
        int selectedAfter;
    };
    // The index stays put unless it falls off the end. Removing 1 leaves /a, /c with index 1 now
    // on /c; removing 2 leaves two lines, so the selection drops to 1.
    for (const Case& c : {Case{0, {"/b", "/c"}, 0}, Case{1, {"/a", "/c"}, 1}, Case{2, {"/a", "/b"}, 1}}) {
        PlaylistEditorModel m;
        m.Add({"/a", "/b", "/c"});
        m.Selected = c.selected;
        m.Remove();
        EXPECT_EQ(m.Lines, c.left);
        EXPECT_EQ(m.Selected, c.selectedAfter);
    }
    PlaylistEditorModel only;
    only.Add({"/a"});
    only.Remove();
    EXPECT_TRUE(only.Lines.empty());
    EXPECT_FALSE(only.ButtonsEnabled);
}

TEST(PlaylistEditorModelTest, UpAndDownStopAtTheEnds) {
    PlaylistEditorModel m;
    m.Add({"/a", "/b", "/c"});
    m.Up();  // first line: nothing
    EXPECT_EQ(m.Lines, (std::vector<std::string>{"/a", "/b", "/c"}));
    // The selection travels with the moved line: /a goes from 0 to 1 (/b, /a, /c), then to 2 (/b,
    // /c, /a). If it stayed at 0, the second call would move /b instead.
    m.Down();
    m.Down();
    EXPECT_EQ(m.Lines, (std::vector<std::string>{"/b", "/c", "/a"}));
    EXPECT_EQ(m.Selected, 2);
    m.Down();  // last line: nothing
    EXPECT_EQ(m.Selected, 2);
    m.Up();
    EXPECT_EQ(m.Lines, (std::vector<std::string>{"/b", "/a", "/c"}));
    EXPECT_EQ(m.Selected, 1);
}

}  // namespace
}  // namespace qs
