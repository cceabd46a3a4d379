// The next item prepared ahead, measured in the real player under an X server (its screen size is
// the one measured; bench/prepared-run runs 1920 x 1080 and 3840 x 2160):
// - tick to first transition frame: the player, with QS_TRACE_TICK=1, prints how long after the
//   main timer's tick the first frame of the transition reached the window's surface, and whether
//   the item had been prepared ahead. A show of two 24-megapixel JPEGs, effect 1 at speed 10,
//   1 s per item;
// - resident memory of the player over 200 such items (peak and current at checkpoints).
// Prints its figures; asserts nothing.
//   qs_bench_prepared_item [--ticks N] [--memory-items N] [--player PATH]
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
#include <functional>
#include <string>
#include <vector>

#include "BenchJpeg.h"
#include "BenchPlayer.h"
#include "BenchUtil.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"


namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPictureW = 6000, kPictureH = 4000;

// A 24-megapixel photo-like JPEG (smooth gradients with detail); `seed` changes its colours.
std::vector<uint8_t> MakeJpeg(int seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(kPictureW) * kPictureH * 3);
    for (int y = 0; y < kPictureH; ++y)
        for (int x = 0; x < kPictureW; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kPictureW + x) * 3];
            p[seed % 3] = static_cast<uint8_t>(x * 255 / kPictureW);
            p[(seed + 1) % 3] = static_cast<uint8_t>(y * 255 / kPictureH);
            p[(seed + 2) % 3] = static_cast<uint8_t>(((x / 40 + y / 40) & 1) * 120 + (x * y + seed) % 61);
        }
    return qs::bench::EncodeJpeg(rgb, kPictureW, kPictureH, TJSAMP_420, 90);
}

// A show of `items` items taken from `jpegs` in turn, fitted to the screen, effect 1 at speed 10.
std::string BuildShow(const std::string& path, const std::string& player, const std::vector<std::string>& jpegs,
                      int items) {
    qs::PackageBuilder b = qs::bench::JpegShow("Prepared Item Bench", jpegs, items);
    b.Strings.DefaultEffects = std::string(1, '\x01');
    b.Header.DisplaySeconds = 1;
    b.WriteShow(path, player);
    return path;
}

// One traced tick: ms from the tick to the first frame on the window's surface, and to the item
// being ready (committed) before the transition started.
struct Tick {
    double FirstFrame = 0;
    double Ready = 0;
    bool Prepared = false;
};

// Runs the show with QS_TRACE_TICK=1 and calls onTick for every traced tick until it returns
// false; then ends the player.
void RunTraced(const std::string& show, const std::function<bool(pid_t, const Tick&)>& onTick) {
    const qs::bench::Started player = qs::bench::Start({show, "/s"}, "QS_TRACE_TICK", "1", true);
    const pid_t pid = player.Pid;
    FILE* err = fdopen(player.Err, "r");
    char line[512];
    while (std::fgets(line, sizeof line, err)) {
        int item = 0;
        Tick tick;
        char how[32] = {};
        if (std::sscanf(line, "quillsaver: tick to first frame: item %d %lf ms %31s", &item, &tick.FirstFrame, how) != 3)
            continue;
        tick.Prepared = std::strcmp(how, "prepared") == 0;
        if (const char* ready = std::strstr(line, "ready after ")) tick.Ready = std::atof(ready + 12);
        if (!onTick(pid, tick)) break;
    }
    qs::bench::Stop(pid);
    std::fclose(err);
}

void TickToFirstFrame(const qs::test::TempDir& dir, const std::string& player, const std::vector<std::string>& jpegs,
                      int ticks) {
    const std::string show = BuildShow(dir.File("show-ticks"), player, {jpegs[0], jpegs[1]}, 2);
    std::vector<double> prepared, composed, preparedReady, composedReady;
    RunTraced(show, [&](pid_t, const Tick& tick) {
        (tick.Prepared ? prepared : composed).push_back(tick.FirstFrame);
        (tick.Prepared ? preparedReady : composedReady).push_back(tick.Ready);
        return static_cast<int>(prepared.size() + composed.size()) < ticks;
    });
    const auto print = [](const char* what, std::vector<double> v) {
        if (v.empty()) {
            std::printf("  %-22s none\n", what);
            return;
        }
        std::sort(v.begin(), v.end());
        std::printf("  %-22s %3zu ticks  median %7.2f ms  best %7.2f ms  worst %7.2f ms\n", what, v.size(),
                    qs::bench::Median(v), v.front(), v.back());
    };
    std::printf("tick to first transition frame (24-megapixel JPEG, target <= 15 ms prepared):\n");
    print("prepared ahead", prepared);
    print("  of which item ready", preparedReady);
    print("composed at its turn", composed);
    print("  of which item ready", composedReady);
    std::fflush(stdout);
}

void MemoryOverItems(const qs::test::TempDir& dir, const std::string& player, const std::vector<std::string>& jpegs,
                     int items) {
    const std::string show = BuildShow(dir.File("show-memory"), player, jpegs, items);
    const int checkpoints[] = {1, 10, items / 4, items / 2, items};
    int shown = 0, next = 0;
    std::printf("player memory over %d items (24-megapixel JPEGs, prepared ahead):\n", items);
    RunTraced(show, [&](pid_t pid, const Tick&) {
        ++shown;
        if (shown >= checkpoints[next]) {
            std::printf("  after %3d items: resident %7.1f MiB, peak %7.1f MiB\n", shown, qs::bench::StatusKb(pid, "VmRSS:") / 1024.0,
                        qs::bench::StatusKb(pid, "VmHWM:") / 1024.0);
            std::fflush(stdout);
            while (next < 5 && shown >= checkpoints[next]) ++next;
        }
        return next < 5;
    });
}

}  // namespace

int main(int argc, char** argv) {
    int ticks = 12, memoryItems = 200;
    std::string player = (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "bin/quillsaver").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--ticks") ticks = std::atoi(argv[i + 1]);
        else if (opt == "--memory-items") memoryItems = std::atoi(argv[i + 1]);
        else if (opt == "--player") player = argv[i + 1];
    }
    try {
        qs::test::TempDir dir;
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);  // no stored settings
        std::vector<std::string> jpegs;
        for (int seed = 0; seed < 4; ++seed) {
            jpegs.push_back(dir.File("picture-" + std::to_string(seed) + ".jpg"));
            qs::test::WriteFileBytes(jpegs.back(), MakeJpeg(seed));
        }
        std::printf("display %s, player %s, pictures %d x %d (%zu bytes)\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "?",
                    player.c_str(), kPictureW, kPictureH, static_cast<size_t>(std::filesystem::file_size(jpegs[0])));
        if (ticks > 0) TickToFirstFrame(dir, player, jpegs, ticks);
        if (memoryItems > 0) MemoryOverItems(dir, player, jpegs, memoryItems);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qs_bench_prepared_item: %s\n", e.what());
        return 1;
    }
    return 0;
}
