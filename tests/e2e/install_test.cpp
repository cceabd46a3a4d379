// Installing: the programs installed into a fresh prefix and run from there, the man pages, the
// Debian package, and `quillcrate install` into ~/.xscreensaver up to the real xscreensaver daemon
// starting the installed show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Metafiles.h"
#include "Player.h"
#include "SwfFiles.h"
#include "package/PackageBuilder.h"
#include "package/TempFiles.h"
#include "show_support.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace qs::e2e;
using test::Player;
using test::ReadFileBytes;
using test::RunProcess;
using test::WriteFileBytes;
using ::testing::HasSubstr;

constexpr QRgb kRed = qRgb(220, 30, 30);
constexpr const char* kAppDefaults = "/etc/X11/app-defaults/XScreenSaver";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One prefix for the whole program, in a folder every user may enter: the daemon test runs the
// installed tools as an unprivileged user.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = "/tmp/qs-install-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::chmod(root_.c_str(), 0755);
        const auto r = RunProcess({"cmake", "--install", QS_BINARY_DIR, "--prefix", Prefix()});
        ASSERT_EQ(r.status, 0) << r.err;
        // A small show built by the installed tool, with no player named: it finds its own.
        EnsureQtCore();
        WriteFileBytes(root_ + "/red.jpg", SolidJpeg(400, 300, kRed));
        WriteText(root_ + "/show.toml",
                  "[header]\nDisplaySeconds = 30\nSizeMode = 1\nExitEsc = 1\nMute = 1\nDisableTwoMonitors = 1\n"
                  "[strings]\nTitle = \"Red \\\"Quoted\\\" Show\"\n[[images]]\nfile = \"red.jpg\"\n");
        const auto b = RunProcess({Prefix() + "/bin/quillcrate", "build", root_ + "/show.toml", "-o", Show()});
        ASSERT_EQ(b.status, 0) << b.err;
        ::chmod(Show().c_str(), 0755);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    static std::string Prefix() { return root_ + "/prefix"; }
    static std::string Show() { return root_ + "/red-show"; }

    // A fresh home folder for one test; `owner` takes it over when given.
    std::string NewHome(const std::string& name, uid_t owner = 0, gid_t group = 0) {
        const std::string home = root_ + "/" + name;
        fs::remove_all(home);
        fs::create_directories(home);
        if (owner) ::chown(home.c_str(), owner, group);
        return home;
    }

    test::ProcessResult Crate(const std::string& home, const std::vector<std::string>& args) {
        std::vector<std::string> all{Prefix() + "/bin/quillcrate"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(all, {"HOME=" + home, "XDG_DATA_HOME=", "XDG_CONFIG_HOME="});
    }

    static inline std::string root_;
};

