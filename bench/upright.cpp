// quillcrate build of 200 phone-size JPEGs (4032 x 3024, 12 MP, EXIF orientation 6) with the
// pictures turned upright (lossless, the default) and kept as they are (--keep-orientation), in
// MB/s of picture data, against cp of the same files in the same run. A smaller set of 4000 x 3000
// photos (edges not whole blocks) shows the re-encode path. Wall time depends on the machine's load;
// the CPU time of the programs (user + system) is given too. Usage: qs_bench_upright [COUNT] [RUNS]
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchCommand.h"
#include "BenchJpeg.h"
#include "BenchUtil.h"
#include "RunProcess.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A photo-like picture (smooth gradients with fine noise) as JPEG, tagged with an orientation.
std::vector<uint8_t> PhoneJpeg(int w, int h, int orientation) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / w + (seed >> 28));
            p[1] = static_cast<uint8_t>(y * 255 / h + (seed >> 29));
            p[2] = static_cast<uint8_t>((x + y) * 127 / (w + h) + (seed >> 27));
        }
    std::vector<uint8_t> jpeg = qs::bench::EncodeJpeg(rgb, w, h, TJSAMP_420, 92);
    const uint8_t exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    return jpeg;
}

struct Set {
    std::string folder;
    double megabytes = 0;
};

Set MakeSet(const std::string& folder, int count, int w, int h) {
    fs::create_directories(folder);
    const std::vector<uint8_t> jpeg = PhoneJpeg(w, h, 6);
    std::string manifest = "[header]\nDisplaySeconds = 5\n";
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        qs::test::WriteFileBytes(folder + "/" + name, jpeg);
        manifest += std::string("[[images]]\nfile = \"") + name + "\"\ncompress = \"never\"\n";
    }
    qs::test::WriteFileBytes(folder + "/show.toml", std::vector<uint8_t>(manifest.begin(), manifest.end()));
    return {folder, count * jpeg.size() / 1e6};
}

int gRuns = 3;

using Timing = qs::bench::CommandTiming;

Timing MedianRun(const std::vector<std::string>& args) { return qs::bench::MedianCommandTiming(args, gRuns); }

void Line(const char* what, double megabytes, Timing t, Timing cp) {
    std::printf("  %-26s %7.1f MB/s wall (%6.2f s, %5.2fx cp)  %7.1f MB/s CPU (%6.2f s, %5.2fx cp)\n", what,
                megabytes / t.wall, t.wall, t.wall / cp.wall, megabytes / t.cpu, t.cpu, t.cpu / cp.cpu);
    std::fflush(stdout);
}

void Report(const Set& set, const std::string& out, const std::string& quillcrate, const char* label) {
    const std::string copy = out + "/copy";
    fs::create_directories(copy);
    std::vector<std::string> cp{"sh", "-c", "cp \"$0\"/*.jpg \"$1\"/", set.folder, copy};
    const Timing cpTime = MedianRun(cp);
    // build checks that the player it appends to is ours, so the real one is used
    const std::string show = out + "/show", player = std::string(QS_BIN_DIR) + "/quillsaver";
    const std::vector<std::string> build{quillcrate, "build", set.folder + "/show.toml", "-o", show, "--player", player};
    std::vector<std::string> keep = build;
    keep.push_back("--keep-orientation");
    std::printf("%s: %.0f MB of JPEG\n", label, set.megabytes);
    Line("cp", set.megabytes, cpTime, cpTime);
    Line("build --keep-orientation", set.megabytes, MedianRun(keep), cpTime);
    Line("build, turned upright", set.megabytes, MedianRun(build), cpTime);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    if (argc > 2) gRuns = std::max(1, std::atoi(argv[2]));
    const std::string quillcrate = std::string(QS_BIN_DIR) + "/quillcrate";
    qs::test::TempDir dir;
    std::printf("quillcrate build of %d phone photos (EXIF orientation 6), median of %d runs each\n", count, gRuns);
    Report(MakeSet(dir.File("phone"), count, 4032, 3024), dir.File("out-phone"), quillcrate,
           "lossless: 4032 x 3024");
    Report(MakeSet(dir.File("odd"), std::max(1, count / 10), 4000, 3000), dir.File("out-odd"), quillcrate,
           "re-encoded: 4000 x 3000");
    return 0;
}
