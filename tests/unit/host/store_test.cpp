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
    void WriteFile(const std::string& text) {
        fs::create_directories(folder_);
        std::ofstream(folder_ + "/user.store", std::ios::binary) << text;
    }

    test::TempDir dir_;
    std::string root_ = dir_.Path();
    std::string folder_ = root_ + "/config/lumoquill";
};

TEST(StoreFormat, RoundTripsEveryByteInKeysNamesAndTexts) {
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    StoreContents c;
    c["\\Software\\Lumoquill\\Title \"q\" \\ \n]"].Set("Effect", StoreValue::FromSz(allBytes));
    c["\\Software\\Lumoquill\\Title \"q\" \\ \n]"].Set("Seconds", StoreValue::FromDword(0xFFFFFFFFu));
    c["k2"].Set(std::string("na\0me", 5), StoreValue::FromSz(""));
    c["empty key"];
    std::string text = SerializeStore(c);
    // Every byte of the file is printable ASCII or a line break.
    for (unsigned char ch : text) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << int(ch);
    EXPECT_EQ(ParseStore(text), c);
}

TEST(StoreFormat, DamagedFilesFailWithTheLine) {
    const std::string head = "lumoquill-store 1\n";
    struct Case {
        std::string Text;
        std::string Expect;
    } cases[] = {
        {"", "empty"},
        {"something else\nend\n", "line 1"},
        {head, "cut off"},
        {head + "key \"k\"\ndword \"a\" 1\n", "cut off"},
        {head + "key \"k\"\ndword \"a\" 1\nend", "line break"},
        {head + "dword \"a\" 1\nend\n", "value before any key"},
        {head + "key \"k\"\ndword \"a\" 4294967296\nend\n", "out of range"},
        {head + "key \"k\"\ndword \"a\" -1\nend\n", "bad number"},
        // Bytes above 0x7F in a number (a damaged file) are no digits in any locale.
        {head + "key \"k\"\ndword \"a\" 1\xB2\nend\n", "bad number"},
        {head + "key \"k\"\ndword \"a\" \xFF\xE9\nend\n", "bad number"},
        {head + "key \"k\"\nsz \"a\" \"unterminated\nend\n", "unterminated"},
        {head + "key \"k\"\nsz \"a\" \"\\q\"\nend\n", "bad escape"},
        {head + "key \"k\"\nsz \"a\" \"\\x4g\"\nend\n", "hex"},
        {head + "key \"k\"\nkey \"k\"\nend\n", "twice"},
        {head + "key \"k\"\ndword \"a\" 1\ndword \"a\" 2\nend\n", "twice"},
        {head + "key \"k\"\nbinary \"a\" 1\nend\n", "unknown"},
        {head + "key \"k\" trailing\nend\n", "unexpected text"},
        {head + "end\nkey \"k\"\n", "after the end"},
    };
    for (const auto& c : cases) {
        try {
            ParseStore(c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expect), std::string::npos) << e.what();
        }
    }
}

TEST_F(StoreTest, MissingFolderAndFileReadEmpty) {
    FileStore store(folder_);
    EXPECT_TRUE(store.ReadAll().empty());
    EXPECT_EQ(store.ReadKey("\\Software\\Lumoquill\\X"), std::nullopt);
}

TEST_F(StoreTest, WritesCreateFolderPrivateAndKeepOtherKeys) {
    FileStore store(folder_);
    store.UpdateKey("A", [](StoreKey& k) { k.Set("Seconds", StoreValue::FromDword(7)); });
    store.UpdateKey("B", [](StoreKey& k) { k.Set("Effect", StoreValue::FromSz("\x01\x02")); });
    store.UpdateKey("A", [](StoreKey& k) { k.Set("Loop", StoreValue::FromDword(1)); });
    struct stat st {};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    FileStore again(folder_);
    auto a = again.ReadKey("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Values().size(), 2u);
    EXPECT_EQ(*a->Find("Seconds"), StoreValue::FromDword(7));
    EXPECT_EQ(again.ReadKey("B")->Find("Effect")->Sz, "\x01\x02");
}

TEST_F(StoreTest, DamagedFileIsAnErrorNotAnEmptyStore) {
    WriteFile("lumoquill-store 1\nkey \"A\"\ndword \"Seconds\" 5\n");
    FileStore store(folder_);
    EXPECT_THROW(store.ReadKey("A"), StoreError);
    // A write must not paper over the damage either.
    EXPECT_THROW(store.UpdateKey("A", [](StoreKey&) {}), StoreError);
}

TEST_F(StoreTest, RefusesSymlinks) {
    fs::create_directories(folder_);
    std::ofstream(root_ + "/elsewhere") << "lumoquill-store 1\nend\n";
    fs::create_symlink(root_ + "/elsewhere", folder_ + "/user.store");
    FileStore store(folder_);
    EXPECT_THROW(store.ReadAll(), StoreError);
    EXPECT_THROW(store.UpdateKey("A", [](StoreKey&) {}), StoreError);

    fs::create_directories(root_ + "/real");
    fs::create_symlink(root_ + "/real", root_ + "/linked");
    FileStore linkedFolder(root_ + "/linked");
    EXPECT_THROW(linkedFolder.UpdateKey("A", [](StoreKey&) {}), StoreError);
    EXPECT_TRUE(fs::is_empty(root_ + "/real"));
}

TEST_F(StoreTest, WriteKilledMidwayLeavesPreviousStoreIntact) {
    FileStore store(folder_);
    store.UpdateKey("K", [](StoreKey& k) { k.Set("Seconds", StoreValue::FromDword(11)); });
    const std::string before = SerializeStore(store.ReadAll());

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileStore s(folder_);
        // Large enough that writing and flushing it takes a while after the temporary file appears.
        s.UpdateKey("K", [](StoreKey& k) {
            k.Set("Seconds", StoreValue::FromDword(99));
            k.Set("Big", StoreValue::FromSz(std::string(64u << 20, 'x')));
        });
        ::_exit(0);
    }
    const std::string temp = folder_ + "/user.store.tmp." + std::to_string(child);
    bool seen = false;
    for (int i = 0; i < 200000 && !seen; ++i) {
        seen = fs::exists(temp);
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(seen) << "the writer never created its temporary file";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be killed";

    EXPECT_EQ(SerializeStore(FileStore(folder_).ReadAll()), before);
    // The next writer clears the dead writer's leftovers and succeeds.
    store.UpdateKey("K", [](StoreKey& k) { k.Set("Loop", StoreValue::FromDword(1)); });
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(store.ReadKey("K")->Find("Seconds")->Dword, 11u);
}

TEST_F(StoreTest, ConcurrentWritersLoseNoUpdate) {
    FileStore(folder_).UpdateKey("K", [](StoreKey&) {});
    constexpr int kRounds = 40;
    std::vector<pid_t> children;
    for (const char* name : {"a", "b"}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileStore s(folder_);
            for (int i = 0; i < kRounds; ++i) {
                s.UpdateKey("K", [&](StoreKey& k) {
                    const StoreValue* v = k.Find(name);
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
        test::EnvGuard xdg("XDG_CONFIG_HOME", "/x/conf");
        EXPECT_EQ(FileStore::DefaultFolder(), "/x/conf/lumoquill");
    }
    test::EnvGuard xdg("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(FileStore::DefaultFolder(), "/home/u/.config/lumoquill");
}

}  // namespace
}  // namespace qs
