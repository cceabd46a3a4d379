// quillsaver-idle [--after SECONDS] [SHOW]: starts SHOW /s when the Wayland session goes idle and
// ends it on input. --activate, --deactivate and --status speak to the running one over D-Bus.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSocketNotifier>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Daemon.h"
#include "idle/IdleSettings.h"

namespace {

using qs::idle::Daemon;
using qs::idle::DaemonOptions;

// Goes to stdout for --help, and to stderr below the reason when the command line is wrong.
constexpr const char* kUsage =
    "Usage: quillsaver-idle [--after SECONDS] [SHOW]\n"
    "       quillsaver-idle --activate | --deactivate | --status\n"
    "Starts SHOW /s when the session has been idle for SECONDS and ends it when input resumes.\n"
    "Without SHOW or --after, the settings quillcrate install stored are used\n"
    "($XDG_CONFIG_HOME/lumoquill/idle.toml; SECONDS defaults to 300).\n"
    "  --after SECONDS  idle time before the show starts (1 to 86400)\n"
    "  --activate       tell the running quillsaver-idle to start the show now\n"
    "  --deactivate     tell it to end the show now\n"
    "  --status         print its idle source, show, timeout and whether an inhibitor holds\n"
    "  --help, --version\n";

// What the command line said and no more: an unset After or an empty Show leaves that value to
// Resolve, and an empty Control means run as the daemon.
struct Arguments {
    std::optional<double> After;
    std::string Show;
    std::string Control;  // "Activate", "Deactivate" or "Status"
};

// Exit status 2 marks a wrong command line; failures later in the run give 1.
[[noreturn]] void UsageFailure(const std::string& why) {
    std::fprintf(stderr, "quillsaver-idle: %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

// Goes through the arguments once, left to right, and leaves the process on --help, --version or
// the first error. For example, "--after 90 show" gives After = 90 and Show = "show".
Arguments Parse(const std::vector<std::string>& args) {
    Arguments a;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf("quillsaver-idle %s\n", QS_VERSION);
            std::exit(0);
        } else if (arg == "--activate" || arg == "--deactivate" || arg == "--status") {
            if (!a.Control.empty()) UsageFailure("only one of --activate, --deactivate and --status at a time");
            a.Control = arg == "--activate" ? "Activate" : arg == "--deactivate" ? "Deactivate" : "Status";
        } else if (arg == "--after" || arg.starts_with("--after=")) {
            // The two-word form takes the next argument and moves i past it; as the last argument
            // it yields an empty value, refused below. "--after=" is 8 characters long, so
            // "--after=90" leaves "90".
            std::string value = arg == "--after" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(8);
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // strtod stops at the first character it can't use, so "5m" leaves end at "m" and is
            // refused. The isfinite test is needed for "nan", which strtod accepts and which would
            // pass both range comparisons.
            if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 1 || seconds > 86400)
                UsageFailure("--after wants a number of seconds from 1 to 86400, not \"" + value + "\"");
            a.After = seconds;
        } else if (arg.starts_with("-")) {
            UsageFailure("unknown option " + arg);
        } else if (a.Show.empty()) {
            a.Show = arg;
        } else {
            UsageFailure("one show only (" + a.Show + ", then " + arg + ")");
        }
    }
    // Checked after the loop because the options may come in either order.
    if (!a.Control.empty() && (a.After || !a.Show.empty()))
        UsageFailure("--activate, --deactivate and --status take no show and no --after");
    return a;
}

