// The show on Wayland against the same show on X11, both with the real player:
// - transitions: under a private headless sway (pixman) with one output of the X screen's size, each
//   built effect family's slowest kind (speed 10, picked by a short headless run) plays between two
//   6000 x 4000 JPEGs; the wall time from the player's transition-start trace to the compositor's
//   report that the last frame is shown (the player's QS_TRACE_FRAMES lines: wl_surface.frame
//   done), against frames x 9 ms (the frame loop's own pace), with the CPU share of the player and
//   of the compositor meanwhile; grim then checks that the new picture is what the output shows;
// - the time from starting the player to its first picture on the screen: under sway until the
//   compositor reports the first drawn commit shown, under the Xvfb this runs in
//   (scripts/with-xvfb) until the X server gives back the picture's centre; alternating, with the
//   player's CPU time to that point. 15 runs by default: on a virtual machine a start that meets
//   memory the host has taken back runs 1.5 times as long, on either side, and a median of 5
//   followed those starts more than the program.
// (grim, a process per look, is too slow a probe to time with: its round trip is printed.)
// Prints figures; asserts nothing.
//
//   bench/wayland-run [BUILD_DIR] [qs_bench_wayland options]
//   qs_bench_wayland [--effects 115,112,...] [--runs N] [--transition-runs N] [--rank-steps 16] [--player PATH]
#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchPlayer.h"
#include "BenchTransitions.h"
#include "HeadlessSway.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"
#include "trans/EffectSelection.h"

namespace {

using namespace std::chrono_literals;
using qs::bench::Field;
using qs::bench::MonotonicMs;
using qs::bench::Near;
using qs::bench::ProcessCpuMs;
using qs::bench::Rgb;

// Solid blocks in the middle of the two pictures: how the bench sees which one is on the screen.
constexpr Rgb kCentres[2] = {{250, 190, 10}, {20, 220, 90}};

// The centre pixel of the sway layout as grim reads it; -1s when it cannot.
Rgb SwayCentre(const qs::test::HeadlessSway& sway, int w, int h) {
    const std::string ppm = sway.Grab(w / 2, h / 2, 1, 1);
    if (ppm.size() < 3) return {-1, -1, -1};
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + ppm.size() - 3);
    return {p[0], p[1], p[2]};
}

// New complete lines of the player's standard error since the last call.
std::vector<std::string> NewLines(const qs::test::UserProcess& player, size_t& consumed) {
    const std::string text = player.ErrorText();
    std::vector<std::string> lines;
    size_t nl;
    while ((nl = text.find('\n', consumed)) != std::string::npos) {
        lines.push_back(text.substr(consumed, nl - consumed));
        consumed = nl + 1;
    }
    return lines;
}

struct Measured {
    int steps = 0, frames = 0;
    double wallMs = 0, playerShare = 0, compositorShare = 0;
    double engineMs = 0;  // the worker's own time: its start trace to its end trace

    bool onScreen = false;  // grim saw the new picture afterwards
};

// Plays the show under sway and times its transitions after the first (the picture over the other,
// then back).
std::vector<Measured> TimeTransitions(qs::test::HeadlessSway& sway, int w, int h, const std::string& show,
                                      int count) {
    qs::test::UserProcess player = sway.Spawn({show, "/s"}, {"QS_TRACE_TRANSITIONS=1", "QS_TRACE_FRAMES=1"});
    std::vector<Measured> out;
    size_t consumed = 0;
    const double giveUp = MonotonicMs() + 60000.0 + count * 15000.0;
    int index = 0, started = 0;
    double startMs = 0, startCpu = 0, startSway = 0, lastShown = 0;
    // The transition that ended, waiting for the compositor's last frame: once no frame has been
    // shown for a while after its end, the last one shown is its final picture.
    const std::string* pendingEnd = nullptr;
    std::string endLine;
    double endMs = 0;
    Rgb expected{};
    auto finish = [&] {
        Measured m;
        m.wallMs = lastShown - startMs;
        m.engineMs = endMs - startMs;
        m.steps = static_cast<int>(Field(endLine, "steps"));
        m.frames = static_cast<int>(Field(endLine, "frames"));
        m.playerShare = (ProcessCpuMs(player.Pid()) - startCpu) / (MonotonicMs() - startMs);
        m.compositorShare = (ProcessCpuMs(sway.CompositorPid()) - startSway) / (MonotonicMs() - startMs);
        m.onScreen = Near(SwayCentre(sway, w, h), expected);
        out.push_back(m);
        pendingEnd = nullptr;
    };
    while (static_cast<int>(out.size()) < count && MonotonicMs() < giveUp && player.Running()) {
        const auto lines = NewLines(player, consumed);
        if (lines.empty()) {
            if (pendingEnd && MonotonicMs() - std::max(endMs, lastShown) > 150) finish();
            std::this_thread::sleep_for(1ms);
        }
        for (const std::string& line : lines) {
            if (line.find("trace frame-shown") != std::string::npos) {
                lastShown = Field(line, "t");
            } else if (line.find("trace transition-start") != std::string::npos) {
                startCpu = ProcessCpuMs(player.Pid());
                startSway = ProcessCpuMs(sway.CompositorPid());
                startMs = Field(line, "t");
                // The first picture comes without a transition; the transitions then alternate.
                expected = kCentres[(started++ + 1) % 2];
            } else if (line.find("trace transition-end") != std::string::npos) {
                if (index++ == 0) continue;
                endLine = line;
                endMs = Field(line, "t");
                pendingEnd = &endLine;
            }
        }
    }
    player.Signal(SIGTERM);
    player.WaitForExit(5s);
    return out;
}

