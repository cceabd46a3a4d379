// Transitions as a viewer sees them: the real player under an X server shows a show of two
// 24-megapixel JPEGs, and for each built effect family's slowest kind (at speed 10, picked by a
// short headless run at the screen's size) this prints the wall time of a transition on the screen
// against its nominal s x 9 ms (s = the step count for the screen's width) and the share of a CPU
// the player's user-interface thread used meanwhile.
// The player's start and end of each transition come from its QS_TRACE_TRANSITIONS lines
// (CLOCK_MONOTONIC); the end counts once the new picture's centre reads back from the X server.
// The UI thread's CPU time is read from /proc/PID/task/PID/schedstat (nanoseconds), the X server's
// (when scripts/with-xvfb names it in QS_XVFB_PID) from /proc/PID/stat. "frames x9" is the pace
// of the frame loop for the frames the effect drew (some families draw fewer frames than steps);
// "headless" is the same transition by the engine onto a bitmap with the same pacing.
// Needs DISPLAY (bench/present-run starts a private Xvfb per size). Prints figures; asserts nothing.
//
//   qs_bench_present [--effects 115,112,...] [--rank-steps 16] [--player PATH] [--write-show PATH]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchJpeg.h"
#include "BenchPlayer.h"
#include "BenchTransitions.h"
#include "BenchUtil.h"
#include "XScreen.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"
#include "trans/BitmapSurface.h"
#include "trans/EffectFamilies.h"
#include "trans/EffectSelection.h"
#include "trans/QueueDispatcher.h"
#include "trans/Transition.h"


namespace {

using qs::bench::Field;
using qs::bench::MonotonicMs;
using qs::bench::Near;
using qs::bench::Noise;
using qs::bench::ProcessCpuMs;
using qs::bench::ReadLine;
using qs::bench::SlowestPerFamily;
using qs::bench::Rgb;
// Solid blocks in the middle of the two pictures: how the bench sees which one is on the screen.
constexpr Rgb kCentres[2] = {{250, 190, 10}, {20, 220, 90}};

void BuildShow(const std::string& path, const std::string& player, const std::vector<std::string>& jpegs,
               int effect) {
    qs::PackageBuilder b = qs::bench::JpegShow("Present Bench", jpegs, static_cast<int>(jpegs.size()));
    b.Strings.DefaultEffects = std::string(1, static_cast<char>(effect));
    b.Header.DisplaySeconds = 1;
    b.WriteShow(path, player);
}

// CPU time of the player's main (user-interface) thread, in ms.
double UiThreadCpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e6;
}

struct Measured {
    int steps = 0, frames = 0;
    double wallMs = 0, uiShare = 0, xShare = -1;
};

// The X server's process when scripts/with-xvfb started it.
pid_t XServerPid() {
    const char* v = std::getenv("QS_XVFB_PID");
    return v ? static_cast<pid_t>(std::atol(v)) : 0;
}

// Plays the show of both pictures with effect and times its transitions after the first: one
// picture over the other, then back.
std::vector<Measured> TimeTransitions(qs::bench::XScreen& screen, const std::string& show, int count) {
    // The player with its standard error on a pipe we read.
    const qs::bench::Started p = qs::bench::Start({show, "/s"}, "QS_TRACE_TRANSITIONS", "1", true);
    std::vector<Measured> out;
    std::string buffer;
    const double giveUp = MonotonicMs() + 60000.0 + count * 15000.0;
    int index = 0;
    double startMs = 0, startCpu = 0, startX = -1;
    Rgb expected{};
    while (static_cast<int>(out.size()) < count) {
        const std::string line = ReadLine(p.Err, buffer, giveUp);
        if (line.empty()) break;
        if (line.find("trace transition-start") != std::string::npos) {
            startCpu = UiThreadCpuMs(p.Pid);
            startX = ProcessCpuMs(XServerPid());
            startMs = Field(line, "t");
            // The new picture is the one whose centre is not on the screen now (the first item
            // comes without a transition, so counting transitions does not tell which it is).
            expected = Near(screen.Centre(), kCentres[0]) ? kCentres[1] : kCentres[0];
        } else if (line.find("trace transition-end") != std::string::npos) {
            const bool measured = index++ > 0;
            if (!measured) continue;
            // On the screen once the X server gives back the new picture's centre.
            while (!Near(screen.Centre(), expected) && MonotonicMs() < giveUp) ::usleep(200);
            const double endMs = MonotonicMs();
            Measured m;
            m.steps = static_cast<int>(Field(line, "steps"));
            m.frames = static_cast<int>(Field(line, "frames"));
            m.wallMs = endMs - startMs;
            m.uiShare = (UiThreadCpuMs(p.Pid) - startCpu) / m.wallMs;
            if (startX >= 0) m.xShare = (ProcessCpuMs(XServerPid()) - startX) / m.wallMs;
            out.push_back(m);
        }
    }
    qs::bench::Stop(p.Pid);
    ::close(p.Err);
    ::usleep(300000);  // back to the root window
    return out;
}

