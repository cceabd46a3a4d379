// Music: the pause between two melodies and the saver's CPU share while music plays.
// - From one melody's end to the next one sounding (extraction from the package, MIDI render,
//   open, first audio out of the player), for a 10 MB MP3 and a 3-minute MIDI file, on the real
//   libmpv player (null output, real time); with the longest the user-interface thread was held.
//   Reference in the same run: ffmpeg opening the same MP3 and decoding its first 50 ms.
// - With an X server (DISPLAY; bench/sound-run starts Xvfb and a private PulseAudio): CPU share
//   of the running saver over 10 s while the 10 MB MP3 plays.
// Prints its figures; asserts nothing.
//
//   qs_bench_sound [--runs N] [--player PATH]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "EnvGuard.h"
#include "Player.h"
#include "Pump.h"
#include "TestAudio.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"
#include "platform/MpvMediaPlayer.h"
#include "sound/SaverSound.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Gap {
    double uiMs = 0;     // the end handler's own time on the user-interface thread
    double soundMs = 0;  // from the end to the first audio of the next melody
};

// Melody 0 is a short WAV that "ends"; the end handler then starts melody 1 (the one measured).
Gap MeasureGap(const std::string& show) {
    auto read = qs::ReadPackage(show);
    if (!read) throw std::runtime_error(read.error().Message());
    const qs::Package package = std::move(read.value());
    qs::MpvMediaPlayer music({"null"}), enter({"null"});
    qs::SaverSound sound(music, enter, package, show, {}, [](int) { return 0; });
    sound.PreparePlaylist({});
    Gap gap;
    const auto end = Clock::now();
    sound.SndPlayNotify();  // as the end of melody 0 calls it
    gap.uiMs = MsSince(end);
    qs::test::PumpUntil([&] { return music.AudioSeconds() > 0; }, 20000);
    gap.soundMs = MsSince(end);
    qs::test::PumpUntil([&] { return music.AudioSeconds() > 0; }, 1);
    music.SetNotify(false);
    sound.StopPlayers();
    return gap;
}

std::string MakeShow(const qs::test::TempDir& dir, const std::string& name, const std::string& ext,
                     std::vector<uint8_t> melody) {
    qs::PackageBuilder b;
    b.Strings.Title = "Sound Bench";
    b.AddMelody(".wav", qs::test::SineWavBytes(440, 0.1), qs::Compression::Never);
    b.AddMelody(ext, std::move(melody), qs::Compression::Never);  // MP3 does not shrink: stored
    const std::string path = dir.File(name);
    b.WriteShow(path);
    return path;
}

void PrintGaps(const char* what, const std::string& show, int runs) {
    std::vector<double> ui, sound;
    for (int i = 0; i < runs; ++i) {
        const Gap g = MeasureGap(show);
        ui.push_back(g.uiMs);
        sound.push_back(g.soundMs);
    }
    std::printf("%-34s end to next sounding %7.1f ms (median of %d), UI thread held %6.1f ms\n", what,
                qs::bench::Median(sound), runs, qs::bench::Median(ui));
}

double FfmpegFirstAudioMs(const std::string& mp3, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        qs::test::RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", mp3, "-t", "0.05", "-f", "null", "-"});
        times.push_back(MsSince(t));
    }
    return qs::bench::Median(times);
}

long ClockTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) stime = std::stol(f);
    }
    return utime + stime;
}

void SaverCpuShare(const qs::test::TempDir& dir, const std::vector<uint8_t>& mp3, const std::string& player) {
    if (!std::getenv("DISPLAY")) {
        std::printf("saver CPU share: skipped (no DISPLAY; run bench/sound-run)\n");
        return;
    }
    qs::PackageBuilder b;
    b.Strings.Title = "Sound Bench";
    b.Header.DisplaySeconds = 60;
    b.Header.Mute = 0;
    b.Header.Loop = 1;
    b.Header.LogoTransparentColor = 0x1FFFFFFF;
    qs::ItemEntry picture;
    picture.Extension = ".bmp";
    b.AddImage(picture, qs::test::SolidBmp(64, 48, 0x808080));
    b.AddMelody(".mp3", mp3, qs::Compression::Never);
    const std::string show = dir.File("cpu-show");
    b.WriteShow(show, player);
    qs::test::TempDir config;
    qs::test::Player saver({show, "/s"}, {"XDG_CONFIG_HOME=" + config.Path()});
    std::this_thread::sleep_for(3s);  // start and first picture done; the melody plays
    if (!saver.Running()) {
        std::printf("saver CPU share: the saver did not run\n");
        return;
    }
    const long before = ClockTicks(saver.Pid());
    const auto t = Clock::now();
    std::this_thread::sleep_for(10s);
    const long ticks = ClockTicks(saver.Pid()) - before;
    const double seconds = MsSince(t) / 1000;
    saver.Terminate();
    saver.WaitForExit(10s);
    std::printf("saver CPU share while the MP3 plays: %.1f %% of one core (%.2f s of CPU in %.1f s)\n",
                100.0 * ticks / sysconf(_SC_CLK_TCK) / seconds, static_cast<double>(ticks) / sysconf(_SC_CLK_TCK), seconds);
}

// The quillsaver beside this program's build folder (build/bench/.. /bin).
std::string DefaultPlayer() {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/bin/quillsaver";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    int runs = 5;
    std::string player = DefaultPlayer();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--player") player = argv[i + 1];
    }
    qs::test::TempDir dir;
    ::chmod(dir.Path().c_str(), 0700);
    qs::test::EnvGuard runtime("XDG_RUNTIME_DIR", dir.Path());

    // 10 MB of MP3: 260 s of a tone at 320 kbit/s.
    const std::string mp3Path = dir.File("big.mp3");
    qs::test::RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=260", "-b:a", "320k", mp3Path});
    const std::vector<uint8_t> mp3 = qs::test::ReadFileBytes(mp3Path);
    std::vector<int> keys;
    for (int i = 0; i < 360; ++i) keys.push_back(48 + (i * 7) % 36);  // 3 minutes of half seconds
    const std::vector<uint8_t> midi = qs::test::MidiMelodyBytes(keys, 500);

    std::printf("MP3 %.1f MB, MIDI %zu bytes (%zu notes, 3 min)\n", mp3.size() / 1e6, midi.size(), keys.size());
    PrintGaps("10 MB MP3 (extract, open, play):", MakeShow(dir, "mp3-show", ".mp3", mp3), runs);
    PrintGaps("MIDI (extract, render, open, play):", MakeShow(dir, "midi-show", ".mid", midi), runs);
    const double reference = FfmpegFirstAudioMs(mp3Path, runs);
    std::printf("reference: ffmpeg opens the 10 MB MP3 and decodes 50 ms in %.1f ms (new process)\n", reference);
    SaverCpuShare(dir, mp3, player);
    return 0;
}
