// Music heard end to end: a private PulseAudio server with a null sink, the real saver under Xvfb
// playing a show of two melodies of different pitch, and the sink's monitor recorded with parec.
// The recording is read by frequency: the first melody sounds, the second follows it, and all is
// silent once the saver has had SIGTERM. Nothing of the melodies is left in the temporary folder.
// A MIDI melody of one note held for hours sounds at once and fills neither that folder nor memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Player.h"
#include "TempLeftovers.h"
#include "package/TempFiles.h"
#include "TestAudio.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Player;

constexpr int kRate = 44100;
constexpr double kLow = 440, kHigh = 1320;
constexpr int kWindowMs = 100;

// The saver's sound server: started in this test's XDG_RUNTIME_DIR (private to the Xvfb run),
// killed at the end. Without its CPU limiter and real-time threads: on a loaded machine the
// limiter took the server down mid-recording ("Connection terminated").
class PrivatePulse {
public:
    PrivatePulse() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        env_ = {"HOME=" + std::string(runtime ? runtime : "/tmp")};
        started_ = test::RunProcess({"pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "--no-cpu-limit",
                                     "--realtime=no", "--high-priority=no", "-n",
                                     "--load=module-null-sink sink_name=rec", "--load=module-native-protocol-unix"},
                                    env_)
                       .status == 0;
    }
    ~PrivatePulse() {
        if (started_) test::RunProcess({"pulseaudio", "--kill"}, env_);
    }
    bool Started() const { return started_; }
    const std::vector<std::string>& Env() const { return env_; }

private:
    std::vector<std::string> env_;
    bool started_ = false;
};

// Power of one frequency in a block of samples (Goertzel), normalised by the block length.
double PowerAt(const int16_t* s, size_t n, double hz) {
    const double k = 2 * std::cos(2 * M_PI * hz / kRate);
    double a = 0, b = 0;
    for (size_t i = 0; i < n; ++i) {
        const double c = s[i] / 32768.0 + k * a - b;
        b = a;
        a = c;
    }
    return (a * a + b * b - k * a * b) / (static_cast<double>(n) * n);
}

enum class Heard { Silence, Low, High, Other };

// What each 100 ms of the recording holds.
std::vector<Heard> Listen(const std::vector<uint8_t>& raw) {
    const auto* s = reinterpret_cast<const int16_t*>(raw.data());
    const size_t total = raw.size() / 2, window = kRate * kWindowMs / 1000;
    std::vector<Heard> heard;
    for (size_t at = 0; at + window <= total; at += window) {
        double energy = 0;
        for (size_t i = 0; i < window; ++i) energy += (s[at + i] / 32768.0) * (s[at + i] / 32768.0);
        energy /= window;
        const double low = PowerAt(s + at, window, kLow), high = PowerAt(s + at, window, kHigh);
        if (energy < 1e-5) heard.push_back(Heard::Silence);
        else if (low > 10 * high && low > 0.2 * energy) heard.push_back(Heard::Low);
        else if (high > 10 * low && high > 0.2 * energy) heard.push_back(Heard::High);
        else heard.push_back(Heard::Other);
    }
    return heard;
}

std::string Describe(const std::vector<Heard>& heard) {
    std::string text;
    for (Heard h : heard) text += "_LHx"[static_cast<int>(h)];
    return text;
}

// First melody 440 Hz for 1.5 s, second 1320 Hz for 8 s (so SIGTERM comes while it plays); no
// repeat; one picture.
std::string BuildShow(const test::TempDir& dir) {
    PackageBuilder b;
    b.Strings.Title = "Sound Show";
    b.Strings.DefaultEffects = std::string(1, '\x01');
    PackageHeader& h = b.Header;
    h.DisplaySeconds = 30;
    h.Mute = 0;
    h.Loop = 0;
    h.ShuffleMelody = 0;
    h.ExitMouseMove = 0;
    h.ExitMouseButton = 0;
    h.ExitKeyboard = 0;
    h.ExitEsc = 1;
    h.DisableTwoMonitors = 1;
    h.LogoTransparentColor = 0x1FFFFFFF;
    ItemEntry picture;
    picture.Extension = ".jpg";
    b.AddImage(picture, e2e::SolidJpeg(64, 48, qRgb(200, 200, 200)));
    b.AddMelody(".wav", test::SineWavBytes(kLow, 1.5));
    b.AddMelody(".wav", test::SineWavBytes(kHigh, 8.0), Compression::Always);
    const std::string show = dir.File("sound-show");
    b.WriteShow(show, QS_BIN_DIR "/quillsaver");
    return show;
}

