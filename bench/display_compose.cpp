// Time and peak memory of composing one picture item, as the running saver does, from a
// 24-megapixel JPEG (6000 x 4000) onto 1920 x 1080 and 3840 x 2160 screens; with the decoder
// scaling down where the fit allows it (to the nearest eighth, as the player does; to the nearest
// power of two, as it did before), and at full size for comparison. Each case runs in its own
// process so that its peak resident memory is its own. Reference in the same run: ffmpeg decoding
// and scaling the same file to the same fitted size on one thread. Also the time to paint each
// background style (the renewal before every item). The compose splits large draws over the cores,
// so its CPU time is the sum over its threads; the wall time shows what the split gains.
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchJpeg.h"
#include "BenchUtil.h"
#include "TestFiles.h"
#include "core/Parallel.h"
#include "core/Raster.h"
#include "display/DisplayPipeline.h"
#include "display/Fitting.h"
#include "display/Gradient.h"
#include "display/JpegDecoder.h"
#include "display/PictureReader.h"
#include "display/RandomSource.h"
#include "package/PackageBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPictureW = 6000, kPictureH = 4000;
constexpr int kRuns = 5;

std::vector<uint8_t> MakeJpeg() {
    // A smooth pattern with some detail, so the file is a realistic size for a photo.
    std::vector<uint8_t> rgb(static_cast<size_t>(kPictureW) * kPictureH * 3);
    for (int y = 0; y < kPictureH; ++y)
        for (int x = 0; x < kPictureW; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kPictureW + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / kPictureW);
            p[1] = static_cast<uint8_t>(y * 255 / kPictureH);
            p[2] = static_cast<uint8_t>(((x / 40 + y / 40) & 1) * 120 + (x * y) % 61);
        }
    return qs::bench::EncodeJpeg(rgb, kPictureW, kPictureH, TJSAMP_420, 90);
}

// The JPEG decoder without its scaling: always the full picture.
class FullSizeJpeg final : public qs::PictureDecoder {
public:
    qs::DecodedPicture Decode(const std::string& path, qs::PictureFormat format, const qs::DecodeSizeHint&) override {
        return jpeg_.Decode(path, format, {});
    }

private:
    qs::JpegDecoder jpeg_;
};

// The JPEG decoder limited to the power-of-two reductions (1/8, 1/4, 1/2), whose IDCTs TurboJPEG
// has in SIMD: the nearest eighth decodes fewer pixels, through plain C.
class PowerOfTwoJpeg final : public qs::PictureDecoder {
public:
    qs::DecodedPicture Decode(const std::string& path, qs::PictureFormat format,
                              const qs::DecodeSizeHint& hint) override {
        return jpeg_.Decode(path, format, [&](qs::PictureSize natural) {
            const qs::PictureSize wanted = hint(natural);
            for (int denom : {8, 4, 2}) {
                const qs::PictureSize s{(natural.Width + denom - 1) / denom, (natural.Height + denom - 1) / denom};
                if (s.Width >= wanted.Width && s.Height >= wanted.Height) return s;
            }
            return natural;
        });
    }

private:
    qs::JpegDecoder jpeg_;
};

enum class Decode { Eighths, PowersOfTwo, Full };
constexpr const char* kDecodeNames[] = {"eighth scale", "1/2^n scale", "full decode"};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using qs::bench::ChildrenCpuMs;
using qs::bench::Median;
using qs::bench::ProcessCpuMs;

// CPU ms of the first compose of a run (fresh buffers: the player's first item, not prepared) and
// the median of the later ones (decode target and stage reused, as for every later item).
struct ComposeCpu {
    double First = std::nan("");
    double Reused = std::nan("");
};

