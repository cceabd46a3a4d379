// Transition speed: for each built effect, the worker's computing time per frame and the
// user-interface thread's copy time per frame at 1920x1080 and 3840x2160 without pacing, against
// the 9 ms frame period of the show; then ffmpeg's xfade (slideleft, wipeleft, circleopen, fade,
// dissolve, zoomin) on one thread at the same sizes beside our nearest effects and our full-frame
// blended draw (the crossfade's inner loop), the ten slowest effects, and the per-frame targets.
// Times are thread CPU times, so that other load on the machine does not count.
// Usage: qs_bench_trans [--steps S] [--sizes 1920x1080,3840x2160] [--effects 1-120]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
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
    double Total() const { return computeMedian + copyMedian; }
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
constexpr int kFfmpegRate = 50, kFfmpegFadeSeconds = 2;
std::vector<std::string> FfmpegArgs(int w, int h, const std::string& graph) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string src = ":s=" + size + ":r=" + std::to_string(kFfmpegRate) + ":d=" + std::to_string(kFfmpegFadeSeconds + 1);
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-filter_threads", "1", "-threads", "1",
            "-f", "lavfi", "-i", "color=black" + src, "-f", "lavfi", "-i", "color=white" + src,
            "-filter_complex", graph, "-f", "null", "-"};
}

