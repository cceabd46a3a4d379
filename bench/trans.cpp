// Transition speed: for each built effect, the worker's computing time per frame and the
// user-interface thread's copy time per frame at 1920x1080 and 3840x2160 without pacing, against
// the 9 ms frame period of the show, and the ten slowest against the budget of a quarter of it at
// 1080p (scaled by the pixel count); then ffmpeg's xfade (slideleft, wipeleft, circleopen, fade) on
// one thread at the same sizes beside our nearest effects and our full-frame blended draw (the
// crossfade's inner loop).
// Times are thread CPU times, so that other load on the machine does not count.
// Usage: qs_bench_trans [--steps S] [--sizes 1920x1080,3840x2160] [--effects 1-95]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "core/Raster.h"
#include "trans/BitmapSurface.h"
#include "trans/EffectSelection.h"
#include "trans/QueueDispatcher.h"
#include "trans/Transition.h"

namespace {

using namespace qs;

using bench::Median;
using bench::ThreadCpuMs;

// Adds up the user-interface thread's CPU time spent in copies, per frame.
class TimedSurface : public BitmapSurface {
public:
    using BitmapSurface::BitmapSurface;
    void CopyRect(const Rect& dst, const Bitmap32& source, const Rect& src) override {
        double t0 = ThreadCpuMs();
        BitmapSurface::CopyRect(dst, source, src);
        current += ThreadCpuMs() - t0;
    }
    double current = 0;
};

// Measures the worker's own CPU time: every call into the user-interface thread is the worker
// waiting, and its thread CPU clock does not advance meanwhile except for the hand-over itself.
class TimedDispatcher : public UiDispatcher {
public:
    explicit TimedDispatcher(QueueDispatcher& inner) : inner_(inner) {}
    void RunBlocking(std::function<void()> fn) override {
        if (frameStart < 0) frameStart = ThreadCpuMs();
        bool isFrameEnd = false;
        inner_.RunBlocking([&] {
            fn();
            isFrameEnd = frameEndPending;
            frameEndPending = false;
        });
        if (isFrameEnd) {
            double now = ThreadCpuMs();
            computeMs.push_back(now - frameStart);
            frameStart = now;
        }
    }
    void Post(std::function<void()> fn) override { inner_.Post(std::move(fn)); }
    void ProcessEvents() override { inner_.ProcessEvents(); }

    // Set by the frame listener on the user-interface thread; read back inside the same call.
    bool frameEndPending = false;
    double frameStart = -1;
    std::vector<double> computeMs;

private:
    QueueDispatcher& inner_;
};

struct EffectFigures {
    int frames = 0;
    double computeMedian = 0;
    double copyMedian = 0;
};

EffectFigures PlayOne(int effect, int w, int h, int steps) {
    TimedSurface surface(w, h);
    FillRect(surface.Pixels(), surface.Pixels().BoundsRect(), 0xFF000000u);
    Bitmap32 picture(w, h);
    // A gradient, so that copies move real data.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.SetPixel(x, y, 0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h));
    QueueDispatcher queue;
    TimedDispatcher dispatcher(queue);
    std::vector<double> copyMs;
    bool finished = false;
    StartTransition(
        surface, dispatcher, picture, effect, 0, steps, false, [&] { finished = true; },
        [&](int) {
            copyMs.push_back(surface.current);
            surface.current = 0;
            dispatcher.frameEndPending = true;
        });
    queue.PumpUntil([&] { return finished; }, std::chrono::minutes(30));
    return {static_cast<int>(copyMs.size()), Median(dispatcher.computeMs), Median(copyMs)};
}

// Child CPU time (user + system) of one ffmpeg run, in ms; -1 when ffmpeg could not run.
double FfmpegCpuMs(const std::vector<std::string>& args) {
    const double before = bench::ChildrenCpuMs();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return bench::ChildrenCpuMs() - before;
}

// ffmpeg's ms per xfade frame on one thread: a run with the transition minus the same run without.
constexpr int kFfmpegRate = 25, kFfmpegFadeSeconds = 2;
std::vector<std::string> FfmpegArgs(int w, int h, const std::string& graph) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string src = ":s=" + size + ":r=" + std::to_string(kFfmpegRate) + ":d=" + std::to_string(kFfmpegFadeSeconds + 1);
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-filter_threads", "1", "-threads", "1",
            "-f", "lavfi", "-i", "color=black" + src, "-f", "lavfi", "-i", "color=white" + src,
            "-filter_complex", graph, "-f", "null", "-"};
}

// Planar RGB with alpha: xfade works on planar formats only, and this one carries what our pixels do.
const std::string kXfadeInputs = "[0]format=gbrap[a];[1]format=gbrap[b];";

// The same run without the transition, measured once per size.
double FfmpegBaselineMs(int w, int h) { return FfmpegCpuMs(FfmpegArgs(w, h, kXfadeInputs + "[b]nullsink;[a]null")); }

double FfmpegXfadeMs(int w, int h, const std::string& transition, double baseline) {
    double with = FfmpegCpuMs(FfmpegArgs(w, h, kXfadeInputs + "[a][b]xfade=transition=" + transition +
                                                    ":duration=" + std::to_string(kFfmpegFadeSeconds) + ":offset=0.5"));
    if (with < 0 || baseline < 0) return -1;
    return std::max(0.0, with - baseline) / (kFfmpegRate * kFfmpegFadeSeconds);
}

