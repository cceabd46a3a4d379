// quillsaver: the player. Reads the package appended to its own file and runs by its launch mode.
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <clocale>
#include <future>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/StartTrace.h"
#include "host/DisplaySystem.h"
#include "host/LaunchMode.h"
#include "platform/QtFlash.h"
#include "platform/MpvMediaPlayer.h"
#include "platform/MetafileChild.h"
#include "platform/QtMainWindow.h"
#include "platform/QtSlideShow.h"
#include "platform/Signals.h"
#include "platform/x11/X11Embed.h"
#include "platform/wayland/LayerScreens.h"
#include "platform/wayland/WaylandConnection.h"
#include "ui/CfgBox.h"
#include "ui/ExitWindow.h"
#include "ui/PresPanel.h"
#include "ui/PlaylistWindow.h"

// quillcrate build takes as player only an ELF file carrying this text.
extern "C" __attribute__((used)) const char kQuillsaverPlayerMarker[] = "quillsaver-player-marker:v1";

namespace {

constexpr const char* kUsage =
    "quillsaver " QS_VERSION ": a slide-show screen saver (a show built by quillcrate)\n"
    "\n"
    "Usage: SHOW [/s | /p ID | /c | /a ID | -root | -window-id ID] [--platform x11|wayland]\n"
    "  /s, -s, -root        run the show full-screen (as the screen saver)\n"
    "  /p ID, -window-id ID draw the preview into the X window ID\n"
    "  /c, no switch        the settings dialog (any other switch too)\n"
    "  /a ID                change the password (nothing to do here: xscreensaver locks)\n"
    "  --platform NAME      x11 or wayland (default: wayland in a Wayland session)\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "A show file named *.exe or *.bin runs as a presentation. Under xscreensaver\n"
    "(XSCREENSAVER_WINDOW set), /s and /p draw into its window, always on X11.\n";

// --help and --version mean nothing to a screen saver's host, so they can print instead of
// opening the dialog. Returns the exit status when one of them was given.
std::optional<int> AnswerInformationSwitch(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    const std::string arg = argv[1];
    if (arg == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (arg == "--version") {
        std::puts("quillsaver " QS_VERSION);
        return 0;
    }
    return std::nullopt;
}

std::string OwnExecutable(const char* argv0) {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return argv0;
    path.resize(static_cast<size_t>(n));
    return path;
}

// Takes --platform out of the arguments Qt and the mode decision see, decides the display system
// and tells Qt which platform plugin to load. False (the line printed) when the start cannot run.
bool ChooseDisplay(int& argc, char** argv, const std::string& exePath, qs::DisplaySystem& system) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string option = qs::TakePlatformOption(args);
    // The same switches leave argv (its strings stay where they are; only the pointers move).
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--platform" && i + 1 < argc) ++i;
        else if (!arg.starts_with("--platform=")) argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    const qs::LaunchRequest early = qs::DecideLaunch(argv[0], exePath, args, std::getenv("XSCREENSAVER_WINDOW"));
    const qs::DisplayChoice choice = qs::ChooseDisplaySystem(
        early, option, {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM")});
    if (!choice.Error.empty()) {
        std::fprintf(stderr, "%s\n", choice.Error.c_str());
        return false;
    }
    system = choice.System;
    const char* qtPlatform = std::getenv("QT_QPA_PLATFORM");
    const std::string current = qtPlatform ? qtPlatform : "";
    if (system == qs::DisplaySystem::Wayland && !current.starts_with("wayland")) ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    if (system == qs::DisplaySystem::X11 && !current.starts_with("xcb")) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

qs::FileStore UserStore() {
    try {
        return qs::FileStore(qs::FileStore::DefaultFolder());
    } catch (const qs::StoreError& e) {
        // Without a folder the show runs on the packaged defaults and the dialog stores nothing.
        std::fprintf(stderr, "quillsaver: %s; the packaged settings are used and none are stored\n", e.what());
        return qs::FileStore("");
    }
}

// The playlist editor's preview player; none (Play does nothing) when mpv cannot start.
std::unique_ptr<qs::MediaPlayer> PreviewPlayer() {
    try {
        return std::make_unique<qs::MpvMediaPlayer>();
    } catch (const qs::MediaError& e) {
        std::fprintf(stderr, "quillsaver: %s\n", e.what());
        return nullptr;
    }
}

// btnPlaylistEditorClick: the editor over the personal playlist of the show just read.
void EditPlaylist(qs::QtMainWindow& window, qs::TPlaylistWindow& editor) {
    const auto& package = window.Logic().PackageData();
    if (!package) return;
    editor.RenameFormControls(qs::CaptionTable::Build(package->Strings.TranslationTable));
    editor.SetApplicationTitle(window.windowTitle());
    qs::RunPlaylistEditor(editor, window.Logic().Store(), package->Strings.Title);
}

// The show on layer surfaces ends as soon as its own objects are gone (the window's state saved,
// its files removed, its surfaces destroyed): Qt's teardown after them only keeps the screen
// waiting, as its font database, which such a show never uses, loads whole just to be freed.
class EndAtOnce {
public:
    ~EndAtOnce() {
        if (!Armed) return;
        std::fflush(nullptr);
        ::_exit(Status);
    }
    bool Armed = false;
    int Status = 0;
};

}  // namespace

int main(int argc, char** argv) {
    qs::TraceStart("main");
    if (const std::optional<int> status = qs::RunAsMetafileChild(argc, argv)) return *status;
    if (const auto status = AnswerInformationSwitch(argc, argv)) return *status;
    const std::string exePath = OwnExecutable(argv[0]);
    qs::DisplaySystem displaySystem = qs::DisplaySystem::X11;
    if (!ChooseDisplay(argc, argv, exePath, displaySystem)) return 1;
    // Qt aborts without a display; say so plainly instead.
    if (displaySystem == qs::DisplaySystem::Wayland && !qs::WaylandAvailable()) {
        std::fprintf(stderr, "quillsaver: cannot connect to the Wayland display %s\n",
                     std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "(WAYLAND_DISPLAY is not set)");
        return 1;
    }
    if (displaySystem != qs::DisplaySystem::Wayland && !qs::DisplayAvailable()) {
        std::fprintf(stderr, "quillsaver: cannot open display %s\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(DISPLAY is not set)");
        return 1;
    }
    // The package is read aside while Qt starts; the window's start takes it from there.
    auto packageRead = std::async(std::launch::async, [exePath] { return qs::ReadPackage(exePath); });
    const bool showHasFlash = qs::PrepareFlashEngine(exePath);
    qs::TraceStart("flash check");
    QApplication app(argc, argv);
    // Qt's accessibility bridge connects to the session bus when the first widget shows, and the
    // window waits for it; without a bus libdbus first tries to launch one (25 ms). Connecting now,
    // aside, lets that happen while the show is read and its first picture composed.
    std::jthread busConnection([] { QDBusConnection::sessionBus(); });
    qs::TraceStart("application");
    // libmpv refuses a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Screen Saver"));
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> args(argv + 1, argv + argc);
    qs::LaunchRequest request = qs::DecideLaunch(argv[0], exePath, args, std::getenv("XSCREENSAVER_WINDOW"));

    const bool running = request.Mode == qs::LaunchMode::Saver || request.Mode == qs::LaunchMode::Presentation;
    EndAtOnce endAtOnce;  // made before the objects it waits for, so it ends after them
    // On a compositor with layer-shell the running show has surfaces of its own over every output;
    // elsewhere, and for a show with a Flash item, it is a full-screen Qt window. The connection
    // outlives the window.
    std::unique_ptr<qs::WaylandConnection> wayland;
    if (displaySystem == qs::DisplaySystem::Wayland && running) {
        try {
            wayland = std::make_unique<qs::WaylandConnection>();
            if (qs::ChooseShowSurfaces(displaySystem, wayland->LayerShell() != nullptr, showHasFlash) !=
                qs::ShowSurfaces::LayerSurfaces)
                wayland.reset();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillsaver: %s\n", e.what());
        }
    }

    std::unique_ptr<qs::ConfigPanel> cfgBox;
    // The personal playlist editor is made once, for the settings dialog only.
    std::unique_ptr<qs::TPlaylistWindow> playlistWindow;
    qs::CfgBox* dialog = nullptr;
    if (request.Mode == qs::LaunchMode::Settings) {
        auto box = std::make_unique<qs::CfgBox>();
        dialog = box.get();
        cfgBox = std::move(box);
        playlistWindow = std::make_unique<qs::TPlaylistWindow>(PreviewPlayer());
    }
    qs::QtMainWindow window(request, exePath, UserStore(), std::move(cfgBox));
    if (dialog) dialog->SetPlaylistEditor([&window, &playlistWindow] { EditPlaylist(window, *playlistWindow); });
    if (running) {
        qs::ShowCompanions companions{nullptr, qs::ShowExitWindow};
        // Only a presentation has the control panel (making its buttons costs the saver's start).
        if (request.Mode == qs::LaunchMode::Presentation)
            companions.MakePresPanel = [](QWidget* parent, std::function<void(qs::PresAction)> onAction) {
                return new qs::PresPanelWidget(parent, std::move(onAction));
            };
        std::unique_ptr<qs::ShowScreens> screens;
        if (wayland) screens = std::make_unique<qs::LayerScreens>(*wayland, window);
        qs::InstallSlideShow(window, std::move(companions), std::move(screens));
    }

    window.Logic().UsePackageRead(packageRead.get());

    endAtOnce.Armed = wayland != nullptr;

    qs::TerminationSignals termination([&window](int) {
        if (window.TerminationRequested()) {
            QCoreApplication::quit();
            return;
        }
        window.Logic().MarkClosingBySignal();
        window.close();
        // A modal message box runs its own loop (before the main one starts, when the package
        // cannot be read): it ends as well, so every mode ends on the signal at once.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(QDialog::Rejected);
    });

    qs::TraceStart("window made");
    window.Start();
    return endAtOnce.Status = app.exec();
}
