// The running saver's start and memory, measured on the real player under an X server:
// - time from the start of the process to the first picture on the screen, for a plain-copy show
//   (no effect selected, so the first picture is not a transition's end) of 10 and one of 5 000
//   pictures (about 2 GB): the start reads only the tables, so it must not grow. Reference in the
//   same run, alternating with the player: `feh --fullscreen` showing the same JPEG;
// - resident memory of the player over 200 items (1 s each, transition speed 10).
// Needs DISPLAY (bench/start-run starts a private Xvfb). Prints its figures; asserts nothing.
//
//   qs_bench_start [--runs N] [--big N] [--memory-items N] [--player PATH] [--feh PATH]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchJpeg.h"
#include "BenchPlayer.h"
#include "BenchUtil.h"
#include "XScreen.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using qs::bench::Near;
using qs::bench::Rgb;
// Solid block in the middle of picture i % 4: what the bench looks for on the screen.
constexpr Rgb kCentres[4] = {{250, 190, 10}, {230, 20, 120}, {20, 220, 90}, {240, 240, 240}};
constexpr Rgb kBackground{10, 40, 90};  // the show's flat background

// A 1600 x 1200 JPEG of a gradient with fine noise (so it does not shrink to nothing) and a solid
// block in the centre, which is what the bench looks for on the screen.
std::vector<uint8_t> MakeJpeg(uint32_t seed, Rgb centreColor) {
    const int w = 1600, h = 1200;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint32_t x = seed | 1;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < w; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + i) * 3];
            const bool centre = std::abs(i - w / 2) < 120 && std::abs(y - h / 2) < 120;
            const int noise = static_cast<int>(x % 10) - 5;
            p[0] = centre ? centreColor.r : static_cast<uint8_t>(std::clamp(i * 255 / w + noise, 0, 255));
            p[1] = centre ? centreColor.g : static_cast<uint8_t>(std::clamp(y * 255 / h + noise, 0, 255));
            p[2] = centre ? centreColor.b : static_cast<uint8_t>(std::clamp(128 + noise, 0, 255));
        }
    }
    return qs::bench::EncodeJpeg(rgb, w, h, TJSAMP_444, 92);
}

// A show of `items` JPEG pictures taken from `jpegs` in turn, filling the screen (size mode 0), with
// the effect selection `effects` (empty: every item is copied in plainly).
std::string BuildShow(const std::string& path, const std::string& player, const std::vector<std::string>& jpegs,
                      int items, int seconds, const std::string& effects) {
    qs::PackageBuilder b = qs::bench::JpegShow("Start Bench", jpegs, items);
    b.Strings.DefaultEffects = effects;
    b.Header.DisplaySeconds = seconds;
    b.Header.BackColor1 = kBackground.r | kBackground.g << 8 | kBackground.b << 16;
    b.WriteShow(path, player);
    return path;
}

int64_t MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The player's QS_TRACE_START stages of one start, in the order printed: name and ms since spawn.
using Stages = std::vector<std::pair<std::string, double>>;

Stages ParseStages(const std::string& text) {
    Stages stages;
    size_t at = 0;
    while ((at = text.find("start: ", at)) != std::string::npos) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at + 7, end - at - 7);
        const size_t colon = line.rfind(": ");
        if (colon != std::string::npos) stages.emplace_back(line.substr(0, colon), std::atof(line.c_str() + colon + 2));
        at = end;
    }
    return stages;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

struct StartRun {
    double ms = -1;  // to the first picture's centre on the screen; -1 when it did not show within 30 s
    Stages stages;   // the player's own trace (none for feh)
};

// One start of command, timed from its spawn to the first picture's centre on the screen.
StartRun TimeToFirstPicture(qs::bench::XScreen& screen, const std::vector<std::string>& command, bool traced) {
    const auto t0 = Clock::now();
    const qs::bench::Started started =
        qs::bench::Start(command, traced ? "QS_TRACE_START" : nullptr, std::to_string(MonotonicNs()), traced);
    StartRun run;
    while (Clock::now() - t0 < 30s) {
        if (Near(screen.Centre(), kCentres[0])) {
            run.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            break;
        }
        std::this_thread::sleep_for(200us);
    }
    qs::bench::Stop(started.Pid);
    if (traced) {
        run.stages = ParseStages(ReadAll(started.Err));
        ::close(started.Err);
    }
    std::this_thread::sleep_for(300ms);  // the screen returns to the root window
    return run;
}

using qs::bench::Median;


void PrintTimes(const char* what, const std::vector<double>& times) {
    // The best run shows the start's own cost; the median adds what X and the scheduler did meanwhile.
    std::printf("%s: median %7.1f ms, best %7.1f ms  (runs:", what, Median(times),
                *std::min_element(times.begin(), times.end()));
    for (double t : times) std::printf(" %.1f", t);
    std::printf(")\n");
}

// Where the player's start went: each traced stage's median time since the spawn, and the rest up
// to the picture on the screen (the X server's work and the window's mapping).
void PrintStages(const std::vector<Stages>& runs, const std::vector<double>& times) {
    if (runs.empty() || runs.front().empty()) return;
    std::printf("    stages (median ms since the spawn):");
    for (const auto& [name, unused] : runs.front()) {
        std::vector<double> at;
        for (const Stages& run : runs)
            for (const auto& [n, ms] : run)
                if (n == name) at.push_back(ms);
        std::printf(" %s %.1f |", name.c_str(), Median(at));
    }
    std::printf(" on the screen %.1f\n", Median(times));
}