double FfmpegXfadeMs(int w, int h, const std::string& transition) {
    // Planar RGB with alpha: xfade works on planar formats only, and this one carries what our pixels do.
    const std::string inputs = "[0]format=gbrap[a];[1]format=gbrap[b];";
    double with = FfmpegCpuMs(FfmpegArgs(w, h, inputs + "[a][b]xfade=transition=" + transition + ":duration=" +
                                                    std::to_string(kFfmpegFadeSeconds) + ":offset=0.5"));
    double without = FfmpegCpuMs(FfmpegArgs(w, h, inputs + "[b]nullsink;[a]null"));
    if (with < 0 || without < 0) return -1;
    return std::max(0.0, with - without) / (kFfmpegRate * kFfmpegFadeSeconds);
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

// Effects set beside ffmpeg: "Slide From Right" (the picture moves left) beside slideleft, the
// fades beside fade, the random rectangles beside dissolve, "Zoom In" beside zoomin.
constexpr int kSlideFromRight = 6, kUnfoldFromRight = 24, kEllipseOut = 71, kRandomRectangles = 98, kZoomIn = 103,
              kCrossfade = 115, kFadeToBlack = 116;

// Ours beside one ffmpeg xfade transition at one size.
void PrintAgainstFfmpeg(const char* transition, double ffmpegMs, const char* ours, double oursMs) {
    if (ffmpegMs < 0) {
        std::printf("  ffmpeg xfade %-9s could not run\n", transition);
        return;
    }
    if (ffmpegMs == 0) {
        // Cheaper than the run-to-run noise of the run without the transition on a loaded machine.
        std::printf("  ffmpeg xfade %-9s below the noise of its baseline run\n", transition);
        return;
    }
    std::printf("  ffmpeg xfade %-9s %7.3f ms/frame (%5.0f fps); ours %-34s %7.3f ms/frame (%5.0f fps): ours/ffmpeg "
                "time %.2f\n",
                transition, ffmpegMs, 1000 / ffmpegMs, ours, oursMs, 1000 / oursMs, oursMs / ffmpegMs);
}

// Per-frame targets (worker + user-interface copy, one core): every effect within limitMs; the
// crossfade also within 1.5 ms at 1080p and a quarter of ffmpeg's xfade fade.
void PrintTargets(const std::map<int, EffectFigures>& figures, int w, int h, double fadeMs) {
    const bool fullHd = w <= 1920 && h <= 1080;
    const double limitMs = fullHd ? 2.25 : 9.0;
    std::vector<std::pair<double, int>> slowest;
    for (const auto& [id, f] : figures) slowest.push_back({f.Total(), id});
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("ten slowest at %dx%d (worker + copy ms/frame):\n", w, h);
    for (size_t i = 0; i < slowest.size() && i < 10; ++i)
        std::printf("  %4d  %-36.*s %7.3f\n", slowest[i].second, int(EffectName(slowest[i].second).size()),
                    EffectName(slowest[i].second).data(), slowest[i].first);
    int over = 0;
    for (const auto& [ms, id] : slowest) over += ms > limitMs;
    std::printf("target every effect <= %.2f ms/frame: %s (%d over)\n", limitMs, over ? "MISSED" : "met", over);
    auto crossfade = figures.find(kCrossfade);
    if (fullHd && crossfade != figures.end()) {
        const double ms = crossfade->second.Total();
        const bool quarter = fadeMs > 0 && ms <= fadeMs / 4;
        std::printf("target Crossfade <= 1.5 ms/frame and <= 1/4 of xfade fade (%.3f): %.3f ms, %s\n", fadeMs / 4, ms,
                    ms <= 1.5 && quarter ? "met" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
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
    std::printf("transition frames without pacing, %d steps; thread CPU ms per frame (median) and share of the "
                "%.0f ms frame period\n",
                steps, kPeriod);
    for (auto [w, h] : sizes) {
        std::printf("\n%dx%d\n%4s  %-36s %6s  %10s %7s  %10s %7s\n", w, h, "id", "effect", "frames", "worker ms",
                    "share", "UI copy ms", "share");
        std::map<int, EffectFigures> figures;
        for (int id = firstEffect; id <= lastEffect; ++id) {
            if (!EffectAvailable(id)) continue;
            EffectFigures f = PlayOne(id, w, h, steps);
            figures[id] = f;
            std::printf("%4d  %-36.*s %6d  %10.3f %6.1f%%  %10.3f %6.1f%%\n", id, int(EffectName(id).size()),
                        EffectName(id).data(), f.frames, f.computeMedian, 100 * f.computeMedian / kPeriod,
                        f.copyMedian, 100 * f.copyMedian / kPeriod);
        }
        // The reference rows use the table's figures, or measure the effect once when it was left out.
        auto ours = [&](int id) {
            auto it = figures.find(id);
            return it != figures.end() ? it->second.Total() : PlayOne(id, w, h, steps).Total();
        };
        std::printf("reference, one thread, %dx%d, time per frame:\n", w, h);
        const double fade = FfmpegXfadeMs(w, h, "fade");
        PrintAgainstFfmpeg("slideleft", FfmpegXfadeMs(w, h, "slideleft"), "\"Slide From Right\" (worker + copy)",
                           ours(kSlideFromRight));
        PrintAgainstFfmpeg("wipeleft", FfmpegXfadeMs(w, h, "wipeleft"), "\"Unfold From Right\" (worker + copy)",
                           ours(kUnfoldFromRight));
        PrintAgainstFfmpeg("circleopen", FfmpegXfadeMs(w, h, "circleopen"), "\"Ellipse Out\" (worker + copy)",
                           ours(kEllipseOut));
        PrintAgainstFfmpeg("fade", fade, "\"Crossfade\" (worker + copy)", ours(kCrossfade));
        PrintAgainstFfmpeg("fade", fade, "full-frame blended draw", BlendFrameMs(w, h, 30));
        PrintAgainstFfmpeg("fade", fade, "\"Fade To Black\" (worker + copy)", ours(kFadeToBlack));
        PrintAgainstFfmpeg("dissolve", FfmpegXfadeMs(w, h, "dissolve"), "\"Random Rectangles\" (worker + copy)",
                           ours(kRandomRectangles));
        PrintAgainstFfmpeg("zoomin", FfmpegXfadeMs(w, h, "zoomin"), "\"Zoom In\" (worker + copy)", ours(kZoomIn));
        PrintTargets(figures, w, h, fade);
    }
    return 0;
}
