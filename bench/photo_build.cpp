// quillcrate build of a phone's folder on one core and on all: 200 12-megapixel JPEGs that need
// turning (4032 x 3024, EXIF orientation 6), then the same number of 12-megapixel HEIC photos against
// heif-convert converting the same files one by one in the same run. One core is `taskset -c 0`
// (build then prepares on one thread); all is the machine's CPUs. Wall and CPU time (user + system
// of the programs) are printed side by side.
// Usage: qs_bench_photo_build [COUNT] [RUNS] [jpeg|heic]   (the last runs only that half)
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchCommand.h"
#include "BenchJpeg.h"
#include "BenchUtil.h"
#include "RunProcess.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int gRuns = 1;

// A photo-like picture (smooth gradients with fine noise) as RGB rows.
std::vector<uint8_t> PhotoRows(int w, int h, uint32_t seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / w + (seed >> 28));
            p[1] = static_cast<uint8_t>(y * 255 / h + (seed >> 29));
            p[2] = static_cast<uint8_t>((x + y) * 127 / (w + h) + (seed >> 27));
        }
    return rgb;
}

std::vector<uint8_t> TurnedJpeg(int w, int h, uint32_t seed) {
    std::vector<uint8_t> jpeg = qs::bench::EncodeJpeg(PhotoRows(w, h, seed), w, h, TJSAMP_420, 92);
    const uint8_t exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    return jpeg;
}

using Timing = qs::bench::CommandTiming;

Timing MedianRun(const std::vector<std::string>& args) { return qs::bench::MedianCommandTiming(args, gRuns); }

void Line(const char* what, int count, double megabytes, Timing t) {
    std::printf("  %-34s %6.2f s wall %6.1f photos/s %7.1f MB/s | %6.2f s CPU\n", what, t.wall, count / t.wall,
                megabytes / t.wall, t.cpu);
    std::fflush(stdout);
}

// Distinct pictures, each written `count / distinct` times under its own name (a phone's folder
// holds different photos; a few are enough to keep caches honest at this size).
double FillFolder(const std::string& folder, int count, const std::vector<std::vector<uint8_t>>& distinct,
                  const char* extension) {
    fs::create_directories(folder);
    double megabytes = 0;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d%s", i, extension);
        const std::vector<uint8_t>& bytes = distinct[static_cast<size_t>(i) % distinct.size()];
        qs::test::WriteFileBytes(folder + "/" + name, bytes);
        megabytes += bytes.size() / 1e6;
    }
    return megabytes;
}

// The player the shows are built on: a copy, so that a rebuild of the tree during the run does not
// take it away.
std::string gPlayer;

std::vector<std::string> BuildArgs(const std::string& folder, const std::string& show, bool oneCore) {
    std::vector<std::string> args;
    if (oneCore) args = {"taskset", "-c", "0"};
    const std::vector<std::string> build{std::string(QS_BIN_DIR) + "/quillcrate", "build", folder, "-o", show,
                                         "--player", gPlayer};
    args.insert(args.end(), build.begin(), build.end());
    return args;
}

constexpr int kW = 4032, kH = 3024;

// JPEGs that need turning, on one core and on all.
void JpegPart(const qs::test::TempDir& dir, int count) {
    std::vector<std::vector<uint8_t>> jpegs;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) jpegs.push_back(TurnedJpeg(kW, kH, seed));
    const std::string jpegFolder = dir.File("jpeg");
    const double jpegMb = FillFolder(jpegFolder, count, jpegs, ".jpg");
    std::printf("JPEG, EXIF orientation 6 (turned losslessly): %.0f MB\n", jpegMb);
    const Timing jpegOne = MedianRun(BuildArgs(jpegFolder, dir.File("show-jpeg-1"), true));
    Line("build on one core", count, jpegMb, jpegOne);
    const Timing jpegAll = MedianRun(BuildArgs(jpegFolder, dir.File("show-jpeg-all"), false));
    Line("build on all cores", count, jpegMb, jpegAll);
    std::printf("  all cores / one core: %.2fx faster (wall)\n", jpegOne.wall / jpegAll.wall);
    fs::remove_all(jpegFolder);
}

// HEIC against heif-convert; false when ImageMagick cannot write HEIC here.
bool HeicPart(const qs::test::TempDir& dir, int count) {
    // HEIC as a phone writes it, made by ImageMagick (x265) from distinct photos.
    std::vector<std::vector<uint8_t>> heics;
    for (size_t i = 0; i < 2; ++i) {
        const std::string jpeg = dir.File("seed" + std::to_string(i) + ".jpg"), heic = dir.File("seed" + std::to_string(i) + ".heic");
        qs::test::WriteFileBytes(jpeg, qs::bench::EncodeJpeg(PhotoRows(kW, kH, 7 + i), kW, kH, TJSAMP_420, 92));
        if (qs::test::RunProcess({"convert", jpeg, "-quality", "50", heic}).status != 0) {
            std::fprintf(stderr, "ImageMagick cannot write HEIC here\n");
            return false;
        }
        heics.push_back(qs::test::ReadFileBytes(heic));
    }
    const std::string heicFolder = dir.File("heic");
    const double heicMb = FillFolder(heicFolder, count, heics, ".heic");
    std::printf("HEIC: %.0f MB\n", heicMb);
    const std::string converted = dir.File("converted");
    fs::create_directories(converted);
    // heif-convert, one file after another, as a script over a folder would run it.
    const Timing reference = MedianRun({"sh", "-c", "for f in \"$0\"/*.heic; do heif-convert -q 92 \"$f\" \"$1/$(basename \"$f\" .heic).jpg\" >/dev/null || exit 1; done",
                                        heicFolder, converted});
    Line("heif-convert, one by one", count, heicMb, reference);
    const Timing heicOne = MedianRun(BuildArgs(heicFolder, dir.File("show-heic-1"), true));
    Line("build on one core", count, heicMb, heicOne);
    const Timing heicAll = MedianRun(BuildArgs(heicFolder, dir.File("show-heic-all"), false));
    Line("build on all cores", count, heicMb, heicAll);
    std::printf("  build on all cores / heif-convert: %.2f of its time (wall)\n", heicAll.wall / reference.wall);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (argc > 2) gRuns = std::max(1, std::atoi(argv[2]));
    const std::string only = argc > 3 ? argv[3] : "";
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    qs::test::TempDir dir;
    gPlayer = dir.File("quillsaver");
    fs::copy_file(std::string(QS_BIN_DIR) + "/quillsaver", gPlayer);

    std::printf("quillcrate build, %d photos of %d x %d (12 MP), %u CPUs, median of %d run(s)\n", count, kW, kH, cpus,
                gRuns);
    if (only != "heic") JpegPart(dir, count);
    if (only != "jpeg" && !HeicPart(dir, count)) return 1;
    return 0;
}