// In the child: compose item 0 kRuns + 1 times, print the figures and the peak memory.
ComposeCpu RunCase(const std::string& show, const std::string& temp, int w, int h, Decode decode) {
    auto package = qs::ReadPackage(show);
    if (!package) std::exit(3);
    FullSizeJpeg full;
    PowerOfTwoJpeg powers;
    qs::PictureReader reader(nullptr);
    if (decode == Decode::Full) reader.SetDecoder(qs::PictureFormat::Jpeg, &full);
    if (decode == Decode::PowersOfTwo) reader.SetDecoder(qs::PictureFormat::Jpeg, &powers);
    qs::SeededRandom random(1);
    qs::DisplayServices services;
    services.Show = &*package;
    services.ExePath = show;
    services.TempFolder = temp;
    services.Reader = &reader;
    services.Random = &random;
    qs::DisplayPipeline pipeline(services);
    pipeline.StartRun(w, h);
    qs::ItemLoadSettings settings;
    settings.Stretch = 0;
    std::vector<double> times, cpu;
    int decodedW = 0;
    for (int i = 0; i <= kRuns; ++i) {
        const auto start = Clock::now();
        const double cpuStart = ProcessCpuMs();
        qs::LoadedItem item = pipeline.LoadImage(0, false, settings);
        cpu.push_back(ProcessCpuMs() - cpuStart);
        times.push_back(Ms(Clock::now() - start));
        if (item.Status != qs::ItemLoadStatus::Composed) std::exit(4);
        decodedW = pipeline.ItemBitmap().Width();
        // The player hands the shown stage back for the next item.
        pipeline.RecycleStage(std::move(item.Stage));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    ComposeCpu result{cpu[0], Median(std::vector<double>(cpu.begin() + 1, cpu.end()))};
    std::printf("  %4dx%-4d  %-13s decoded %4d px wide  first CPU %7.1f ms (wall %7.1f)  reused buffers: median CPU "
                "%7.1f ms (wall %7.1f)  peak RSS %6.1f MiB\n",
                w, h, kDecodeNames[static_cast<int>(decode)], decodedW, result.First, times[0], result.Reused,
                Median(std::vector<double>(times.begin() + 1, times.end())), usage.ru_maxrss / 1024.0);
    std::fflush(stdout);
    return result;
}

// Runs the case in a child process; NaNs when it failed.
ComposeCpu InChild(const std::string& show, const std::string& temp, int w, int h, Decode decode) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const ComposeCpu cpu = RunCase(show, temp, w, h, decode);
        if (write(fds[1], &cpu, sizeof cpu) != static_cast<ssize_t>(sizeof cpu)) std::_Exit(5);
        std::_Exit(0);
    }
    close(fds[1]);
    ComposeCpu cpu;
    if (read(fds[0], &cpu, sizeof cpu) != static_cast<ssize_t>(sizeof cpu)) cpu = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("  %dx%d: case failed (%d)\n", w, h, status);
        return {};
    }
    return cpu;
}

// ffmpeg's median CPU ms for decoding and scaling the file to the fitted size; NaN without ffmpeg.
double FfmpegReference(const std::string& jpeg, int w, int h) {
    const qs::Rect fit = qs::FitRect(w, h, kPictureW, kPictureH);
    std::fflush(stdout);
    const std::string command = "ffmpeg -v error -threads 1 -filter_threads 1 -i '" + jpeg + "' -vf scale=" +
                                std::to_string(fit.Width()) + ":" + std::to_string(fit.Height()) +
                                ":flags=bilinear -f null - 2>/dev/null";
    std::vector<double> times, cpu;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const double cpuStart = ChildrenCpuMs();
        if (std::system(command.c_str()) != 0) {
            std::printf("  ffmpeg not available\n");
            return std::nan("");
        }
        cpu.push_back(ChildrenCpuMs() - cpuStart);
        times.push_back(Ms(Clock::now() - start));
    }
    std::printf("  %4dx%-4d  ffmpeg decode + bilinear scale to %dx%d, one thread, whole process: median CPU %7.1f ms "
                "(wall %7.1f ms)\n",
                w, h, fit.Width(), fit.Height(), Median(cpu), Median(times));
    return Median(cpu);
}

