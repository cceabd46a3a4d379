/*
 * Checks which temporary and data folders result from given environment variables, and which
 * existing folders are turned down. The folder tests first point the variables at a fresh TempDir
 * or a fixed string through EnvGuard and only then ask, so the answer follows the test's setting
 * and not the machine's. TempFolder hands back either a path or an error text, so success is
 * asserted before the path is read. The last part pins the fixed file names and the data home
 * paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "EnvGuard.h"
#include "TestFiles.h"
#include "package/TempFiles.h"

namespace qs {
namespace {

using test::EnvGuard;
using test::TempDir;

TEST(TempFolder, IsCreatedPrivateUnderTheRuntimeFolder) {
    TempDir runtime;
    // The value ends in a slash, yet the expected path has just one before lumoquill, so joining
    // must not double it.
    EnvGuard env("XDG_RUNTIME_DIR", runtime.Path() + "/");
    auto folder = TempFolder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, runtime.Path() + "/lumoquill/");
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits; 0700 leaves the owner as the only one with access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(TempFilePath(TempName::Image, ".jpg"), runtime.Path() + "/lumoquill/SSIMG.jpg");
    // Asking again finds the same folder.
    EXPECT_EQ(*TempFolder(), *folder);
}

TEST(TempFolder, FallsBackToThePerUserFolderInTheSystemTemp) {
    TempDir tmp;
    EnvGuard runtime("XDG_RUNTIME_DIR", std::nullopt);
    EnvGuard env("TMPDIR", tmp.Path());
    EXPECT_EQ(SystemTempPath(), tmp.Path() + "/");
    auto folder = TempFolder();
    ASSERT_TRUE(folder) << folder.error();
    // The effective user id in the name keeps users apart in a shared temp folder: id 1000 gives
    // lumoquill-1000/.
    EXPECT_EQ(*folder, tmp.Path() + "/lumoquill-" + std::to_string(::geteuid()) + "/");
}

TEST(TempFolder, AMissingRuntimeFolderFallsBackToTheSystemTemp) {
    TempDir tmp;
    // The variable is set and absolute, but nothing exists there; that leads to the fallback, not
    // to an error.
    EnvGuard runtime("XDG_RUNTIME_DIR", tmp.Path() + "/gone");
    EnvGuard env("TMPDIR", tmp.Path());
    auto folder = TempFolder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, tmp.Path() + "/lumoquill-" + std::to_string(::geteuid()) + "/");
}

TEST(TempFolder, RelativeEnvironmentFoldersAreIgnored) {
    EnvGuard runtime("XDG_RUNTIME_DIR", "relative/run");
    EnvGuard tmp("TMPDIR", "relative");
    EXPECT_EQ(SystemTempPath(), "/tmp/");
}

// One kind of bad folder: make puts it at path, with elsewhere as a spare name for a link target,
// and reason is text the error must contain.
struct Refusal {
    const char* name;
    std::function<void(const std::string& path, const std::string& elsewhere)> make;
    const char* reason;
};

TEST(TempFolder, RefusesFoldersOthersCouldReachOrRedirect) {
    const Refusal cases[] = {
        {"symlink to a folder",
         [](const std::string& path, const std::string& elsewhere) {
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
         },
         "symlink"},
        {"group and world readable",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             // mkdir's mode is cut by the umask, so chmod sets the exact bits; with umask 077 a
             // plain mkdir of 0755 would give 0700.
             ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
         },
         "mode 0755"},
        {"group writable",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(path.c_str(), 0720), 0);
         },
         "open to other users"},
        {"a plain file", [](const std::string& path, const std::string&) { test::WriteFileBytes(path, {1}); },
         "not a directory"},
    };
    for (const auto& c : cases) {
        TempDir runtime;
        const std::string path = runtime.Path() + "/lumoquill";
        // The entry must exist before TempFolder runs, so that it meets this one instead of
        // creating its own.
        c.make(path, runtime.File("elsewhere"));
        EnvGuard env("XDG_RUNTIME_DIR", runtime.Path());
        auto folder = TempFolder();
        ASSERT_FALSE(folder) << c.name;
        EXPECT_NE(folder.error().find(c.reason), std::string::npos) << c.name << ": " << folder.error();
        // A refused folder shows up here as an empty path, not an error, so callers have to test
        // for it.
        EXPECT_EQ(TempFilePath(TempName::Melody, ".mp3"), "") << c.name;
    }
}

TEST(TempFolder, FixedNames) {
    // SSSND and SSSnd differ only in letter case, so the melody and the enter sound need a
    // case-sensitive file system to stay apart.
    const std::pair<TempName, const char*> names[] = {
        {TempName::Image, "SSIMG"},       {TempName::Preview, "SSIMG.BMP"},
        {TempName::DialogBanner, "SSIMGkk.BMP"}, {TempName::Background, "SSBG"},
        {TempName::Logo, "SSLG"},         {TempName::ExitBanner, "SSEB"},
        {TempName::Mask, "SSMASK"},       {TempName::Melody, "SSSND"},
        {TempName::EnterSound, "SSSnd"},  {TempName::Wallpaper, "SSWIMG"},
        {TempName::Data, "SSDATA.DAT"},
    };
    for (const auto& [name, text] : names) EXPECT_EQ(TempFileBase(name), text);
    EXPECT_EQ(MaskExtension(0), ".bmp");
    EXPECT_EQ(MaskExtension(1), ".png");
    EXPECT_EQ(MaskExtension(2), ".gif");
    EXPECT_EQ(MaskExtension(255), ".gif");
}

TEST(TempFolder, WindowsFolderFollowsTheDataHome) {
    {
        // The inner block ends this guard before another one takes the same variable.
        EnvGuard env("XDG_DATA_HOME", "/data/home/");
        EXPECT_EQ(WindowsFolder(), "/data/home/lumoquill");
    }
    EnvGuard data("XDG_DATA_HOME", std::nullopt);
    EnvGuard home("HOME", "/home/someone");
    EXPECT_EQ(WindowsFolder(), "/home/someone/.local/share/lumoquill");
    EXPECT_EQ(WindowsVersionCode(), -1);
}

}  // namespace
}  // namespace qs
