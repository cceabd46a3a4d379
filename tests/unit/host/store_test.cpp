/*
 * Tests the text format of the settings store and the file handling around it. ParseStore and
 * SerializeStore are checked on strings alone, above all for how damage is confined to one key and
 * kept when the text is written back. FileStore is then checked on a real folder: an update reads
 * the file, changes one key and replaces the file, leaving the other keys as they were. Two tests
 * fork real processes, one to kill a writer midway and one to let two writers compete.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EnvGuard.h"
#include "TestFiles.h"
#include "package/Store.h"

namespace fs = std::filesystem;

namespace qs {
namespace {

class StoreTest : public ::testing::Test {
protected:
    // Puts text in place without going through FileStore, so a test can start from a damaged file.
    void WriteFile(const std::string& text) {
        fs::create_directories(folder_);
        std::ofstream(folder_ + "/user.store", std::ios::binary) << text;
    }

    test::TempDir dir_;
    std::string root_ = dir_.Path();
    // Two levels below the temporary folder, neither of which exists at the start, so a first
    // write has to create both.
    std::string folder_ = root_ + "/config/lumoquill";
};

TEST(StoreFormat, RoundTripsEveryByteInKeysNamesAndTexts) {
    // All 256 byte values, including zero, quotes, backslashes and line breaks, which the format
    // has to escape.
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    StoreContents c;
    c.Keys["\\Software\\Lumoquill\\Title \"q\" \\ \n]"].Set("Effect", StoreValue::FromSz(allBytes));
    c.Keys["\\Software\\Lumoquill\\Title \"q\" \\ \n]"].Set("Seconds", StoreValue::FromDword(0xFFFFFFFFu));
    // The explicit length 5 keeps the zero byte inside the name; its value is an empty text, which
    // must stay distinct from no value.
    c.Keys["k2"].Set(std::string("na\0me", 5), StoreValue::FromSz(""));
    // The subscript alone creates the key. A key without values has to survive the round trip too.
    c.Keys["empty key"];
    std::string text = SerializeStore(c);
    // Every byte of the file is printable ASCII or a line break.
    for (unsigned char ch : text) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << int(ch);
    EXPECT_EQ(ParseStore(text), c);
}

// A line that cannot be read marks its own key as damaged, with the line number and a reason, and
// parsing goes on with the next key. For example 4294967296 is one more than 32 bits can hold, and
// "a" beside "A" is a duplicate because names ignore case.
TEST(StoreFormat, DamageStaysInTheKeyItTouches) {
    const std::string head = "lumoquill-store 1\n";
    const std::string good = "key \"good\"\ndword \"a\" 1\n";
    // Each damaged line sits in key "k" between two good keys; "good" and "z" read as before.
    struct Case {
        std::string Lines;
        std::string Expect;
    } cases[] = {
        {"dword \"a\" 4294967296\n", "out of range"},
        {"dword \"a\" -1\n", "bad number"},
        // Bytes above 0x7F in a number (a damaged file) are no digits in any locale.
        {"dword \"a\" 1\xB2\n", "bad number"},
        {"dword \"a\" \xFF\xE9\n", "bad number"},
        {"sz \"a\" \"unterminated\n", "unterminated"},
        {"sz \"a\" \"\\q\"\n", "bad escape"},
        {"sz \"a\" \"\\x4g\"\n", "hex"},
        {"dword \"a\" 1\ndword \"A\" 2\n", "twice"},
        {"binary \"a\" 1\n", "unknown"},
        {"dword \"a\" 1 trailing\n", "unexpected text"},
        {"\x01\x02\xFF\n", "unknown"},
    };
    for (const auto& c : cases) {
        const StoreContents parsed =
            ParseStore(head + good + "key \"k\"\ndword \"before\" 5\n" + c.Lines + "key \"z\"\nsz \"b\" \"t\"\nend\n");
        ASSERT_EQ(parsed.Keys.size(), 3u) << c.Lines;
        const StoreKey& k = parsed.Keys.at("k");
        EXPECT_TRUE(k.Damaged()) << c.Lines;
        EXPECT_NE(k.Damage().find(c.Expect), std::string::npos) << k.Damage();
        EXPECT_NE(k.Damage().find("line "), std::string::npos) << k.Damage();
        // The value read before the bad line stays available in the damaged key.
        EXPECT_EQ(k.Find("before")->Dword, 5u);
        EXPECT_FALSE(parsed.Keys.at("good").Damaged());
        EXPECT_EQ(parsed.Keys.at("good").Find("a")->Dword, 1u);
        EXPECT_FALSE(parsed.Keys.at("z").Damaged());
        EXPECT_EQ(parsed.Keys.at("z").Find("b")->Sz, "t");
        // Damage inside a key is reported on that key and does not raise the flag for the file as
        // a whole.
        EXPECT_FALSE(parsed.FileDamaged);
        // Written back, the damage reads as damage again and the rest as it was.
        EXPECT_EQ(ParseStore(SerializeStore(parsed)).Keys, parsed.Keys) << c.Lines;
    }
}

TEST(StoreFormat, DamageOutsideAnyKey) {
    const std::string head = "lumoquill-store 1\n";
    struct Case {
        std::string Text;
        bool LastKeyDamaged;
    } cases[] = {
        {"", false},
        {"something else\nkey \"k\"\nend\n", false},
        {head + "key \"k\"\ndword \"a\" 1\n", true},          // cut off before the end line
        {head + "key \"k\"\ndword \"a\" 1\nend", true},       // last line without its break
        {head + "dword \"a\" 1\nkey \"k\"\nend\n", false},   // a value before any key is stray
        {head + "key \"k\nkey \"k\"\nend\n", false},          // a damaged key line and its values
        {head + "key \"k\"\nend\nkey \"x\"\n", false},       // text after the end line
    };
    for (const auto& c : cases) {
        const StoreContents parsed = ParseStore(c.Text);
        EXPECT_TRUE(parsed.Damaged()) << c.Text;
        // Some texts never yield a readable key "k", so its state is checked only when it is
        // there. A missing end line damages the last key, since more of its values may have been
        // cut off.
        if (parsed.Keys.count("k")) {
            EXPECT_EQ(parsed.Keys.at("k").Damaged(), c.LastKeyDamaged) << c.Text;
        }
        // Lines after the end line are not taken in as keys.
        EXPECT_EQ(parsed.Keys.count("x"), 0u);
    }
    // Values under a key line that cannot be read belong to no key.
    const StoreContents stray = ParseStore(head + "key \"k\\x\ndword \"a\" 1\nkey \"m\"\ndword \"b\" 2\nend\n");
    // The two stray lines are the unreadable key line and the value below it. Attaching that value
    // to a neighbouring key would put it under the wrong title. Both lines are kept when the
    // contents are written back.
    EXPECT_EQ(stray.StrayLines.size(), 2u);
    EXPECT_FALSE(stray.Keys.at("m").Damaged());
    EXPECT_EQ(ParseStore(SerializeStore(stray)), stray);
}

TEST(StoreFormat, KeysAndNamesCompareWithoutCase) {
    const StoreContents parsed = ParseStore(
        "lumoquill-store 1\nkey \"\\\\Software\\\\Lumoquill\\\\Autumn Walk\"\ndword \"Seconds\" 9\nend\n");
    // The lookup spells the path in another case than the file does and must still find the key.
    const StoreKey& k = parsed.Keys.at("\\SOFTWARE\\lumoquill\\autumn walk");
    EXPECT_EQ(k.Find("SECONDS")->Dword, 9u);
    StoreKey edited = k;
    // Setting a name in another case replaces the existing value and adds no second one, hence the
    // count of 1 below.
    edited.Set("seconds", StoreValue::FromDword(3));
    EXPECT_EQ(edited.Values().size(), 1u);
    EXPECT_EQ(edited.Find("Seconds")->Dword, 3u);
    EXPECT_TRUE(edited.Erase("sEcOnDs"));
    // A second key line differing only in case is the same key listed twice.
    EXPECT_TRUE(ParseStore("lumoquill-store 1\nkey \"a\"\nkey \"A\"\nend\n").Keys.at("a").Damaged());
}

TEST_F(StoreTest, MissingFolderAndFileReadEmpty) {
    FileStore store(folder_);
    EXPECT_TRUE(store.ReadAll().Keys.empty());
    // A key that is not there gives nullopt, which differs from a key that exists but has no
    // values.
    EXPECT_EQ(store.ReadKey("\\Software\\Lumoquill\\X"), std::nullopt);
}

TEST_F(StoreTest, WritesCreateFolderPrivateAndKeepOtherKeys) {
    FileStore store(folder_);
    store.UpdateKey("A", [](StoreKey& k) { k.Set("Seconds", StoreValue::FromDword(7)); });
    store.UpdateKey("B", [](StoreKey& k) { k.Set("Effect", StoreValue::FromSz("\x01\x02")); });
    // The second write to "A" must keep the Seconds written by the first, so the key ends up with
    // two values.
    store.UpdateKey("A", [](StoreKey& k) { k.Set("Loop", StoreValue::FromDword(1)); });
    struct stat st {};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    // The settings folder has to be accessible to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second store object on the same folder shows that the values came from disk.
    FileStore again(folder_);
    auto a = again.ReadKey("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Values().size(), 2u);
    EXPECT_EQ(*a->Find("Seconds"), StoreValue::FromDword(7));
    EXPECT_EQ(again.ReadKey("B")->Find("Effect")->Sz, "\x01\x02");
}

TEST_F(StoreTest, WritingADamagedKeyReplacesItsDamageAndKeepsACopy) {
    const std::string damaged =
        "lumoquill-store 1\nkey \"A\"\ndword \"Seconds\" 5x\ndword \"Loop\" 1\n"
        "key \"B\"\ndword \"Seconds\" 7\n"
        "key \"C\"\nsz \"Effect\" \"\\q\"\nend\n";
    // Key A has one bad number and one good line after it, B is intact, and C has a bad escape.
    WriteFile(damaged);
    FileStore store(folder_);
    EXPECT_TRUE(store.ReadKey("A")->Damaged());
    EXPECT_EQ(store.ReadKey("B")->Find("Seconds")->Dword, 7u);

    // The lower-case "a" addresses the damaged key "A". Writing to it clears its damage, after the
    // file as it was has been copied aside.
    store.UpdateKey("a", [](StoreKey& k) { k.Set("Seconds", StoreValue::FromDword(6)); });
    std::ifstream copy(store.DamagedCopyPath(), std::ios::binary);
    // The copy must match the old file byte for byte, so that whatever the rewrite dropped can
    // still be recovered.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), damaged);
    struct stat st {};
    // lstat looks at the copy itself and would not follow a link. The mode must be 0600, readable
    // and writable by the owner only.
    ASSERT_EQ(::lstat(store.DamagedCopyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const StoreContents after = store.ReadAll();
    const StoreKey& a = after.Keys.at("A");
    EXPECT_FALSE(a.Damaged());
    EXPECT_EQ(a.Find("Seconds")->Dword, 6u);
    // The good line that followed the bad one was kept, although the update did not touch it.
    EXPECT_EQ(a.Find("Loop")->Dword, 1u);
    EXPECT_EQ(after.Keys.at("B").Find("Seconds")->Dword, 7u);
    // The key nobody wrote keeps its damage.
    EXPECT_TRUE(after.Keys.at("C").Damaged());
}

// The second write replaces a readable file, so there is nothing to preserve and no copy may
// appear.
TEST_F(StoreTest, AnUndamagedWriteKeepsNoCopy) {
    FileStore store(folder_);
    store.UpdateKey("A", [](StoreKey& k) { k.Set("Seconds", StoreValue::FromDword(1)); });
    store.UpdateKey("A", [](StoreKey& k) { k.Set("Seconds", StoreValue::FromDword(2)); });
    EXPECT_FALSE(fs::exists(store.DamagedCopyPath()));
}

TEST_F(StoreTest, RefusesSymlinks) {
    fs::create_directories(folder_);
    // The link's target is a valid store, so the errors below come from the link and not from bad
    // contents. An update that changes nothing is refused as well.
    std::ofstream(root_ + "/elsewhere") << "lumoquill-store 1\nend\n";
    fs::create_symlink(root_ + "/elsewhere", folder_ + "/user.store");
    FileStore store(folder_);
    EXPECT_THROW(store.ReadAll(), StoreError);
    EXPECT_THROW(store.UpdateKey("A", [](StoreKey&) {}), StoreError);

    // Here the folder itself is the link. The update must fail before anything is created in the
    // folder it points to.
    fs::create_directories(root_ + "/real");
    fs::create_symlink(root_ + "/real", root_ + "/linked");
    FileStore linkedFolder(root_ + "/linked");
    EXPECT_THROW(linkedFolder.UpdateKey("A", [](StoreKey&) {}), StoreError);
    EXPECT_TRUE(fs::is_empty(root_ + "/real"));
}

TEST_F(StoreTest, WriteKilledMidwayLeavesPreviousStoreIntact) {
    FileStore store(folder_);
    store.UpdateKey("K", [](StoreKey& k) { k.Set("Seconds", StoreValue::FromDword(11)); });
    // Kept as text, to be compared with the store after the writer has been killed.
    const std::string before = SerializeStore(store.ReadAll());

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens its own FileStore and leaves through _exit, which skips the destructors and
    // exit handlers it inherited from the test process.
    if (child == 0) {
        FileStore s(folder_);
        // Large enough that writing and flushing it takes a while after the temporary file appears.
        s.UpdateKey("K", [](StoreKey& k) {
            k.Set("Seconds", StoreValue::FromDword(99));
            // 64 MiB of text, which gives the parent time to notice the temporary file before the
            // write is complete.
            k.Set("Big", StoreValue::FromSz(std::string(64u << 20, 'x')));
        });
        ::_exit(0);
    }
    // The temporary name ends in the writer's process id, so the parent can tell exactly which
    // file to watch for.
    const std::string temp = folder_ + "/user.store.tmp." + std::to_string(child);
    bool seen = false;
    // Polls every 50 microseconds, up to 200000 times, which allows at least 10 seconds before
    // giving up.
    for (int i = 0; i < 200000 && !seen; ++i) {
        seen = fs::exists(temp);
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // These checks come after waitpid, so the child has been collected even if one of them fails.
    // A child that finished normally would have replaced the store, and the comparison below would
    // then prove nothing.
    ASSERT_TRUE(seen) << "the writer never created its temporary file";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be killed";

    EXPECT_EQ(SerializeStore(FileStore(folder_).ReadAll()), before);
    // The next writer clears the dead writer's leftovers and succeeds.
    store.UpdateKey("K", [](StoreKey& k) { k.Set("Loop", StoreValue::FromDword(1)); });
    // The leftover file is gone and Seconds is still 11: the new update was built on the old
    // store, not on the killed writer's 99.
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(store.ReadKey("K")->Find("Seconds")->Dword, 11u);
}

TEST_F(StoreTest, ConcurrentWritersLoseNoUpdate) {
    // Creates the key without values, so both children start from an existing file.
    FileStore(folder_).UpdateKey("K", [](StoreKey&) {});
    constexpr int kRounds = 40;
    std::vector<pid_t> children;
    for (const char* name : {"a", "b"}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileStore s(folder_);
            for (int i = 0; i < kRounds; ++i) {
                // The old number is read inside the update, so reading and writing form one step.
                // Each child raises its own counter but rewrites the whole file; a write based on
                // an outdated read would undo the other's last increment. With 40 rounds each,
                // both counters must end at exactly 40.
                s.UpdateKey("K", [&](StoreKey& k) {
                    const StoreValue* v = k.Find(name);
                    // Find gives null in the first round, when the counter does not exist yet, and
                    // the count starts at 1.
                    k.Set(name, StoreValue::FromDword(v ? v->Dword + 1 : 1));
                });
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto k = FileStore(folder_).ReadKey("K");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->Find("a")->Dword, static_cast<uint32_t>(kRounds));
    EXPECT_EQ(k->Find("b")->Dword, static_cast<uint32_t>(kRounds));
}

TEST(StoreFolder, FollowsXdgConfigHome) {
    test::EnvGuard home("HOME", "/home/u");
    {
        // The guard's scope ends before the second one sets the variable again.
        test::EnvGuard xdg("XDG_CONFIG_HOME", "/x/conf");
        EXPECT_EQ(FileStore::DefaultFolder(), "/x/conf/lumoquill");
    }
    // A relative path in this variable is ignored, as the XDG rules require, and the folder falls
    // back to .config below HOME.
    test::EnvGuard xdg("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(FileStore::DefaultFolder(), "/home/u/.config/lumoquill");
}

}  // namespace
}  // namespace qs
