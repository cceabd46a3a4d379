// The libmpv media player with a null audio output: every sound format reaches its end with one
// Successful notification, damaged files fail, and the commands report Superseded and Aborted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EnvGuard.h"
#include "Pump.h"
#include "TestAudio.h"
#include "TestFiles.h"
#include "platform/MidiRender.h"
#include "platform/MpvMediaPlayer.h"

namespace qs {
namespace {

using test::PumpFor;
using test::PumpUntil;

class MpvPlayerTest : public ::testing::Test {
protected:
    MpvPlayerTest() : runtime_("XDG_RUNTIME_DIR", dir_.Path()) {
        ::chmod(dir_.Path().c_str(), 0700);
        player_.SetOnNotify([this](NotifyValue v) { notes_.push_back(v); });
    }

    // Pumps until the first notification, then a little longer to catch a second one.
    void WaitForNotification(int ms = 10000) {
        PumpUntil([this] { return !notes_.empty(); }, ms);
        PumpFor(150);
    }

    // Files left in the private temporary folder.
    std::vector<std::string> TempLeftovers() const {
        std::vector<std::string> names;
        const std::string folder = dir_.Path() + "/lumoquill";
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
        return names;
    }

    test::TempDir dir_;
    test::EnvGuard runtime_;
    MpvMediaPlayer player_{MpvPlayerOptions{"null", true}};
    std::vector<NotifyValue> notes_;
};

struct FormatCase {
    const char* name;
    std::function<bool(const test::TempDir&, const std::string& path)> make;
};

const std::string kWav = "tone.wav";

bool MakeWav(const test::TempDir&, const std::string& path) {
    test::WriteSineWav(path, 440, 0.5);
    return true;
}
bool MakeByFfmpeg(const test::TempDir& dir, const std::string& path) {
    test::WriteSineWav(dir.File(kWav), 440, 0.5);
    return test::ConvertWithFfmpeg(dir.File(kWav), path);
}
bool MakeMidi(const test::TempDir&, const std::string& path) {
    test::WriteFileBytes(path, test::MidiMelodyBytes({60, 64, 67}, 150));
    return true;
}
bool MakeRmi(const test::TempDir&, const std::string& path) {
    test::WriteFileBytes(path, test::RmidBytes(test::MidiMelodyBytes({72}, 100)));
    return true;
}

class FormatTest : public MpvPlayerTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, PlaysToTheEndWithOneSuccessfulNotification) {
    const std::string path = dir_.File(GetParam().name);
    ASSERT_TRUE(GetParam().make(dir_, path));
    player_.SetFileName(path);
    player_.Open();
    player_.Play();
    WaitForNotification();
    EXPECT_EQ(notes_, std::vector<NotifyValue>{NotifyValue::Successful});
    EXPECT_EQ(player_.LastNotifyValue(), NotifyValue::Successful);
    player_.Close();
    EXPECT_TRUE(TempLeftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         ::testing::Values(FormatCase{"a.wav", MakeWav}, FormatCase{"a.mp3", MakeByFfmpeg},
                                           FormatCase{"a.wma", MakeByFfmpeg}, FormatCase{"a.mid", MakeMidi},
                                           FormatCase{"a.MIDI", MakeMidi}, FormatCase{"a.rmi", MakeRmi}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             n[1] = '_';
                             return n;
                         });

// Files that cannot be opened raise at Open and notify nothing.
TEST_F(MpvPlayerTest, DamagedAndMissingFilesRaise) {
    std::vector<uint8_t> wav = test::SineWavBytes(440, 0.2);
    std::vector<uint8_t> brokenWav(wav.begin(), wav.begin() + 20);  // header cut inside "fmt "
    test::WriteFileBytes(dir_.File("broken.wav"), brokenWav);
    test::WriteFileBytes(dir_.File("noise.mp3"), test::NoiseBytes(4096));
    test::WriteFileBytes(dir_.File("noise.mid"), test::NoiseBytes(4096));
    test::WriteFileBytes(dir_.File("empty.wma"), {});
    for (const char* name : {"broken.wav", "noise.mp3", "noise.mid", "empty.wma", "missing.wav"}) {
        SCOPED_TRACE(name);
        player_.SetFileName(dir_.File(name));
        EXPECT_THROW(player_.Open(), MediaError);
        player_.Play();  // nothing open: nothing happens
    }
    PumpFor(300);
    EXPECT_TRUE(notes_.empty());
}

// A MIDI file with a valid header but a broken track fails while rendering: Failed.
TEST_F(MpvPlayerTest, MidiThatCannotBeRenderedReportsFailed) {
    std::vector<uint8_t> smf = test::MidiMelodyBytes({60});
    smf.resize(22);  // "MTrk" with its length, no events
    test::WriteFileBytes(dir_.File("cut.mid"), smf);
    player_.SetFileName(dir_.File("cut.mid"));
    player_.Open();
    player_.Play();
    WaitForNotification();
    EXPECT_EQ(notes_, std::vector<NotifyValue>{NotifyValue::Failed});
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(MpvPlayerTest, CloseAbortsAndNotifyOffSilencesIt) {
    test::WriteSineWav(dir_.File("a.wav"), 440, 5);
    player_.SetFileName(dir_.File("a.wav"));
    player_.Open();
    player_.Play();
    player_.Close();
    WaitForNotification(2000);
    EXPECT_EQ(notes_, std::vector<NotifyValue>{NotifyValue::Aborted});

    notes_.clear();
    player_.Open();
    player_.Play();
    player_.SetNotify(false);
    player_.Close();
    player_.Close();  // nothing open: harmless
    PumpFor(300);
    EXPECT_TRUE(notes_.empty());
}

TEST_F(MpvPlayerTest, PlayWithNotifyOffReportsNothingAndTheSwitchComesBack) {
    test::WriteSineWav(dir_.File("a.wav"), 440, 0.3);
    player_.SetFileName(dir_.File("a.wav"));
    player_.Open();
    player_.SetNotify(false);
    player_.Play();
    PumpFor(500);
    EXPECT_TRUE(notes_.empty());
    // The switch was for that command only: the next play notifies.
    player_.Rewind();
    player_.Play();
    WaitForNotification();
    EXPECT_EQ(notes_, std::vector<NotifyValue>{NotifyValue::Successful});
}

TEST_F(MpvPlayerTest, OpenSupersedesAndRewindReplays) {
    test::WriteSineWav(dir_.File("a.wav"), 440, 5);
    test::WriteSineWav(dir_.File("b.wav"), 880, 0.3);
    player_.SetFileName(dir_.File("a.wav"));
    player_.Open();
    player_.Play();
    player_.SetFileName(dir_.File("b.wav"));
    player_.Open();
    EXPECT_EQ(player_.FileName(), dir_.File("b.wav"));
    player_.Play();
    PumpUntil([this] { return notes_.size() >= 2; }, 10000);
    ASSERT_EQ(notes_, (std::vector<NotifyValue>{NotifyValue::Superseded, NotifyValue::Successful}));
    // At its end the file stays open: seek to start and play once more (the single-video loop).
    player_.Rewind();
    player_.Play();
    PumpUntil([this] { return notes_.size() >= 3; }, 10000);
    EXPECT_EQ(notes_.back(), NotifyValue::Successful);
}

// Resident memory of this process in kB (VmRSS).
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A note held for three hours (34 bytes of MIDI) sounds at once, writes nothing and holds no more
// sound than a moment's: the melody is synthesised as it plays, not rendered ahead.
TEST_F(MpvPlayerTest, MidiOfAnHoursLongNotePlaysAtOnceAndWritesNothing) {
    test::WriteFileBytes(dir_.File("held.mid"), test::MidiHeldNoteBytes(60, 3));
    player_.SetFileName(dir_.File("held.mid"));
    player_.Open();  // returns at once: the synthesizer is made beside the caller
    player_.Play();
    PumpUntil([this] { return player_.AudioSeconds() > 0.2; }, 5000);
    const long startKb = ResidentKb();
    // The null output plays as fast as decoding goes: seconds of sound pass every few moments.
    PumpUntil([this] { return player_.AudioSeconds() > 120; }, 15000);
    EXPECT_GT(player_.AudioSeconds(), 120);
    EXPECT_TRUE(TempLeftovers().empty());
    EXPECT_LT(ResidentKb() - startKb, 20 * 1024) << "kB grown while two minutes of sound played";
    EXPECT_TRUE(notes_.empty());
    player_.SetNotify(false);
    player_.Close();
    PumpFor(200);
    EXPECT_TRUE(notes_.empty());
}

// The stream itself: a WAV header, sound while the note is held, and after the last event a fade
// of at most two seconds, then the end; going back starts the song again.
TEST(MidiSynthStream, SoundsWhileHeldEndsAfterTheSongAndStartsAgainWhenSoughtBack) {
    const std::atomic<bool> cancel{false};
    MidiSynthStream held(test::MidiHeldNoteBytes(69, 3), cancel);
    std::vector<uint8_t> bytes(44 + 44100 * 4 * 10);  // ten seconds
    ASSERT_EQ(held.Read(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    const auto* pcm = reinterpret_cast<const int16_t*>(bytes.data() + 44);
    int16_t loudest = 0;
    for (size_t i = 44100 * 2 * 9; i < 44100 * 2 * 10; ++i) loudest = std::max<int16_t>(loudest, pcm[i]);
    EXPECT_GT(loudest, 1000) << "the held note is silent after nine seconds";
    held.Seek(44);
    EXPECT_EQ(held.Position(), 44u);

    MidiSynthStream melody(test::MidiMelodyBytes({60, 64, 67}, 200), cancel);  // 0.6 s of notes
    uint64_t total = 0;
    std::vector<uint8_t> chunk(65536);
    while (const size_t n = melody.Read(chunk.data(), chunk.size())) total += n;
    const double seconds = static_cast<double>(total - 44) / (44100 * 4);
    EXPECT_GT(seconds, 0.6);
    EXPECT_LT(seconds, 5);  // the player notices the end within a second or so, then at most 2 s of fade
    EXPECT_EQ(melody.Read(chunk.data(), chunk.size()), 0u);
    melody.Seek(0);
    EXPECT_EQ(melody.Read(chunk.data(), 4), 4u);
}

TEST(MidiBytes, RmidWrapperAndRejections) {
    const std::vector<uint8_t> smf = test::MidiMelodyBytes({60});
    EXPECT_EQ(StandardMidiBytes(smf), smf);
    EXPECT_EQ(StandardMidiBytes(test::RmidBytes(smf)), smf);
    EXPECT_TRUE(StandardMidiBytes(test::NoiseBytes(100)).empty());
    std::vector<uint8_t> cut = test::RmidBytes(smf);
    cut.resize(cut.size() - 5);  // data chunk longer than the file
    EXPECT_TRUE(StandardMidiBytes(cut).empty());
    EXPECT_TRUE(IsMidiExtension("/x/song.MID"));
    EXPECT_TRUE(IsMidiExtension("song.rmi"));
    EXPECT_FALSE(IsMidiExtension("/x.mid/song"));
    EXPECT_FALSE(IsMidiExtension("song.mp3"));
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv refuses any other numeric locale
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