struct FirstPicture {
    double ms = -1, cpuMs = -1;
};

FirstPicture UnderSway(qs::test::HeadlessSway& sway, int w, int h, const std::string& show) {
    const double t0 = MonotonicMs();
    qs::test::UserProcess player = sway.Spawn({show, "/s"}, {"QS_TRACE_FRAMES=1"});
    FirstPicture r;
    size_t consumed = 0;
    while (r.ms < 0 && MonotonicMs() - t0 < 20000 && player.Running()) {
        for (const std::string& line : NewLines(player, consumed))
            if (r.ms < 0 && line.find("trace frame-shown drawn=1") != std::string::npos) {
                r.ms = Field(line, "t") - t0;
                r.cpuMs = ProcessCpuMs(player.Pid());
            }
        std::this_thread::sleep_for(1ms);
    }
    if (r.ms >= 0 && !Near(SwayCentre(sway, w, h), kCentres[0])) r.ms = -1;  // not the picture after all
    player.Signal(SIGTERM);
    player.WaitForExit(5s);
    return r;
}

FirstPicture UnderX(qs::bench::XScreen& screen, const std::string& show) {
    const double t0 = MonotonicMs();
    const qs::bench::Started p = qs::bench::Start({show, "/s", "--platform", "x11"});
    FirstPicture r;
    while (MonotonicMs() - t0 < 20000) {
        if (Near(screen.Centre(), kCentres[0])) {
            r.ms = MonotonicMs() - t0;
            r.cpuMs = ProcessCpuMs(p.Pid);
            break;
        }
        ::usleep(200);
    }
    qs::bench::Stop(p.Pid);
    ::usleep(300000);  // back to the root window
    return r;
}

void BuildShow(const std::string& path, const std::string& player, const std::vector<std::string>& jpegs,
               int effect) {
    qs::PackageBuilder b = qs::bench::JpegShow("Wayland Bench", jpegs, static_cast<int>(jpegs.size()));
    b.Strings.DefaultEffects = effect ? std::string(1, static_cast<char>(effect)) : std::string();
    b.Header.DisplaySeconds = effect ? 1 : 30;
    b.WriteShow(path, player);
    ::chmod(path.c_str(), 0755);
}

double MedianOf(std::vector<double> v) { return qs::bench::Median(std::move(v)); }

}  // namespace

