// quillsaver: the player. Reads the package appended to its own file and runs by its launch mode.
#include <unistd.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "host/LaunchMode.h"
#include "platform/QtFlash.h"
#include "platform/QtMainWindow.h"
#include "platform/QtSlideShow.h"
#include "platform/Signals.h"
#include "ui/CfgBox.h"

namespace {

std::string OwnExecutable(const char* argv0) {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return argv0;
    path.resize(static_cast<size_t>(n));
    return path;
}

qs::FileStore UserStore() {
    try {
        return qs::FileStore(qs::FileStore::DefaultFolder());
    } catch (const qs::StoreError& e) {
        // An empty folder makes every read fail with this reason, so the user sees the message.
        std::fprintf(stderr, "quillsaver: %s\n", e.what());
        return qs::FileStore("");
    }
}

}  // namespace

int main(int argc, char** argv) {
    qs::PrepareFlashEngine();
    QApplication app(argc, argv);
    // libmpv refuses a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Screen Saver"));
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string exePath = OwnExecutable(argv[0]);
    qs::LaunchRequest request = qs::DecideLaunch(argv[0], exePath, args, std::getenv("XSCREENSAVER_WINDOW"));

    std::unique_ptr<qs::ConfigPanel> cfgBox;
    if (request.Mode == qs::LaunchMode::Settings) cfgBox = std::make_unique<qs::CfgBox>();
    qs::QtMainWindow window(request, exePath, UserStore(), std::move(cfgBox));
    if (request.Mode == qs::LaunchMode::Saver || request.Mode == qs::LaunchMode::Presentation)
        qs::InstallSlideShow(window);

    qs::TerminationSignals termination([&window](int) {
        if (window.TerminationRequested()) QCoreApplication::quit();
        else window.close();
    });

    window.Start();
    return app.exec();
}