// Wall time of the same transition played by the engine onto a bitmap with the show's pacing: what
// the frame loop alone takes on this machine now, without Qt and the X server.
double HeadlessWallMs(int w, int h, int id, int steps) {
    qs::QueueDispatcher dispatcher;
    qs::BitmapSurface surface(Noise(w, h, 7));
    const qs::Bitmap32 picture = Noise(w, h, 9);
    const double t0 = MonotonicMs();
    qs::StartTransition(surface, dispatcher, picture, id, qs::kShowFramePeriod, steps, false, {});
    dispatcher.PumpUntil([] { return !qs::TransitionBusy; }, std::chrono::seconds(120));
    dispatcher.ProcessEvents();
    return MonotonicMs() - t0;
}

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double l = -1;
    in >> l;
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    std::string player = (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "bin/quillsaver").string();
    std::vector<int> effects;
    int rankSteps = 16;
    std::string writeShow;  // write the show of the first effect there and stop (to look at by hand)
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--player") player = argv[i + 1];
        else if (opt == "--rank-steps") rankSteps = std::atoi(argv[i + 1]);
        else if (opt == "--write-show") writeShow = argv[i + 1];
        else if (opt == "--effects") {
            std::stringstream list(argv[i + 1]);
            std::string id;
            while (std::getline(list, id, ',')) effects.push_back(std::atoi(id.c_str()));
        }
    }
    try {
        qs::test::TempDir dir;
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);  // no stored settings
        qs::bench::XScreen screen("bench/present-run");
        const int w = screen.Width(), h = screen.Height();
        const int steps = qs::StepsForSpeed(10, w);
        std::printf("screen %d x %d, speed 10: %d steps, nominal %d ms; load average %.2f\n", w, h, steps,
                    steps * qs::kShowFramePeriod, LoadAverage());
        if (effects.empty()) effects = SlowestPerFamily(w, h, rankSteps);
        std::vector<std::string> jpegs;
        for (uint32_t k = 0; k < 2; ++k) {
            jpegs.push_back(dir.File("picture-" + std::to_string(k + 1) + ".jpg"));
            qs::test::WriteFileBytes(jpegs.back(), qs::bench::MakePhotoJpeg(k + 1, kCentres[k]));
        }
        std::printf("pictures: two 6000 x 4000 JPEGs, %zu and %zu bytes\n",
                    static_cast<size_t>(std::filesystem::file_size(jpegs[0])),
                    static_cast<size_t>(std::filesystem::file_size(jpegs[1])));
        if (!writeShow.empty()) {
            BuildShow(writeShow, player, jpegs, effects.at(0));
            return 0;
        }
        std::printf("%4s  %-34s %6s %6s %9s %9s %7s %9s %7s %8s %8s %10s\n", "id", "effect", "steps", "frames",
                    "wall ms", "s x 9", "ratio", "frames x9", "ratio", "UI CPU", "X CPU", "headless");
        // Over when the screen falls behind the frame loop's own pace (frames x 9 ms): kinds that draw
        // more frames than steps (sweeps, staggered lines, ellipses) are longer than s x 9 by design.
        int over = 0, longerThanSteps = 0;
        const double limit = w * h > 1920 * 1080 ? 1.25 : 1.10;
        for (int id : effects) {
            const std::string show = dir.File("show-" + std::to_string(id));
            BuildShow(show, player, jpegs, id);
            const double headless = HeadlessWallMs(w, h, id, steps);
            for (const Measured& m : TimeTransitions(screen, show, 2)) {
                const double nominal = m.steps * double(qs::kShowFramePeriod);
                const double paced = m.frames * double(qs::kShowFramePeriod);
                const double ratio = m.wallMs / nominal, pacedRatio = m.wallMs / paced;
                over += pacedRatio > limit;
                longerThanSteps += ratio > limit;
                const std::string_view name = qs::EffectName(id);
                std::printf("%4d  %-34.*s %6d %6d %9.1f %9.0f %7.3f %9.0f %7.3f %7.1f%% %7.1f%% %10.1f%s\n", id,
                            int(name.size()), name.data(), m.steps, m.frames, m.wallMs, nominal, ratio, paced,
                            pacedRatio, m.uiShare * 100, m.xShare * 100, headless, pacedRatio > limit ? "  over" : "");
                std::fflush(stdout);
            }
            std::filesystem::remove(show);
        }
        std::printf("target: wall within %.0f %% of frames x 9: %d transitions over (%d longer than s x 9 by their "
                    "frame count); load average now %.2f\n",
                    (limit - 1) * 100, over, longerThanSteps, LoadAverage());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qs_bench_present: %s\n", e.what());
        return 1;
    }
    return 0;
}