// The show's other settings for a test of melodies: no repeat, one grey picture, Esc ends it.
PackageBuilder MelodyShow(const char* title) {
    PackageBuilder b;
    b.Strings.Title = title;
    b.Strings.DefaultEffects = std::string(1, '\x01');
    PackageHeader& h = b.Header;
    h.DisplaySeconds = 30;
    h.Mute = 0;
    h.Loop = 0;
    h.ShuffleMelody = 0;
    h.ExitMouseMove = 0;
    h.ExitMouseButton = 0;
    h.ExitKeyboard = 0;
    h.ExitEsc = 1;
    h.DisableTwoMonitors = 1;
    h.LogoTransparentColor = 0x1FFFFFFF;
    ItemEntry picture;
    picture.Extension = ".jpg";
    b.AddImage(picture, e2e::SolidJpeg(64, 48, qRgb(200, 200, 200)));
    return b;
}

// Bytes of all files under the saver's temporary folder.
uint64_t TempFolderBytes() {
    const auto folder = TempFolder();
    if (!folder) return 0;
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(*folder, ec))
        if (e.is_regular_file(ec)) total += e.file_size(ec);
    return total;
}

// Resident memory of a process in kB (VmRSS); -1 when it cannot be read.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A melody of a few notes, then a 34-byte MIDI file whose one organ note lasts three hours (a
// melody rendered ahead would be 1.9 GB of sound). Both sound: the held note from its start to
// SIGTERM. The temporary folder never holds more than the MIDI files themselves, and the saver's
// memory does not grow while the note sounds.
TEST(SoundHeard, HoursLongMidiNoteSoundsWithoutFillingTheDiskOrMemory) {
    test::TempDir dir, config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.Started()) << "pulseaudio did not start";
    PackageBuilder b = MelodyShow("Held Note");
    b.AddMelody(".mid", test::MidiMelodyBytes({69, 72, 76, 81}, 300));
    b.AddMelody(".mid", test::MidiHeldNoteBytes(69, 3));
    const std::string show = dir.File("held-note-show");
    b.WriteShow(show, QS_BIN_DIR "/quillsaver");

    const std::string recording = dir.File("monitor.raw");
    Player parec({"sh", "-c", "exec parec -d rec.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > '" + recording + "'"},
                 pulse.Env());
    std::this_thread::sleep_for(500ms);
    Player saver({show, "/s"}, pulse.Env());
    uint64_t mostTempBytes = 0;
    long earlyKb = -1, lateKb = -1;
    const auto start = Clock::now();
    for (auto now = start; now - start < 12s; now = Clock::now()) {
        mostTempBytes = std::max(mostTempBytes, TempFolderBytes());
        if (now - start >= 7s && earlyKb < 0) earlyKb = ResidentKb(saver.Pid());
        lateKb = ResidentKb(saver.Pid());
        std::this_thread::sleep_for(100ms);
    }
    const auto termAt = Clock::now();
    saver.Terminate();
    ASSERT_TRUE(saver.WaitForExit(10s));
    std::this_thread::sleep_for(500ms);
    const auto stopAt = Clock::now();
    parec.Signal(SIGINT);
    ASSERT_TRUE(parec.WaitForExit(5s));

    std::printf("temporary folder at most %llu bytes; saver %ld kB at 7 s, %ld kB at 12 s\n",
                static_cast<unsigned long long>(mostTempBytes), earlyKb, lateKb);
    EXPECT_LT(mostTempBytes, 64u * 1024) << "bytes in the temporary folder at most";
    ASSERT_GT(earlyKb, 0);
    EXPECT_LT(lateKb - earlyKb, 16 * 1024) << "kB the saver grew while the note was held";
    const std::vector<Heard> heard = Listen(test::ReadFileBytes(recording));
    const std::string heardText = "each 100 ms recorded (_ silence, L 440 Hz, H 1320 Hz, x other): " + Describe(heard);
    std::printf("%s\n", heardText.c_str());
    SCOPED_TRACE(heardText);
    // The recording ends when the recorder stopped: SIGTERM came this many windows before its end.
    const auto afterTerm = std::chrono::duration_cast<std::chrono::milliseconds>(stopAt - termAt).count() / kWindowMs;
    ASSERT_GT(heard.size(), static_cast<size_t>(afterTerm + 60));
    const size_t term = heard.size() - static_cast<size_t>(afterTerm);
    // The melody sounds first, and the held note through the last three seconds before SIGTERM.
    EXPECT_GE(std::count_if(heard.begin(), heard.begin() + 40, [](Heard h) { return h != Heard::Silence; }), 8)
        << "the melody was not heard";
    for (size_t i = term - 30; i < term - 1; ++i) EXPECT_NE(heard[i], Heard::Silence) << "at window " << i;
    EXPECT_THAT(test::LeftoverTempFiles(), ::testing::IsEmpty());
}