// The bilinear stretch alone, 5/8 of the picture (as decoded for 4K) onto the 4K fit: the fast path
// (vectorised, split over the cores) against the plain per-pixel reference.
void StretchTimes() {
    qs::Bitmap32 src(3750, 2500), dst(3240, 2160);
    uint32_t x = 1;
    for (int y = 0; y < src.Height(); ++y)
        for (int i = 0; i < src.Width(); ++i) src.SetPixel(i, y, x = x * 1664525u + 1013904223u);
    std::vector<double> cpu, wall;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const double cpuStart = ProcessCpuMs();
        qs::StretchBilinear(dst, dst.BoundsRect(), src, src.BoundsRect());
        cpu.push_back(ProcessCpuMs() - cpuStart);
        wall.push_back(Ms(Clock::now() - start));
    }
    const double refStart = ProcessCpuMs();
    qs::reference::StretchBilinear(dst, dst.BoundsRect(), src, src.BoundsRect());
    const double ref = ProcessCpuMs() - refStart;
    std::printf("bilinear stretch 3750x2500 -> 3240x2160: fast path median CPU %.1f ms (wall %.1f ms, %d threads); "
                "plain reference CPU %.1f ms (once)\n",
                Median(cpu), Median(wall), qs::SplitThreadCount(dst.Height(), int64_t{dst.Width()} * dst.Height()),
                ref);
}

// The background is painted again before every item when the package asks for renewal.
void GradientTimes() {
    std::printf("background styles 1..8 painted (median CPU ms of %d):\n", kRuns);
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        qs::Bitmap32 target(w, h);
        std::printf("  %4dx%-4d ", w, h);
        for (int style = 1; style <= qs::kGradientStyleCount; ++style) {
            std::vector<double> cpu;
            for (int i = 0; i < kRuns; ++i) {
                const double start = ProcessCpuMs();
                qs::PaintGradient(target, style, 0x102030, 0xF0E0D0, w, h);
                cpu.push_back(ProcessCpuMs() - start);
            }
            std::printf(" %d: %6.1f", style, Median(cpu));
        }
        std::printf("\n");
    }
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const qs::test::TempDir folder;
    const fs::path dir = folder.Path();
    const std::string jpeg = (dir / "big.jpg").string();
    const std::string show = (dir / "show.bin").string();
    fs::create_directory(dir / "tmp");
    const std::string temp = (dir / "tmp").string() + "/";

    const std::vector<uint8_t> bytes = MakeJpeg();
    {
        FILE* f = std::fopen(jpeg.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    qs::PackageBuilder builder;
    builder.Header.BackStyle = 3;
    builder.Header.BackColor1 = 0x202020;
    builder.Header.BackColor2 = 0xC0C0C0;
    qs::ItemEntry entry;
    entry.Extension = ".jpg";
    entry.ItemSizeMode = 0;
    builder.AddImage(entry, bytes, qs::Compression::Never);
    builder.WriteShow(show);

    std::printf("display_compose: one %dx%d JPEG item (%.1f MB) composed in size mode 0 (fit), first and median of "
                "%d more\n",
                kPictureW, kPictureH, bytes.size() / 1e6, kRuns);
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const ComposeCpu scaled = InChild(show, temp, w, h, Decode::Eighths);
        InChild(show, temp, w, h, Decode::PowersOfTwo);
        InChild(show, temp, w, h, Decode::Full);
        const double ffmpeg = FfmpegReference(jpeg, w, h);
        std::printf("  %4dx%-4d  scaled compose CPU / ffmpeg CPU: first item %.2f, reused buffers %.2f\n", w, h,
                    scaled.First / ffmpeg, scaled.Reused / ffmpeg);
    }
    StretchTimes();
    GradientTimes();
    return 0;
}