TEST_F(InstallTest, PrefixHoldsProgramsDescriptionManPagesAndDocs) {
    for (const char* file : {"bin/quillsaver", "bin/quillcrate", "share/xscreensaver/config/quillsaver.xml",
                             "share/man/man1/quillsaver.1", "share/man/man1/quillcrate.1",
                             "share/doc/quillsaver/manifest.md", "share/doc/quillsaver/README.md"})
        EXPECT_TRUE(fs::exists(Prefix() + "/" + file)) << file;
    for (const char* page : {"quillsaver", "quillcrate"}) {
        const auto r = RunProcess({"man", "-P", "cat", "-l", Prefix() + "/share/man/man1/" + page + ".1"},
                                  {"MANWIDTH=80"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("EXIT STATUS")) << page;
        EXPECT_THAT(r.out, HasSubstr("EXAMPLES")) << page;
        EXPECT_EQ(r.err, "") << page;
    }
}

TEST_F(InstallTest, InstalledQuillcrateFindsThePlayerOnPathAndTheShowRuns) {
    // A quillcrate with no player beside it takes the installed one from PATH.
    const std::string lone = root_ + "/lone";
    fs::create_directories(lone);
    fs::copy_file(Prefix() + "/bin/quillcrate", lone + "/quillcrate", fs::copy_options::overwrite_existing);
    const auto b = RunProcess({lone + "/quillcrate", "build", root_ + "/show.toml", "-o", root_ + "/via-path"},
                              {"PATH=" + Prefix() + "/bin:/usr/bin:/bin"});
    EXPECT_EQ(b.status, 0) << b.err;
    // Without the installed places (the machine may have a player installed in the configured prefix).
    const auto none = RunProcess({lone + "/quillcrate", "build", root_ + "/show.toml", "-o", root_ + "/none"},
                                 {"PATH=/nonexistent", "QS_NO_INSTALLED_PLACES=1"});
    EXPECT_EQ(none.status, 1);
    EXPECT_THAT(none.err, HasSubstr("--player"));

    XdoTool({"mousemove", "0", "0"});
    Player show({root_ + "/via-path", "/s"});
    const QImage shot = WaitForScreen(
        OutputDir() + "/installed-show.png", [](const QImage& s) { return Near(s.pixel(s.width() / 2, s.height() / 2), kRed); },
        15s);
    EXPECT_TRUE(Near(shot.pixel(shot.width() / 2, shot.height() / 2), kRed));
    show.Terminate();
    EXPECT_TRUE(show.WaitForExit(10s));
    EXPECT_EQ(show.ExitStatus(), 0);
}

// The install prefix the build was configured with (where an installed player is looked for).
std::string ConfiguredPrefix() {
    const std::string cache = ReadText(std::string(QS_BINARY_DIR) + "/CMakeCache.txt");
    const std::string key = "\nCMAKE_INSTALL_PREFIX:PATH=";
    const size_t at = cache.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + key.size();
    return cache.substr(start, cache.find('\n', start) - start);
}

// A machine with a player installed in the configured prefix, made in a mount namespace of the
// test's own: a quillcrate with nothing beside it finds that player, and none once
// QS_NO_INSTALLED_PLACES turns the installed places off.
TEST_F(InstallTest, InstalledPlacesCanBeTurnedOff) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
    const std::string bin = ConfiguredPrefix() + "/bin";
    if (!fs::is_directory(bin)) GTEST_SKIP() << bin << " does not exist";
    const std::string installed = root_ + "/configured-bin", lone = root_ + "/lone-ns";
    fs::create_directories(installed);
    fs::create_directories(lone);
    fs::copy_file(Prefix() + "/bin/quillsaver", installed + "/quillsaver", fs::copy_options::overwrite_existing);
    fs::copy_file(Prefix() + "/bin/quillcrate", lone + "/quillcrate", fs::copy_options::overwrite_existing);
    const auto build = [&](const std::string& off) {
        return RunProcess({"unshare", "--mount", "sh", "-c",
                           "mount --bind \"$0\" \"$1\" && export PATH=/nonexistent QS_NO_INSTALLED_PLACES=\"$2\" && "
                           "exec \"$3\" build \"$4\" -o \"$5\"",
                           installed, bin, off, lone + "/quillcrate", root_ + "/show.toml", root_ + "/ns-show"});
    };
    const auto found = build("");
    EXPECT_EQ(found.status, 0) << found.err;
    const auto off = build("1");
    EXPECT_EQ(off.status, 1) << off.out;
    EXPECT_THAT(off.err, HasSubstr("--player"));
}

// A show of one item stretched over the screen for the installed player's module tests.
PackageBuilder OneItemShow(const std::string& title, const std::string& extension, std::vector<uint8_t> bytes) {
    PackageBuilder b;
    b.Strings.Title = title;
    b.Header.DisplaySeconds = 30;
    b.Header.Mute = 1;
    b.Header.ExitEsc = 1;
    b.Header.DisableTwoMonitors = 1;
    b.Header.LogoTransparentColor = kNoColor;
    ItemEntry item;
    item.Extension = extension;
    item.ItemSizeMode = 1;  // stretched over the screen
    b.AddImage(item, std::move(bytes));
    return b;
}

// Runs show `b`, kept beside the player installed under `prefix` as `name`, until its screen
// satisfies `shown` (saved as name.png); then ends it.
void ExpectInstalledShowShows(const std::string& prefix, const PackageBuilder& b, const std::string& name, const std::vector<std::string>& env,
                              const std::function<bool(const QImage&)>& shown, std::chrono::seconds timeout) {
    const std::string show = prefix + "/bin/" + name;
    b.WriteShow(show, prefix + "/bin/quillsaver");
    Player player({show, "/s"}, env);
    const QImage shot = WaitForScreen(OutputDir() + "/" + name + ".png", shown, timeout);
    EXPECT_TRUE(shown(shot)) << name << ": the installed player did not show it";
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
    fs::remove(show);
}