// Our effect nearest to each xfade transition.
struct Reference {
    const char* Xfade;
    int Ours;
};
constexpr Reference kReferences[] = {
    {"slideleft", 6},    // "Slide From Right": the picture moves left
    {"wipeleft", 24},    // "Unfold From Right": the edge moves left
    {"circleopen", 71},  // "Ellipse Out"
};

// The ten slowest effects by worker + copy per frame, against the per-frame budget.
void PrintSlowest(const std::map<int, EffectFigures>& measured, double budget) {
    std::vector<std::pair<double, int>> byTime;
    int over = 0;
    for (const auto& [id, f] : measured) {
        byTime.push_back({f.computeMedian + f.copyMedian, id});
        over += f.computeMedian + f.copyMedian > budget;
    }
    std::sort(byTime.rbegin(), byTime.rend());
    std::printf("budget %.2f ms/frame (worker + copy): %d of %zu effects over; ten slowest:\n", budget, over,
                measured.size());
    for (size_t i = 0; i < std::min<size_t>(10, byTime.size()); ++i)
        std::printf("  %4d  %-36.*s %7.3f ms\n", byTime[i].second, int(EffectName(byTime[i].second).size()),
                    EffectName(byTime[i].second).data(), byTime[i].first);
}

// Our blended draw of a whole frame (what one crossfade frame computes), median of n runs.
double BlendFrameMs(int w, int h, int n) {
    Bitmap32 a(w, h), b(w, h);
    FillRect(a, a.BoundsRect(), 0xFF102030u);
    FillRect(b, b.BoundsRect(), 0xFFF0E0D0u);
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        double t0 = ThreadCpuMs();
        BlendDraw(a, 0, 0, b, b.BoundsRect(), static_cast<uint8_t>(1 + i % 254));
        times.push_back(ThreadCpuMs() - t0);
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    // One line at a time, so that a long run shows its progress also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int steps = 40;
    std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {3840, 2160}};
    int firstEffect = 1, lastEffect = kEffectCount;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--steps")) steps = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--sizes")) {
            sizes.clear();
            for (const char* p = argv[i + 1]; *p;) {
                int w = 0, h = 0, used = 0;
                if (std::sscanf(p, "%dx%d%n", &w, &h, &used) != 2) break;
                sizes.push_back({w, h});
                p += used;
                if (*p == ',') ++p;
            }
        }
        if (!std::strcmp(argv[i], "--effects")) std::sscanf(argv[i + 1], "%d-%d", &firstEffect, &lastEffect);
    }
    constexpr double kPeriod = kShowFramePeriod;
    // A quarter of the frame period at 1080p; larger pictures get it in proportion to their pixels.
    constexpr double kBudget1080 = kPeriod / 4;
    std::printf("transition frames without pacing, %d steps; thread CPU ms per frame (median) and share of the "
                "%.0f ms frame period\n",
                steps, kPeriod);
    for (auto [w, h] : sizes) {
        std::printf("\n%dx%d\n%4s  %-36s %6s  %10s %7s  %10s %7s\n", w, h, "id", "effect", "frames", "worker ms",
                    "share", "UI copy ms", "share");
        std::map<int, EffectFigures> measured;
        for (int id = firstEffect; id <= lastEffect; ++id) {
            if (!EffectAvailable(id)) continue;
            EffectFigures f = PlayOne(id, w, h, steps);
            measured[id] = f;
            std::printf("%4d  %-36.*s %6d  %10.3f %6.1f%%  %10.3f %6.1f%%\n", id, int(EffectName(id).size()),
                        EffectName(id).data(), f.frames, f.computeMedian, 100 * f.computeMedian / kPeriod,
                        f.copyMedian, 100 * f.copyMedian / kPeriod);
        }
        PrintSlowest(measured, kBudget1080 * (double(w) * h) / (1920.0 * 1080.0));
        std::printf("reference, one thread, %dx%d:\n", w, h);
        const double baseline = FfmpegBaselineMs(w, h);
        for (const Reference& ref : kReferences) {
            const double xfade = FfmpegXfadeMs(w, h, ref.Xfade, baseline);
            if (xfade < 0) {
                std::printf("  ffmpeg xfade could not run\n");
                break;
            }
            if (xfade == 0) {
                // Cheaper than the run-to-run noise of the baseline on a loaded machine.
                std::printf("  ffmpeg xfade %-10s below the noise of its baseline run\n", ref.Xfade);
                continue;
            }
            if (!measured.count(ref.Ours)) measured[ref.Ours] = PlayOne(ref.Ours, w, h, steps);
            const EffectFigures& ours = measured[ref.Ours];
            const double oursMs = ours.computeMedian + ours.copyMedian;
            std::printf("  ffmpeg xfade %-10s %7.3f ms/frame (%4.0f fps); ours \"%.*s\" worker + copy %.3f ms/frame "
                        "(%.0f fps): ratio ours/ffmpeg fps %.2f\n",
                        ref.Xfade, xfade, 1000 / xfade, int(EffectName(ref.Ours).size()), EffectName(ref.Ours).data(),
                        oursMs, 1000 / oursMs, xfade / oursMs);
        }
        const double fade = FfmpegXfadeMs(w, h, "fade", baseline);
        const double blend = BlendFrameMs(w, h, 30);
        if (fade >= 0)
            std::printf("  ffmpeg xfade %-10s %7.3f ms/frame (%4.0f fps); ours full-frame blended draw %.3f ms/frame "
                        "(%.0f fps): ratio ours/ffmpeg fps %.2f\n",
                        "fade", fade, 1000 / fade, blend, 1000 / blend, fade / blend);
    }
    return 0;
}