// Calls one method of the running daemon and returns the exit status for main. The string set in
// Parse goes out unchanged as the D-Bus method name, so the two must stay in step.
int Control(const std::string& method) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "quillsaver-idle: no session bus to reach the running quillsaver-idle\n");
        return 1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(qs::idle::kControlService, qs::idle::kControlPath,
                                                       qs::idle::kControlService, QString::fromStdString(method));
    // Asking must not make the bus launch a daemon; with none running the call fails, and that
    // error is told apart below.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    // A call unanswered after 5 seconds lands here too, as an error message.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const bool absent = reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
                            reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
        std::fprintf(stderr, "quillsaver-idle: %s\n",
                     absent ? "no quillsaver-idle is running in this session"
                            : qPrintable(reply.errorMessage()));
        return 1;
    }
    if (!reply.arguments().isEmpty()) std::fputs(qPrintable(reply.arguments().constFirst().toString()), stdout);
    return 0;
}

// SIGTERM, SIGINT and SIGHUP end the daemon in order (the show first) from the event loop.
int gSignalPipe[2] = {-1, -1};

// Runs inside a signal handler, where only async-signal-safe calls such as write are allowed, so
// it just wakes the event loop through the pipe. errno is put back for the code it interrupted. A
// full pipe loses nothing: the bytes already in it will wake the loop.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

void CatchEndSignals(Daemon& daemon) {
    // Non-blocking for both ends: the handler must not stall on a full pipe, and the draining loop
    // below must end when the pipe is empty. Close-on-exec keeps the pipe out of programs the
    // daemon executes.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The handlers go in after the pipe exists, since OnSignal writes to it.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &daemon);
    QObject::connect(notifier, &QSocketNotifier::activated, &daemon, [&daemon] {
        char buffer[16];
        // Empties the pipe so the notifier does not fire again for the same signals; two signals
        // in quick succession leave two bytes but can end in one Stop.
        while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        daemon.Stop();
    });
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // The regular-file test matters because a directory with search permission also passes the
    // X_OK check.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The show and timeout from the command line, else from the stored settings.
DaemonOptions Resolve(const Arguments& a) {
    std::optional<qs::idle::IdleSettings> stored;
    const std::string path = qs::idle::IdleSettingsPath();
    // The settings are read only if the command line left something open, so SHOW together with
    // --after works without them.
    if (!path.empty() && (a.Show.empty() || !a.After)) stored = qs::idle::ReadIdleSettings(path);
    DaemonOptions o;
    std::string show = a.Show;
    if (show.empty()) {
        if (!stored)
            throw std::runtime_error("no show named and no settings in " +
                                     (path.empty() ? std::string("$XDG_CONFIG_HOME/lumoquill/idle.toml") : path) +
                                     " (quillcrate install SHOW writes them)");
        show = stored->Show;
    }
    // Checked at startup, so a wrong path is reported now and not when the session first goes
    // idle.
    if (!IsExecutableFile(show)) throw std::runtime_error(show + " is not an executable show file");
    // Show and time are chosen separately: --after 90 without SHOW runs the stored show after 90
    // seconds, and SHOW alone takes the stored minutes, or the default when nothing is stored.
    const double seconds = a.After ? *a.After : stored ? stored->Minutes * 60 : qs::idle::kDefaultSeconds;
    o.Show = QString::fromStdString(show);
    // Fractions survive to the millisecond: 1.5 seconds become 1500. The longest --after, 86400
    // seconds, gives 86400000, well within 32 bits.
    o.TimeoutMs = static_cast<uint32_t>(std::lround(seconds * 1000));
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    // Parsing comes before QCoreApplication, which on Unix adopts the user's locale; until then
    // strtod expects a point as the decimal sign.
    const Arguments args = Parse(std::vector<std::string>(argv, argv + argc));
    QCoreApplication app(argc, argv);
    // Control commands leave before Resolve, so they need neither a show nor settings.
    if (!args.Control.empty()) return Control(args.Control);
    DaemonOptions options;
    try {
        options = Resolve(args);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "quillsaver-idle: %s\n", e.what());
        return 1;
    }
    Daemon daemon(options);
    // Installed before Start: a signal that arrives while the daemon starts waits in the pipe
    // until exec runs the event loop.
    CatchEndSignals(daemon);
    if (!daemon.Start()) return 1;
    return app.exec();
}
