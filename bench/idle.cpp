// quillsaver-idle under a private headless sway at 1920 x 1080 with a real show of one
// 24-megapixel JPEG: from the idle notification to the first picture on screen, from the first
// key to the show gone, and the waiting daemon's memory, CPU and wake-ups over a minute (all on a
// session bus, as in a desktop session). The same show started and ended directly (SHOW /s,
// SIGTERM) is the reference; each time is split at the idle host's own line (show started, show
// being ended) into its part and the show's.
// QS_BENCH_IDLE_SECONDS shortens the minute.
#include <dirent.h>
#include <signal.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchJpeg.h"
#include "BenchUtil.h"
#include "HeadlessSway.h"
#include "PrivateBus.h"
#include "package/PackageBuilder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qs::test::HeadlessSway;
using qs::test::UserProcess;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The middle of the screen: enough to see the picture arrive, small enough to grab quickly.
std::string Middle(const HeadlessSway& sway) { return sway.Grab(928, 508, 64, 64); }

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// The show process the idle host started (its command line starts with the show's path).
pid_t ShowPid(const std::string& show) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string first;
        std::getline(in, first, '\0');
        if (first == show) return std::atoi(entry.path().filename().c_str());
    }
    return 0;
}

struct ProcessSample {
    long rssKb = 0;
    double cpuMs = 0;
    long switches = 0;  // voluntary and involuntary, all threads: each is a wake-up
};

ProcessSample Sample(pid_t pid) {
    ProcessSample s;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) s.rssKb = std::atol(line.c_str() + 6);
    std::ifstream stat(base + "/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) s.cpuMs += std::atof(field.c_str()) * 1000.0 / ::sysconf(_SC_CLK_TCK);
    for (const auto& task : std::filesystem::directory_iterator(base + "/task")) {
        std::ifstream ts(task.path() / "status");
        for (std::string line; std::getline(ts, line);)
            if (line.find("ctxt_switches:") != std::string::npos) s.switches += std::atol(line.c_str() + line.find(':') + 1);
    }
    return s;
}

// Waits for `ok`, polling every millisecond or two; the time it held, or a negative duration.
template <typename F>
Clock::time_point WaitFor(F ok, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (ok()) return Clock::now();
        std::this_thread::sleep_for(1ms);
    }
    return Clock::time_point{};
}

// When the picture left the screen and when the process had ended, whichever came first; either
// is the zero time point if it did not happen within `limit`.
struct Going {
    Clock::time_point Calm, Ended;
};

