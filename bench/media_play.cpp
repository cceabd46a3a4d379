// The running saver's CPU share (percent of one core) and peak memory while it plays a 1080p
// H.264 clip and while it animates a 30-frame 1080p GIF, each the show's only item filling the
// screen, next to the same files played by ffplay and the GIF animated by ImageMagick's animate in
// the same run. A show of one still picture gives the player's own baseline.
// Needs DISPLAY (bench/media-run starts a private 1920 x 1080 Xvfb). Prints its figures; asserts
// nothing.
//
//   qs_bench_media_play [--seconds N] [--player PATH]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Player.h"
#include "RunProcess.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"

namespace {

using namespace std::chrono_literals;

// CPU time (user + system, all threads) of a process so far, in seconds.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends with the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Peak resident memory (VmHWM) of a running process, in MiB.
double PeakResidentMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Figures {
    double cpuPercent = 0;
    double peakMiB = 0;
    bool ran = false;
};

// Starts the program, lets it settle, measures its CPU over `seconds` and its peak memory, ends it.
Figures Measure(const std::vector<std::string>& args, int seconds) {
    qs::test::Player program(args);
    Figures f;
    if (!program.Started()) return f;
    std::this_thread::sleep_for(4s);  // start-up, first picture, decoder warm-up
    if (!program.Running()) return f;
    const double start = ProcessCpuSeconds(program.Pid());
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = ProcessCpuSeconds(program.Pid()) - start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.peakMiB = PeakResidentMiB(program.Pid());
    f.ran = program.Running();
    f.cpuPercent = 100.0 * used / wall;
    program.Terminate();
    program.WaitForExit(10s);
    return f;
}

void Print(const char* what, const char* who, const Figures& f, const Figures* ours = nullptr) {
    if (!f.ran) {
        std::printf("  %-44s %-10s did not run\n", what, who);
        return;
    }
    std::printf("  %-44s %-10s CPU %6.1f %% of one core   peak RSS %7.1f MiB", what, who, f.cpuPercent, f.peakMiB);
    if (ours && ours->ran && f.cpuPercent > 0)
        std::printf("   (quillsaver / %s: CPU x%.2f, memory x%.2f)", who, ours->cpuPercent / f.cpuPercent,
                    ours->peakMiB / f.peakMiB);
    std::printf("\n");
}

void Run(const std::vector<std::string>& args) {
    const qs::test::ProcessResult r = qs::test::RunProcess(args);
    if (r.status != 0) throw std::runtime_error(args[0] + " failed: " + r.err);
}

std::string MakeShow(const qs::test::TempDir& dir, const std::string& player, const std::string& name,
                     const std::string& extension, const std::string& mediaFile) {
    qs::PackageBuilder b;
    b.Strings.Title = "Media Bench";
    b.Header.DisplaySeconds = 60;
    b.Header.SizeMode = 0;  // fitted to the screen: a 1080p item fills the 1080p screen
    b.Header.Mute = 1;
    b.Header.VideoSoundOff = 1;
    b.Header.LogoTransparentColor = qs::kNoColor;
    b.Header.DisableTwoMonitors = 1;
    qs::ItemEntry e;
    e.Extension = extension;
    b.AddImage(e, qs::test::ReadFileBytes(mediaFile), qs::Compression::Never);
    const std::string show = dir.File(name);
    b.WriteShow(show, player);
    return show;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    std::string player = (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "bin/quillsaver").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--seconds") seconds = std::atoi(argv[i + 1]);
        else if (opt == "--player") player = argv[i + 1];
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "qs_bench_media_play: needs DISPLAY (run bench/media-run)\n");
        return 2;
    }
    qs::test::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    const std::string clip = dir.File("clip.avi"), gif = dir.File("anim.gif"), still = dir.File("still.jpg");
    std::printf("making a 1920 x 1080 H.264 clip (30 fps, 6 s, looping) and a 30-frame 1920 x 1080 GIF (10 fps) ...\n");
    Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "6", "-c:v",
         "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-y", clip});
    Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=10", "-frames:v", "30", "-loop",
         "0", "-y", gif});
    Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "1", "-y", still});

    std::printf("figures over %d s after 4 s of start-up:\n", seconds);
    const Figures base = Measure({MakeShow(dir, player, "still-show", ".jpg", still), "/s"}, seconds);
    Print("one still 1080p picture (baseline)", "quillsaver", base);

    const Figures video = Measure({MakeShow(dir, player, "video-show", ".avi", clip), "/s"}, seconds);
    Print("1080p H.264 clip", "quillsaver", video);
    const Figures ffplayVideo = Measure({"ffplay", "-v", "quiet", "-an", "-loop", "0", "-fs", clip}, seconds);
    Print("1080p H.264 clip", "ffplay", ffplayVideo, &video);

    const Figures anim = Measure({MakeShow(dir, player, "gif-show", ".gif", gif), "/s"}, seconds);
    Print("30-frame 1080p GIF", "quillsaver", anim);
    const Figures animate = Measure({"animate", "-loop", "0", gif}, seconds);
    Print("30-frame 1080p GIF", "animate", animate, &anim);
    const Figures ffplayGif = Measure({"ffplay", "-v", "quiet", "-loop", "0", "-fs", gif}, seconds);
    Print("30-frame 1080p GIF", "ffplay", ffplayGif, &anim);
    return 0;
}