TEST(SoundHeard, MelodiesPlayInTurnAndStopOnSigterm) {
    test::TempDir dir, config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.Started()) << "pulseaudio did not start";
    const std::string show = BuildShow(dir);

    const std::string recording = dir.File("monitor.raw");
    Player parec({"sh", "-c", "exec parec -d rec.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > '" + recording + "'"},
                 pulse.Env());
    std::this_thread::sleep_for(500ms);  // the recorder is connected before anything plays
    Player saver({show, "/s"}, pulse.Env());
    std::this_thread::sleep_for(6s);  // the first melody (1.5 s) has ended and the second plays
    const auto termAt = Clock::now();
    saver.Terminate();
    ASSERT_TRUE(saver.WaitForExit(10s));
    std::this_thread::sleep_for(1500ms);
    const auto stopAt = Clock::now();
    parec.Signal(SIGINT);
    ASSERT_TRUE(parec.WaitForExit(5s));

    const std::vector<Heard> heard = Listen(test::ReadFileBytes(recording));
    const std::string heardText = "each 100 ms recorded (_ silence, L first melody, H second, x other): " + Describe(heard);
    std::printf("%s\n", heardText.c_str());
    SCOPED_TRACE(heardText);
    const auto firstLow = std::find(heard.begin(), heard.end(), Heard::Low);
    ASSERT_NE(firstLow, heard.end()) << "the first melody was not heard";
    EXPECT_EQ(std::find(heard.begin(), firstLow, Heard::High), firstLow) << "the second melody came first";
    const auto firstHigh = std::find(firstLow, heard.end(), Heard::High);
    ASSERT_NE(firstHigh, heard.end()) << "the second melody did not follow";
    EXPECT_GE(std::count(firstLow, firstHigh, Heard::Low), 10) << "the first melody did not play its 1.5 s";
    // From shortly after SIGTERM on, nothing sounds. The recording ends when the recorder stopped.
    const auto afterTerm = std::chrono::duration_cast<std::chrono::milliseconds>(stopAt - termAt - 300ms).count();
    ASSERT_GT(heard.size(), static_cast<size_t>(afterTerm / kWindowMs + 10));
    const size_t termWindow = heard.size() - static_cast<size_t>(afterTerm / kWindowMs);
    EXPECT_EQ(heard[termWindow - 8], Heard::High) << "the second melody was not playing before SIGTERM";
    for (size_t i = termWindow; i < heard.size(); ++i) EXPECT_EQ(heard[i], Heard::Silence) << "at window " << i;
    EXPECT_THAT(test::LeftoverTempFiles(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace qs