template <typename F>
Going WaitForGoing(const HeadlessSway& sway, const std::string& calm, F ended, std::chrono::seconds limit) {
    Going g;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end && (g.Calm == Clock::time_point{} || g.Ended == Clock::time_point{})) {
        if (g.Ended == Clock::time_point{} && ended()) g.Ended = Clock::now();
        if (g.Calm == Clock::time_point{} && Middle(sway) == calm) g.Calm = Clock::now();
        std::this_thread::sleep_for(1ms);
    }
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HeadlessSway sway({{1920, 1080}});
    if (!sway.Ready()) {
        std::fprintf(stderr, "headless sway: %s\n", sway.Error().c_str());
        return 1;
    }
    // A 6000 x 4000 gradient, the size a phone or camera writes.
    constexpr int kWidth = 6000, kHeight = 4000;
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            p[0] = uint8_t(40 + x * 180 / kWidth), p[1] = uint8_t(30 + y * 160 / kHeight), p[2] = uint8_t((x ^ y) & 63);
        }
    qs::PackageBuilder b;
    b.Strings.Title = "Idle Bench";
    b.Header.DisplaySeconds = 600;
    b.Header.Mute = 1;
    b.Header.ExitMouseMove = b.Header.ExitMouseButton = b.Header.ExitKeyboard = b.Header.ExitEsc = false;
    qs::ItemEntry e;
    e.Extension = ".jpg";
    b.AddImage(e, qs::bench::EncodeJpeg(rgb, kWidth, kHeight, TJSAMP_420, 90));
    const std::string show = sway.SharedFile("bench-show");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    sway.Share(show);
    const std::string idleHost = sway.ShareProgram(std::string(QS_BIN_DIR) + "/quillsaver-idle");
    const std::string calm = Middle(sway);
    constexpr int kRounds = 5;

    // The reference: the show started and ended directly.
    std::vector<double> directPicture, directGone, directEnded;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        UserProcess player = sway.Spawn({show, "/s"});
        const auto shown = WaitFor([&] { return Middle(sway) != calm; }, 20s);
        const auto stop = Clock::now();
        player.Signal(SIGTERM);
        const Going gone = WaitForGoing(sway, calm, [&] { return !player.Running(); }, 10s);
        if (shown == Clock::time_point{} || gone.Calm == Clock::time_point{} || gone.Ended == Clock::time_point{})
            return std::fprintf(stderr, "the show did not run\n"), 1;
        directPicture.push_back(Ms(shown - start));
        directGone.push_back(Ms(gone.Calm - stop));
        directEnded.push_back(Ms(gone.Ended - stop));
    }

    // The idle host: idle after 1 s, each round ended by a key.
    std::vector<double> idlePicture, idleStarted, keyGone, keyEnded, keyEnding, keyTyped;
    const qs::test::PrivateBus bus(sway.SharedFile(""));
    UserProcess daemon = sway.Spawn({idleHost, "--after", "1", show}, {bus.Environment(), "XDG_CURRENT_DESKTOP=sway"});
    const auto said = [&](const char* line, int times) { return Count(daemon.ErrorText(), line) >= times; };
    for (int i = 1; i <= kRounds; ++i) {
        const auto idle = WaitFor([&] { return said("the session is idle", i); }, 20s);
        const auto started = WaitFor([&] { return said("started ", i); }, 20s);
        const auto shown = WaitFor([&] { return Middle(sway) != calm; }, 20s);
        if (idle == Clock::time_point{} || started == Clock::time_point{} || shown == Clock::time_point{})
            return std::fprintf(stderr, "no show after idle:\n%s", daemon.ErrorText().c_str()), 1;
        const pid_t player = ShowPid(show);
        std::this_thread::sleep_for(300ms);  // the show settles before the key
        const auto key = Clock::now();
        sway.TypeKey("a");
        keyTyped.push_back(Ms(Clock::now() - key));
        const auto ending = WaitFor([&] { return said("ending the show", i); }, 10s);
        const Going gone = WaitForGoing(sway, calm, [&] { return !Alive(player); }, 10s);
        if (ending == Clock::time_point{} || gone.Calm == Clock::time_point{} || gone.Ended == Clock::time_point{})
            return std::fprintf(stderr, "the key did not end the show\n"), 1;
        idlePicture.push_back(Ms(shown - idle));
        idleStarted.push_back(Ms(started - idle));
        keyGone.push_back(Ms(gone.Calm - key));
        keyEnded.push_back(Ms(gone.Ended - key));
        keyEnding.push_back(Ms(ending - key));
    }
    daemon.Signal(SIGTERM);
    daemon.WaitForExit(10s);

    // The waiting daemon: no show, a long timeout.
    const char* secondsText = std::getenv("QS_BENCH_IDLE_SECONDS");
    const int seconds = secondsText ? std::max(1, std::atoi(secondsText)) : 60;
    UserProcess waiting = sway.Spawn({idleHost, "--after", "3600", show}, {bus.Environment(), "XDG_CURRENT_DESKTOP=sway"});
    std::this_thread::sleep_for(1s);
    const ProcessSample before = Sample(waiting.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const ProcessSample after = Sample(waiting.Pid());
    waiting.Signal(SIGTERM);
    waiting.WaitForExit(10s);

    std::printf("24-megapixel JPEG show at 1920x1080 under headless sway (pixman), median of %d; grim polls the screen\n", kRounds);
    std::printf("idle notification -> first picture:  %7.1f ms   (target <= 500)   reference SHOW /s start -> first picture: %7.1f ms\n",
                qs::bench::Median(idlePicture), qs::bench::Median(directPicture));
    std::printf("  of which idle notification -> show started by the idle host: %.1f ms\n", qs::bench::Median(idleStarted));
    std::printf("first key -> show gone from screen:   %7.1f ms   (target <= 100)   reference SIGTERM -> show gone:           %7.1f ms\n",
                qs::bench::Median(keyGone), qs::bench::Median(directGone));
    std::printf("first key -> show process ended:      %7.1f ms                     reference SIGTERM -> process ended:       %7.1f ms\n",
                qs::bench::Median(keyEnded), qs::bench::Median(directEnded));
    std::printf("  of which key (wtype started) -> SIGTERM sent by the idle host: %.1f ms (wtype's own run: %.1f ms)\n",
                qs::bench::Median(keyEnding), qs::bench::Median(keyTyped));
    std::printf("waiting daemon over %d s on a session bus: RSS %.1f MB (target < 20), CPU %.1f ms, wake-ups (context switches) %ld\n",
                seconds, after.rssKb / 1024.0, after.cpuMs - before.cpuMs, after.switches - before.switches);
    return 0;
}
