// Which places a module or Ruffle may be taken from: only where no one but the user and root can
// have put the file (the file, its folder and the folders above; a sticky folder above aside).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestFiles.h"
#include "platform/ModulePlaces.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Folders made here are 0755 whatever the umask of the run.
void Touch(const std::string& path, mode_t mode = 0644) {
    ::umask(022);
    // The umask set above makes each missing parent come out as 0755 (0777 without 022), so a case
    // starts with no folder writable by group or others.
    fs::create_directories(fs::path(path).parent_path());
    // The mode is set by chmod after the write, because at creation the umask would cut a wanted
    // 0666 down to 0644.
    test::WriteFileBytes(path, {'x'});
    ::chmod(path.c_str(), mode);
}

// Builds one layout per case in a fresh folder and compares the reason WhyNotTrusted gives; the
// ownership checks at the end run only as root.
TEST(ModulePlacesTest, AFileIsTrustedOnlyWhereNoOneElseCanHavePutIt) {
    const passwd* nobody = ::getpwnam("nobody");
    // Also false when there is no such account, so the skip below keeps the null pointer from
    // being read.
    const bool root = ::geteuid() == 0 && nobody;
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> make;  // gives the file to check
        const char* why;                                          // nullptr: trusted
    };
    const Case cases[] = {
        {"own folder", [](const std::string& d) { Touch(d + "/own/m.so"); return d + "/own/m.so"; }, nullptr},
        {"folder others write",
         [](const std::string& d) {
             // The folder is opened up only after Touch has made it. Its sticky bit does not help
             // here: it stops others from replacing existing files, not from adding new ones.
             Touch(d + "/shared/m.so");
             ::chmod((d + "/shared").c_str(), 01777);
             return d + "/shared/m.so";
         },
         "can be written by others"},
        {"folder the group writes",
         [](const std::string& d) {
             Touch(d + "/group/m.so");
             ::chmod((d + "/group").c_str(), 0775);
             return d + "/group/m.so";
         },
         "can be written by others"},
        {"file others write", [](const std::string& d) { Touch(d + "/open/m.so", 0666); return d + "/open/m.so"; },
         "can be written by others"},
        {"folder above others write",
         [](const std::string& d) {
             // The file and its folder stay closed to others; only the folder one level up is
             // open, where anyone could rename inner and put another in its place.
             Touch(d + "/above/inner/m.so");
             ::chmod((d + "/above").c_str(), 0777);
             return d + "/above/inner/m.so";
         },
         "can be written by others"},
        {"sticky folder above",
         [](const std::string& d) {
             // Same depth as the case before, but the sticky bit keeps others from renaming or
             // removing inner, so no reason is expected.
             Touch(d + "/tmp-like/inner/m.so");
             ::chmod((d + "/tmp-like").c_str(), 01777);
             return d + "/tmp-like/inner/m.so";
         },
         nullptr},
        {"link into a shared folder",
         [](const std::string& d) {
             Touch(d + "/drop/m.so");
             ::chmod((d + "/drop").c_str(), 01777);
             // The link's own folder is 0755, so the expected reason can only come from following
             // the link to its target's folder.
             fs::create_directories(d + "/linked");
             fs::create_symlink(d + "/drop/m.so", d + "/linked/m.so");
             return d + "/linked/m.so";
         },
         "can be written by others"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        ::chmod(dir.Path().c_str(), 0755);
        const std::string file = c.make(dir.Path());
        const std::string why = WhyNotTrusted(file);
        if (c.why) {
            EXPECT_THAT(why, HasSubstr(c.why)) << c.name;
        } else {
            EXPECT_EQ(why, "") << c.name;
        }
    }
    // The cases above have already run by now, and a failure among them still counts despite the
    // skip.
    if (!root) GTEST_SKIP() << "a file of another user's needs root to make";
    test::TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    Touch(dir.File("theirs/m.so"));
    ::chown(dir.File("theirs/m.so").c_str(), nobody->pw_uid, nobody->pw_gid);
    EXPECT_THAT(WhyNotTrusted(dir.File("theirs/m.so")), HasSubstr("belongs to another user"));
    ::chown(dir.File("theirs/m.so").c_str(), 0, 0);
    ::chown(dir.File("theirs").c_str(), nobody->pw_uid, nobody->pw_gid);
    // Now the file is root's again and only its folder belongs to the other user, who could swap
    // the file.
    EXPECT_THAT(WhyNotTrusted(dir.File("theirs/m.so")), HasSubstr("belongs to another user"));
}

// Ruffle is a folder found by its ruffle.js: a planted one is passed over for the next place, and
// with none left the places and the reason are told.
TEST(ModulePlacesTest, FirstTrustedPlacePassesOverAPlantedFolder) {
    test::TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    // Same shape as the sticky folder case above, which passes for a single file; as a place to
    // search it must be refused, so checking ruffle.js alone would not be enough.
    Touch(dir.File("shared/ruffle/ruffle.js"));
    ::chmod(dir.File("shared").c_str(), 01777);
    Touch(dir.File("installed/ruffle/ruffle.js"));
    // The folder exists but holds no ruffle.js, so it must not count as found.
    fs::create_directories(dir.File("empty/ruffle"));
    std::string looked;
    const std::vector<std::string> places{dir.File("empty/ruffle"), dir.File("shared/ruffle"), dir.File("installed/ruffle")};
    EXPECT_EQ(FirstTrustedPlace(places, "ruffle.js", looked), dir.File("installed/ruffle"));
    // Without the installed place nothing is left to return, and looked must name both the place
    // lacking the file and the refused one.
    const std::string none = FirstTrustedPlace({places[0], places[1]}, "ruffle.js", looked);
    EXPECT_EQ(none, "");
    EXPECT_THAT(looked, HasSubstr(dir.File("empty/ruffle")));
    EXPECT_THAT(looked, HasSubstr(dir.File("shared/ruffle/ruffle.js") + " was passed over"));
    EXPECT_THAT(looked, HasSubstr("can be written by others"));
}

}  // namespace
}  // namespace qs