// The installed player draws metafiles with its renderer module under libexec/: a show kept
// beside it with a WMF filling the screen shows the WMF's red rectangle and blue ellipse.
TEST_F(InstallTest, InstalledPlayerDrawsMetafiles) {
    ASSERT_TRUE(fs::is_regular_file(Prefix() + "/libexec/quillsaver/quillsaver-metafile.so"));
    // The rectangle fills the left half of the 100 x 50 drawing; the ellipse is centred at (75, 25).
    const auto shown = [](const QImage& s) {
        return Near(s.pixel(s.width() / 4, s.height() / 2), qRgb(255, 0, 0)) &&
               Near(s.pixel(s.width() * 3 / 4, s.height() / 2), qRgb(0, 0, 255));
    };
    ExpectInstalledShowShows(Prefix(), OneItemShow("Installed Metafile", ".wmf", test::MakeWmf()), "installed-metafile", {},
                             shown, 30s);
}

// The installed player plays Flash movies with its Flash module under libexec/ and Ruffle under share/:
// a show kept beside it (a movie filling the screen) shows the movie's colour.
TEST_F(InstallTest, InstalledPlayerFindsRuffle) {
    ASSERT_TRUE(fs::is_regular_file(Prefix() + "/share/quillsaver/ruffle/ruffle.js"));
    ASSERT_TRUE(fs::is_regular_file(Prefix() + "/libexec/quillsaver/quillsaver-flash.so"));
    EXPECT_FALSE(fs::exists(Prefix() + "/bin/ruffle"));
    test::SwfMovie m;
    m.stopAtEnd = false;
    XdoTool({"mousemove", "0", "0"});
    const QRgb background = qRgb(0x20, 0xC0, 0x40);  // the movie's
    const auto shown = [background](const QImage& s) {
        return Near(s.pixel(s.width() * 3 / 4, s.height() * 3 / 4), background);
    };
    ExpectInstalledShowShows(Prefix(), OneItemShow("Installed Flash", ".swf", test::SwfMovieBytes(m)), "installed-flash",
                             {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu", "QT_QUICK_BACKEND=software"}, shown, 60s);
}

// quillcrate renders a metafile through the same module places as the player (in a child of
// its own): a module planted beside the program is loaded only from a folder where no one but
// the user and root can have put it. Elsewhere it is passed over and the build's own decoder
// draws the picture.
TEST_F(InstallTest, ModulesBesideTheProgramOnlyFromAFolderNoOneElseCanWrite) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Another user's code stands in: it leaves a mark when it is loaded.
    const std::string mark = root_ + "/planted-mark", source = root_ + "/planted.c", planted = root_ + "/planted.so";
    WriteText(source, "#include <stdio.h>\n__attribute__((constructor)) static void planted(void) {\n"
                      "  FILE* f = fopen(\"" + mark + "\", \"a\");\n  if (f) { fputs(\"loaded\\n\", f); fclose(f); }\n}\n");
    const auto cc = RunProcess({"cc", "-shared", "-fPIC", "-o", planted, source});
    ASSERT_EQ(cc.status, 0) << cc.err;
    const PackageBuilder show = OneItemShow("Planted", ".wmf", test::MakeWmf());
    struct Case {
        const char* folder;
        mode_t mode;
        bool foreignModule;  // the planted file belongs to another user
        bool loaded;
    };
    const Case cases[] = {
        {"shared", 01777, false, false},  // like /tmp
        {"group", 0775, false, false},
        {"foreign-module", 0755, true, false},
        {"own", 0755, false, true},
    };
    for (const Case& c : cases) {
        const std::string folder = root_ + "/plant-" + c.folder;
        fs::create_directories(folder);
        ::chmod(folder.c_str(), c.mode);
        fs::copy_file(Prefix() + "/bin/quillcrate", folder + "/quillcrate", fs::copy_options::overwrite_existing);
        fs::copy_file(planted, folder + "/quillsaver-metafile.so", fs::copy_options::overwrite_existing);
        ::chmod((folder + "/quillsaver-metafile.so").c_str(), 0755);
        if (c.foreignModule) ::chown((folder + "/quillsaver-metafile.so").c_str(), nobody->pw_uid, nobody->pw_gid);
        show.WriteShow(folder + "/show", Prefix() + "/bin/quillsaver");
        fs::remove(mark);
        const auto r = RunProcess({folder + "/quillcrate", "render", folder + "/show", "--item", "0", "--size", "100x50",
                                   "--defaults", "-o", folder + "/out.png"});
        EXPECT_EQ(fs::exists(mark), c.loaded) << c.folder << ": " << r.err;
        if (!c.loaded) {
            EXPECT_EQ(r.status, 0) << c.folder << ": " << r.err;
        }
    }
}

// A show built in the build tree and copied out of it, never installed, finds the build's
// modules: the build's bin folder is one of the configured places.
TEST_F(InstallTest, AShowCopiedOutOfTheBuildTreeFindsTheBuildsModules) {
    const std::string away = root_ + "/away";
    fs::create_directories(away);
    fs::copy_file(std::string(QS_BIN_DIR) + "/quillcrate", away + "/quillcrate", fs::copy_options::overwrite_existing);
    OneItemShow("Away", ".wmf", test::MakeWmf()).WriteShow(away + "/show", std::string(QS_BIN_DIR) + "/quillsaver");
    const auto r = RunProcess({away + "/quillcrate", "render", away + "/show", "--item", "0", "--size", "100x50", "--defaults",
                               "-o", away + "/out.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage out(QString::fromStdString(away + "/out.png"));
    EXPECT_TRUE(Near(out.pixel(25, 25), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(out.pixel(75, 25), qRgb(0, 0, 255)));
}

TEST_F(InstallTest, DebianPackageInstallsAndListsItsFiles) {
    const auto built = RunProcess({"cmake", "--build", QS_BINARY_DIR, "--target", "package"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string deb;
    for (const auto& entry : fs::directory_iterator(QS_BINARY_DIR))
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    ASSERT_FALSE(deb.empty());

    const auto info = RunProcess({"dpkg-deb", "--field", deb, "Depends"});
    // dpkg-shlibdeps found the libraries the programs link.
    EXPECT_THAT(info.out, HasSubstr("libqt6widgets6"));
    EXPECT_THAT(info.out, HasSubstr("libturbojpeg"));
    EXPECT_THAT(info.out, HasSubstr("libqt6webenginewidgets6"));
    // and the package names the libraries the player opens only on first use.
    EXPECT_THAT(info.out, HasSubstr("libmpv2"));
    EXPECT_THAT(info.out, HasSubstr("libfluidsynth3"));

    // dpkg itself installs it, into a root of its own so the machine stays as it was.
    const std::string target = root_ + "/dpkg-root", admin = target + "/var/lib/dpkg";
    fs::create_directories(admin + "/info");
    fs::create_directories(admin + "/updates");
    WriteText(admin + "/status", "");
    const auto inst = RunProcess({"dpkg", "--root=" + target, "--admindir=" + admin, "--force-depends",
                                  "--force-not-root", "--log=/dev/null", "-i", deb});
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;
    const auto listed = RunProcess({"dpkg", "--root=" + target, "--admindir=" + admin, "-L", "quillsaver"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const char* file : {"/usr/bin/quillsaver", "/usr/bin/quillcrate", "/usr/share/man/man1/quillcrate.1",
                             "/usr/share/xscreensaver/config/quillsaver.xml", "/usr/share/quillsaver/ruffle/ruffle.js",
                             "/usr/share/quillsaver/ruffle/LICENSE_MIT", "/usr/libexec/quillsaver/quillsaver-flash.so",
                             "/usr/libexec/quillsaver/quillsaver-metafile.so", "/usr/bin/quillsaver-idle",
                             "/usr/share/man/man1/quillsaver-idle.1", "/usr/lib/systemd/user/quillsaver-idle.service"}) {
        EXPECT_THAT(listed.out, HasSubstr(file));
        EXPECT_TRUE(fs::exists(target + file)) << file;
    }
    // The Wayland idle host's user unit starts the packaged program.
    EXPECT_THAT(ReadText(target + "/usr/lib/systemd/user/quillsaver-idle.service"),
                HasSubstr("\nExecStart=/usr/bin/quillsaver-idle\n"));
    // The packaged player is stripped: a show carries a copy of it.
    const auto sections = RunProcess({"readelf", "-S", target + "/usr/bin/quillsaver"});
    EXPECT_THAT(sections.out, ::testing::Not(HasSubstr(".debug_info")));
}

constexpr const char* kUserFile =
    "# my settings\n"
    "timeout:\t0:10:00\n"
    "mode:\t\tone\n"
    "selected:\t2\n"
    "! a comment in X resource style\n"
    "programs:\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "  \"Qix (solid)\"\tqix --root --solid\t\t    \\n\\\n"
    "-\t\t\t\trocks --root\t\t\t\t    \\n\n"
    "\n"
    "pointerPollTime:  0:00:05\n";

TEST_F(InstallTest, InstallChangesOnlyItsOwnEntryAndUninstallRestoresTheFile) {
    const std::string home = NewHome("home-edits");
    const std::string file = home + "/.xscreensaver";
    WriteText(file, kUserFile);

    const auto first = Crate(home, {"install", Show(), "--name", "red-show"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr("xscreensaver-settings"));
    const std::string installed = home + "/.local/share/lumoquill/shows/red-show";
    EXPECT_EQ(ReadFileBytes(installed), ReadFileBytes(Show()));
    EXPECT_TRUE(::access(installed.c_str(), X_OK) == 0);

    // Our entry goes in front of the list's last one (which ends the list), so that entry moves
    // one place on and nothing else changes; `selected:` named an earlier entry and stays.
    const std::string entry = "  \"Red  Quoted  Show\"\t\t" + installed + " --root\t\t\\n\\\n";
    std::string expected = kUserFile;
    expected.insert(expected.find("-\t\t\t\trocks"), entry);
    const std::string after = ReadText(file);
    EXPECT_EQ(after, expected);

    const auto again = Crate(home, {"install", Show(), "--name", "red-show"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadText(file), after);

    const auto gone = Crate(home, {"uninstall", "red-show"});
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_EQ(ReadText(file), kUserFile);
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_EQ(Crate(home, {"uninstall", "red-show"}).status, 1);
}

TEST_F(InstallTest, SelectedFollowsTheEntryThatMoves) {
    const std::string home = NewHome("home-selected");
    std::string text = kUserFile;
    text.replace(text.find("selected:\t2"), 11, "selected:\t3");
    WriteText(home + "/.xscreensaver", text);
    ASSERT_EQ(Crate(home, {"install", Show()}).status, 0);
    EXPECT_THAT(ReadText(home + "/.xscreensaver"), HasSubstr("selected:\t4\n"));
    ASSERT_EQ(Crate(home, {"uninstall", "red-show"}).status, 0);
    EXPECT_EQ(ReadText(home + "/.xscreensaver"), text);
}

TEST_F(InstallTest, MissingUserFileIsMadeFromTheSystemDefaults) {
    if (!fs::exists(kAppDefaults)) GTEST_SKIP() << "xscreensaver is not installed";
    const std::string home = NewHome("home-new");
    const auto r = Crate(home, {"install", Show()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string made = ReadText(home + "/.xscreensaver");
    EXPECT_THAT(made, HasSubstr("\nprograms:"));
    EXPECT_THAT(made, HasSubstr("maze --root"));
    EXPECT_THAT(made, HasSubstr(home + "/.local/share/lumoquill/shows/red-show --root"));
    EXPECT_THAT(made, ::testing::Not(HasSubstr("*programs")));
}

TEST_F(InstallTest, RefusesLinksBadNamesAndFilesThatAreNoShow) {
    const std::string home = NewHome("home-refuse");
    WriteText(home + "/real", kUserFile);
    fs::create_symlink(home + "/real", home + "/.xscreensaver");
    const auto linked = Crate(home, {"install", Show()});
    EXPECT_EQ(linked.status, 1);
    EXPECT_THAT(linked.err, HasSubstr("symbolic link"));
    EXPECT_TRUE(fs::is_symlink(home + "/.xscreensaver"));
    EXPECT_EQ(ReadText(home + "/real"), kUserFile);

    EXPECT_EQ(Crate(home, {"install", Show(), "--name", "../escape"}).status, 2);
    EXPECT_EQ(Crate(home, {"install", Show(), "--name", "a b"}).status, 2);
    const auto notShow = Crate(home, {"install", root_ + "/show.toml"});
    EXPECT_EQ(notShow.status, 1);
    EXPECT_THAT(notShow.err, HasSubstr("not a show"));
    EXPECT_FALSE(fs::exists(home + "/.local/share/lumoquill/shows/show.toml"));
}

// xscreensaver starts a program whose name ends in ".exe" or ".bin" as a presentation in a window
// of its own: a show file named so is installed without that ending, and such a name is refused.
TEST_F(InstallTest, ShowsAreNotInstalledUnderNamesThatStartAPresentation) {
    const std::string home = NewHome("home-exe");
    const std::string party = root_ + "/Party.EXE", shows = home + "/.local/share/lumoquill/shows";
    fs::copy_file(Show(), party, fs::copy_options::overwrite_existing);
    const auto r = Crate(home, {"install", party});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("named \"Party\""));
    EXPECT_TRUE(fs::exists(shows + "/Party"));
    EXPECT_FALSE(fs::exists(shows + "/Party.EXE"));
    EXPECT_THAT(ReadText(home + "/.xscreensaver"), HasSubstr(shows + "/Party --root"));
    for (const char* name : {"Party.exe", "loop.Bin", "a.exe.bin"}) {
        const auto named = Crate(home, {"install", Show(), "--name", name});
        EXPECT_EQ(named.status, 2) << name;
        EXPECT_THAT(named.err, HasSubstr("presentation")) << name;
        EXPECT_FALSE(fs::exists(shows + "/" + name)) << name;
    }
    const auto wrong = Crate(home, {"uninstall", "Party.EXE"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_THAT(wrong.err, HasSubstr("try Party"));
    EXPECT_EQ(Crate(home, {"uninstall", "Party"}).status, 0);
}

// Dotfile managers keep ~/.local/share (or ~/.local) as a symbolic link: one that leads to a
// folder of the user's own is taken; a link anywhere else, and our own folder as a link, are not.
TEST_F(InstallTest, ALinkedDataFolderOfTheUsersOwnIsTaken) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    struct Case {
        const char* name;
        std::function<void(const std::string& home)> make;
        const char* refusal;  // nullptr: installed
    };
    const Case cases[] = {
        {"share-linked",
         [](const std::string& home) {
             fs::create_directories(home + "/dotfiles/share");
             fs::create_directories(home + "/.local");
             fs::create_directory_symlink(home + "/dotfiles/share", home + "/.local/share");
         },
         nullptr},
        {"local-linked",
         [](const std::string& home) {
             fs::create_directories(home + "/dotfiles/local");
             fs::create_directory_symlink(home + "/dotfiles/local", home + "/.local");
         },
         nullptr},
        {"foreign-target",
         [nobody](const std::string& home) {
             fs::create_directories(home + "/theirs");
             ::chown((home + "/theirs").c_str(), nobody->pw_uid, nobody->pw_gid);
             fs::create_directories(home + "/.local");
             fs::create_directory_symlink(home + "/theirs", home + "/.local/share");
         },
         "not yours"},
        {"file-target",
         [](const std::string& home) {
             WriteText(home + "/a-file", "");
             fs::create_directories(home + "/.local");
             fs::create_symlink(home + "/a-file", home + "/.local/share");
         },
         "does not lead to a folder"},
        {"own-folder-linked",
         [](const std::string& home) {
             fs::create_directories(home + "/elsewhere");
             fs::create_directories(home + "/.local/share");
             fs::create_directory_symlink(home + "/elsewhere", home + "/.local/share/lumoquill");
         },
         "symbolic link"},
    };
    for (const Case& c : cases) {
        const std::string home = NewHome(std::string("home-") + c.name);
        c.make(home);
        const auto r = Crate(home, {"install", Show()});
        const std::string installed = home + "/.local/share/lumoquill/shows/red-show";
        if (!c.refusal) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
            EXPECT_EQ(ReadFileBytes(installed), ReadFileBytes(Show())) << c.name;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_THAT(r.err, HasSubstr(c.refusal)) << c.name;
        EXPECT_FALSE(fs::exists(installed)) << c.name;
        EXPECT_FALSE(fs::exists(home + "/theirs/lumoquill")) << c.name;
    }
}

// Lists laid out by hand: the list on one line, entries sharing lines, an empty list, none. The
// expected texts name the installed show "@"; uninstalling gives the list back with the end
// marks it needs.
TEST_F(InstallTest, HandWrittenListsGetAndLoseWholeEntries) {
    struct Case {
        const char* name;
        std::string before, installed, uninstalled;
    };
    const std::string ours = "  \"Red  Quoted  Show\"\t\t@ --root\t\t\\n";
    const Case cases[] = {
        {"one line", "programs: maze -root\n", "programs: maze -root \\n\\\n" + ours + "\n",
         "programs: maze -root \\n\n"},
        {"entries sharing lines", "selected: 1\nprograms: maze -root \\n qix -root \\n\ntimeout: 0:05:00\n",
         "selected: 1\nprograms: maze -root \\n qix -root \\n\\\n" + ours + "\ntimeout: 0:05:00\n",
         "selected: 1\nprograms: maze -root \\n qix -root \\n\ntimeout: 0:05:00\n"},
        {"empty list", "programs:\nmode: one\n", "programs:\t\\\n" + ours + "\nmode: one\n", "programs:\t\nmode: one\n"},
        {"no list", "timeout: 0:10:00", "timeout: 0:10:00\nprograms:\t\t\\\n" + ours + "\n",
         "timeout: 0:10:00\nprograms:\t\t\n"},
        // The list's last line ends it: ours goes in front and `selected:` follows the last entry.
        {"last line ends the list", "selected:\t1\nprograms:\t\\\n" + std::string(9, ' ') + "a -root \\n\\\n  b -root \\n\n",
         "selected:\t2\nprograms:\t\\\n" + std::string(9, ' ') + "a -root \\n\\\n" + ours + "\\\n  b -root \\n\n",
         "selected:\t1\nprograms:\t\\\n" + std::string(9, ' ') + "a -root \\n\\\n  b -root \\n\n"},
    };
    const std::string home = NewHome("home-hand");
    const std::string file = home + "/.xscreensaver", installed = home + "/.local/share/lumoquill/shows/red-show";
    const auto named = [&](std::string text) {
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, installed);
        return text;
    };
    for (const Case& c : cases) {
        WriteText(file, c.before);
        const auto in = Crate(home, {"install", Show()});
        EXPECT_EQ(in.status, 0) << c.name << ": " << in.err;
        EXPECT_EQ(ReadText(file), named(c.installed)) << c.name;
        EXPECT_EQ(Crate(home, {"install", Show()}).status, 0) << c.name;
        EXPECT_EQ(ReadText(file), named(c.installed)) << c.name << ": installed again";
        const auto out = Crate(home, {"uninstall", "red-show"});
        EXPECT_EQ(out.status, 0) << c.name << ": " << out.err;
        EXPECT_EQ(ReadText(file), named(c.uninstalled)) << c.name;
    }
}

// ~/.xscreensaver as xscreensaver-settings 6.06 wrote it (tests/e2e/data; made under Xvfb by
// changing one setting in a home whose list held our entry): it wraps our long entry over three
// lines and ends the list with a blank line. Each step edits that entry whole and keeps
// `selected:` on the same saver ("Qix (solid)", the fourth entry).
TEST_F(InstallTest, AFileXscreensaverWroteIsEditedWholeEntryByWholeEntry) {
    const std::string home = NewHome("home-xss");
    const std::string file = home + "/.xscreensaver", shows = home + "/.local/share/lumoquill/shows";
    std::string written = ReadText(std::string(QS_SOURCE_DIR) + "/tests/e2e/data/xscreensaver-settings-6.06.txt");
    const std::string madeIn = "/tmp/quillsaver-fixture-home-with-a-long-name-so-that-the-entry-wraps";
    ASSERT_NE(written.find(madeIn), std::string::npos);
    written.replace(written.find(madeIn), madeIn.size(), home);
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string wrapped = "\t   \"Red  Quoted  Show\"\t\t\t\t\t\t      \\\n\t\t\t\t  " + shows +
                                "/red-show   \\\n\t\t\t\t  --root\t\t\t\t    \\n\\\n";
    ASSERT_NE(written.find(wrapped), std::string::npos);
    const std::string oneLine = "\t   \"Red  Quoted  Show\"\t\t" + shows + "/red-show --root\t\t\\n\\\n";
    const std::string removed = replaced(replaced(written, wrapped, ""), "selected:\t3\n", "selected:\t2\n");

    // Uninstalled: all three lines go, no stray "--root" stays behind, Qix stays selected.
    WriteText(file, written);
    ASSERT_EQ(Crate(home, {"uninstall", "red-show"}).status, 0);
    EXPECT_EQ(ReadText(file), removed);
    // Installed again over it: the entry becomes our one line where it was.
    WriteText(file, written);
    ASSERT_EQ(Crate(home, {"install", Show()}).status, 0);
    EXPECT_EQ(ReadText(file), replaced(written, wrapped, oneLine));
    ASSERT_EQ(Crate(home, {"uninstall", "red-show"}).status, 0);
    EXPECT_EQ(ReadText(file), removed);
    // The user had turned it off in the settings: it stays off.
    WriteText(file, replaced(written, wrapped, "-" + wrapped));
    ASSERT_EQ(Crate(home, {"install", Show()}).status, 0);
    EXPECT_EQ(ReadText(file), replaced(written, wrapped, "- \"Red  Quoted  Show\"\t\t" + shows + "/red-show --root\t\t\\n\\\n"));
    // Another show goes after the last entry, before the blank line that ends the list.
    WriteText(file, written);
    ASSERT_EQ(Crate(home, {"install", Show(), "--name", "blue-show"}).status, 0);
    const std::string last = "- GL: \t\t\t\tsquirtorus --root\t\t\t    \\n\\\n";
    EXPECT_EQ(ReadText(file),
              replaced(written, last, last + "  \"Red  Quoted  Show\"\t\t" + shows + "/blue-show --root\t\t\\n\\\n"));
}

// The real daemon, as an unprivileged user (it refuses to run as root): it starts the installed
// show with --root in its own window when it blanks, and its SIGTERM ends the show cleanly.
TEST_F(InstallTest, XscreensaverDaemonRunsTheInstalledShow) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the daemon as another user";
    if (RunProcess({"sh", "-c", "command -v xscreensaver"}).status != 0) GTEST_SKIP() << "no xscreensaver";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string home = NewHome("home-daemon", nobody->pw_uid, nobody->pw_gid);
    const std::string runtime = home + "/runtime";
    fs::create_directories(runtime);
    ::chown(runtime.c_str(), nobody->pw_uid, nobody->pw_gid);
    ::chmod(runtime.c_str(), 0700);
    WriteText(home + "/.xscreensaver",
              "mode:\t\tone\nselected:\t1\nlock:\t\tFalse\nsplash:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\n"
              "timeout:\t0:30:00\n"
              "programs:\t\\\n  \"Probe\"\t/bin/sleep 1000 --root\t\\n\\\n\t\t\\n\n");
    ::chown((home + "/.xscreensaver").c_str(), nobody->pw_uid, nobody->pw_gid);

    const std::vector<std::string> asNobody{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                            "env", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                                            "XDG_CONFIG_HOME=", "XDG_DATA_HOME="};
    auto as = [&](std::vector<std::string> args) {
        std::vector<std::string> all = asNobody;
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    const auto inst = RunProcess(as({Prefix() + "/bin/quillcrate", "install", Show()}));
    ASSERT_EQ(inst.status, 0) << inst.err;
    const std::string installed = home + "/.local/share/lumoquill/shows/red-show";
    ASSERT_THAT(ReadText(home + "/.xscreensaver"), HasSubstr("\"Red  Quoted  Show\"\t\t" + installed + " --root"));

    XdoTool({"mousemove", "0", "0"});
    Player daemon(as({"xscreensaver", "-no-splash"}));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(RunProcess(as({"xscreensaver-command", "-activate"})).status, 0);

    // The show runs with --root in the daemon's window and shows its picture.
    std::string pid;
    for (int i = 0; i < 100 && pid.empty(); ++i) {
        pid = RunProcess({"pgrep", "-f", "-x", installed + " --root"}).out;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(pid.empty()) << "the daemon did not start the show";
    pid = pid.substr(0, pid.find('\n'));
    EXPECT_THAT(ReadText("/proc/" + pid + "/environ"), HasSubstr("XSCREENSAVER_WINDOW="));
    const QImage shot = WaitForScreen(
        OutputDir() + "/xscreensaver-daemon.png",
        [](const QImage& s) { return Near(s.pixel(s.width() / 2, s.height() / 2), kRed); }, 15s);
    EXPECT_TRUE(Near(shot.pixel(shot.width() / 2, shot.height() / 2), kRed));

    // The user comes back: the daemon sends SIGTERM, the show ends and leaves no item file.
    EXPECT_EQ(RunProcess(as({"xscreensaver-command", "-deactivate"})).status, 0);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = !fs::exists("/proc/" + pid);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(ended);
    std::vector<std::string> left;
    if (fs::exists(runtime + "/lumoquill"))
        for (const auto& f : fs::directory_iterator(runtime + "/lumoquill")) {
            const std::string name = f.path().filename().string();
            bool lasting = false;
            for (TempName kept : {TempName::Background, TempName::Logo, TempName::ExitBanner})
                lasting |= name.starts_with(TempFileBase(kept));
            if (!lasting) left.push_back(name);
        }
    EXPECT_THAT(left, ::testing::IsEmpty());
    RunProcess(as({"xscreensaver-command", "-exit"}));
    EXPECT_TRUE(daemon.WaitForExit(10s));
}

}  // namespace
}  // namespace qs