void StartTimes(qs::bench::XScreen& screen, const qs::test::TempDir& dir, const std::string& player, const std::string& feh,
                const std::string& jpeg, int runs, int big) {
    const int sizes[2] = {10, big};
    std::string shows[2];
    std::vector<double> times[2], fehTimes;
    std::vector<Stages> stages[2];
    for (int k = 0; k < 2; ++k)
        shows[k] = BuildShow(dir.File("show-" + std::to_string(sizes[k])), player, {jpeg}, sizes[k], 30, "");
    // The 2 GB just written must not be flushing to disk while we measure.
    ::sync();
    const bool withFeh = !feh.empty() && ::access(feh.c_str(), X_OK) == 0;
    // Alternate the shows and feh, so that whatever else the machine does weighs on all alike.
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            StartRun run = TimeToFirstPicture(screen, {shows[k], "/s"}, true);
            times[k].push_back(run.ms);
            stages[k].push_back(std::move(run.stages));
        }
        if (withFeh)
            fehTimes.push_back(TimeToFirstPicture(screen, {feh, "--fullscreen", "--hide-pointer", jpeg}, false).ms);
    }
    for (int k = 0; k < 2; ++k) {
        const double mb = static_cast<double>(std::filesystem::file_size(shows[k])) / 1e6;
        char what[160];
        std::snprintf(what, sizeof what, "start to first picture, plain copy, %5d pictures (%8.1f MB show)", sizes[k],
                      mb);
        PrintTimes(what, times[k]);
        if (withFeh)
            std::printf("    ratio to feh: median %.2f, best %.2f\n", Median(times[k]) / Median(fehTimes),
                        *std::min_element(times[k].begin(), times[k].end()) /
                            *std::min_element(fehTimes.begin(), fehTimes.end()));
        PrintStages(stages[k], times[k]);
        std::filesystem::remove(shows[k]);
    }
    if (withFeh)
        PrintTimes("reference: feh --fullscreen, same JPEG                             ", fehTimes);
    else
        std::printf("reference: feh not found at %s (scripts/setup installs it)\n", feh.c_str());
}

void MemoryOverItems(qs::bench::XScreen& screen, const qs::test::TempDir& dir, const std::string& player,
                     const std::vector<std::string>& jpegs, int items) {
    // Distinct pictures, so every item is decoded and composed anew.
    const std::string show = BuildShow(dir.File("show-memory"), player, jpegs, items, 1, std::string(1, '\x01'));
    const pid_t pid = qs::bench::Start({show, "/s"}).Pid;
    // Count the items by the colour of the screen's centre: consecutive items differ.
    const auto t0 = Clock::now();
    const int checkpoints[] = {1, 10, items / 4, items / 2, items};
    int shown = 0, next = 0, last = -1;
    while (next < 5 && Clock::now() - t0 < std::chrono::seconds(items * 8 + 60)) {
        const Rgb p = screen.Centre();
        for (int c = 0; c < 4; ++c) {
            if (c != last && Near(p, kCentres[c])) {
                last = c;
                ++shown;
            }
        }
        if (shown >= checkpoints[next]) {
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            std::printf("player memory after %3d items (%6.1f s): resident %7ld kB, peak %7ld kB\n", shown, s,
                        qs::bench::StatusKb(pid, "VmRSS:"), qs::bench::StatusKb(pid, "VmHWM:"));
            std::fflush(stdout);
            // A short run has checkpoints that coincide: report each count once.
            while (next < 5 && shown >= checkpoints[next]) ++next;
        }
        std::this_thread::sleep_for(2ms);
    }
    if (next < 5)
        std::printf("gave up waiting after %d items: resident %7ld kB, peak %7ld kB\n", shown, qs::bench::StatusKb(pid, "VmRSS:"),
                    qs::bench::StatusKb(pid, "VmHWM:"));
    qs::bench::Stop(pid);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7, big = 5000, memoryItems = 200;
    std::string player = (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "bin/quillsaver").string();
    std::string feh = "/usr/bin/feh";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--runs") runs = std::atoi(argv[i + 1]);
        else if (opt == "--big") big = std::atoi(argv[i + 1]);
        else if (opt == "--memory-items") memoryItems = std::atoi(argv[i + 1]);
        else if (opt == "--player") player = argv[i + 1];
        else if (opt == "--feh") feh = argv[i + 1];
    }
    try {
        qs::test::TempDir dir;
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);  // no stored settings
        qs::bench::XScreen screen("bench/start-run");
        std::printf("screen %d x %d, player %s\n", screen.Width(), screen.Height(), player.c_str());
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        std::printf("session bus: %s\n", bus && *bus ? bus : "none (Qt's first window waits for libdbus to try launching one)");
        std::vector<std::string> jpegs;
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            jpegs.push_back(dir.File("picture-" + std::to_string(seed) + ".jpg"));
            qs::test::WriteFileBytes(jpegs.back(), MakeJpeg(seed, kCentres[seed - 1]));
        }
        std::printf("picture: 1600 x 1200 JPEG, %zu bytes\n", static_cast<size_t>(std::filesystem::file_size(jpegs[0])));
        if (runs > 0) StartTimes(screen, dir, player, feh, jpegs[0], runs, big);
        if (memoryItems > 0) MemoryOverItems(screen, dir, player, jpegs, memoryItems);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qs_bench_start: %s\n", e.what());
        return 1;
    }
    return 0;
}