int main(int argc, char** argv) {
    std::string player = (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "bin/quillsaver").string();
    std::vector<int> effects;
    int rankSteps = 16, runs = 15, transitionRuns = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--player") player = argv[i + 1];
        else if (opt == "--rank-steps") rankSteps = std::atoi(argv[i + 1]);
        else if (opt == "--runs") runs = std::atoi(argv[i + 1]);
        else if (opt == "--transition-runs") transitionRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (opt == "--effects") {
            std::stringstream list(argv[i + 1]);
            std::string id;
            while (std::getline(list, id, ',')) effects.push_back(std::atoi(id.c_str()));
        }
    }
    try {
        qs::bench::XScreen screen("bench/wayland-run");
        const int w = screen.Width(), h = screen.Height();
        qs::test::HeadlessSway sway({{w, h}});
        if (!sway.Ready()) throw std::runtime_error("headless sway: " + sway.Error());
        const int steps = qs::StepsForSpeed(10, w);
        std::printf("screen %d x %d (sway output and Xvfb), speed 10: %d steps, nominal %d ms\n", w, h, steps,
                    steps * qs::kShowFramePeriod);
        std::vector<std::string> jpegs;
        for (uint32_t k = 0; k < 2; ++k) {
            jpegs.push_back(sway.SharedFile("picture-" + std::to_string(k + 1) + ".jpg"));
            qs::test::WriteFileBytes(jpegs.back(), qs::bench::MakePhotoJpeg(k + 1, kCentres[k]));
        }
        // The probe's own cost: one grim look at a pixel.
        std::vector<double> probe;
        for (int i = 0; i < 10; ++i) {
            const double t0 = MonotonicMs();
            SwayCentre(sway, w, h);
            probe.push_back(MonotonicMs() - t0);
        }
        std::printf("grim probe of one pixel: median %.1f ms\n", MedianOf(probe));

        // Time to the first picture, the same show (plain copy) alternately under sway and Xvfb.
        const std::string startShow = sway.SharedFile("start-show");
        BuildShow(startShow, player, jpegs, 0);
        std::vector<double> wl, x, wlCpu, xCpu;
        for (int i = 0; i < runs; ++i) {
            const FirstPicture a = UnderSway(sway, w, h, startShow);
            const FirstPicture b = UnderX(screen, startShow);
            if (a.ms >= 0) wl.push_back(a.ms), wlCpu.push_back(a.cpuMs);
            if (b.ms >= 0) x.push_back(b.ms), xCpu.push_back(b.cpuMs);
        }
        const double ratio = MedianOf(wl) / MedianOf(x);
        std::printf("first picture, median of %d: Wayland (layer surface) %.1f ms (player CPU %.1f ms), X11 (Xvfb) "
                    "%.1f ms (player CPU %.1f ms); ratio %.3f, target <= 1.10: %s\n",
                    runs, MedianOf(wl), MedianOf(wlCpu), MedianOf(x), MedianOf(xCpu), ratio,
                    ratio <= 1.10 ? "met" : "MISSED");

        // Transitions.
        if (effects.empty()) effects = qs::bench::SlowestPerFamily(w, h, rankSteps);
        std::printf("%4s  %-34s %6s %6s %9s %9s %7s %9s %9s %9s %9s\n", "id", "effect", "steps", "frames", "wall ms",
                    "frames x9", "ratio", "engine", "to screen", "player", "sway");
        std::printf("(engine: the worker's start to its end; to screen: its end until the compositor showed the last "
                    "frame; player and sway: share of a CPU from the transition's start until its last frame was "
                    "seen)\n");
        const double limit = w * h > 1920 * 1080 ? 1.25 : 1.10;
        int over = 0;
        for (int id : effects) {
            const std::string show = sway.SharedFile("show-" + std::to_string(id));
            BuildShow(show, player, jpegs, id);
            const std::string_view name = qs::EffectName(id);
            std::vector<double> ratios;
            for (const Measured& m : TimeTransitions(sway, w, h, show, transitionRuns)) {
                const double paced = m.frames * double(qs::kShowFramePeriod);
                ratios.push_back(m.wallMs / paced);
                std::printf("%4d  %-34.*s %6d %6d %9.1f %9.0f %7.3f %9.1f %9.1f %8.1f%% %8.1f%%%s\n", id,
                            int(name.size()), name.data(), m.steps, m.frames, m.wallMs, paced, ratios.back(),
                            m.engineMs, m.wallMs - m.engineMs, m.playerShare * 100, m.compositorShare * 100,
                            m.onScreen ? "" : "  (new picture NOT on the output)");
                std::fflush(stdout);
            }
            // One run may meet another process's burst on two cores: the effect is judged by its median.
            const double median = ratios.empty() ? 0 : MedianOf(ratios);
            over += ratios.empty() || median > limit;
            std::printf("%4d  %-34.*s median ratio of %zu: %.3f%s\n", id, int(name.size()), name.data(), ratios.size(),
                        median, ratios.empty() || median > limit ? "  over" : "");
            std::filesystem::remove(show);
        }
        std::printf("target: wall within %.0f %% of frames x 9 (median of each effect's runs): %d effects over\n",
                    (limit - 1) * 100, over);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qs_bench_wayland: %s\n", e.what());
        return 1;
    }
    return 0;
}
