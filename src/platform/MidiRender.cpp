#include "platform/MidiRender.h"

#include <fcntl.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "core/TextCase.h"

namespace qs {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBlockFrames = 4096;
constexpr double kGain = 0.5;
// Notes still sounding when the song's last event has passed fade out within this time.
constexpr int kMaxTailFrames = 2 * kSampleRate;
// A MIDI file is a few hundred kilobytes at most; anything far larger is not one.
constexpr std::streamoff kMaxMidiFileSize = 16 << 20;

uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

constexpr size_t kWavHeaderSize = 44;

std::array<uint8_t, kWavHeaderSize> WavHeader(uint32_t dataBytes) {
    std::array<uint8_t, kWavHeaderSize> h{};
    size_t at = 0;
    auto tag = [&](const char* t) {
        std::memcpy(h.data() + at, t, 4);
        at += 4;
    };
    auto le = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at++] = static_cast<uint8_t>(value >> (8 * i));
    };
    tag("RIFF");
    le(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    le(16, 4);
    le(1, 2);  // PCM
    le(kChannels, 2);
    le(kSampleRate, 4);
    le(kSampleRate * kChannels * 2, 4);
    le(kChannels * 2, 2);
    le(16, 2);
    tag("data");
    le(dataBytes, 4);
    return h;
}

struct FluidDeleter {
    void operator()(fluid_settings_t* p) const { delete_fluid_settings(p); }
    void operator()(fluid_synth_t* p) const { delete_fluid_synth(p); }
    void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

// The fd is closed and, unless kept, the file removed when this goes out of scope.
class WavFile {
public:
    explicit WavFile(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    ~WavFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!keep_) ::unlink(path_.c_str());
    }
    bool Ok() const { return fd_ >= 0; }
    bool Write(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool Finish(uint32_t dataBytes) {
        const auto header = WavHeader(dataBytes);
        if (::pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) return false;
        keep_ = ::close(fd_) == 0;
        fd_ = -1;
        return keep_;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool keep_ = false;
};

// fluidsynth reports a damaged MIDI file only through its log, from the thread that renders it.
thread_local std::string renderError;

void SetupFluidLog() {
    static const bool once = [] {
        fluid_set_log_function(
            FLUID_ERR, [](int, const char* message, void*) { renderError = message; }, nullptr);
        fluid_set_log_function(
            FLUID_PANIC, [](int, const char* message, void*) { renderError = message; }, nullptr);
        // Unknown controllers and soundfont details are no failure of ours.
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        return true;
    }();
    (void)once;
}

}  // namespace

bool IsMidiExtension(const std::string& path) {
    const auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return false;
    const std::string ext = path.substr(dot);
    return EqualNoCase(ext, ".mid") || EqualNoCase(ext, ".midi") || EqualNoCase(ext, ".rmi");
}

std::vector<uint8_t> StandardMidiBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 14 && std::memcmp(bytes.data(), "MThd", 4) == 0) return bytes;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
        return {};
    // RIFF chunks after the form type: the "data" chunk holds the Standard MIDI File.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = ReadLe32(bytes.data() + at + 4);
        const size_t body = at + 8;
        if (size > bytes.size() - body) break;
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            std::vector<uint8_t> smf(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(body + size));
            return StandardMidiBytes(smf);
        }
        at = body + size + (size & 1);
    }
    return {};
}

std::vector<uint8_t> ReadMidiFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxMidiFileSize) throw std::runtime_error("not a MIDI file (too large): " + path);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<uint8_t> smf = StandardMidiBytes(bytes);
    if (smf.empty()) throw std::runtime_error("not a MIDI file: " + path);
    return smf;
}

std::string GeneralMidiSoundFont() {
    // The Debian alternative first, then the soundfonts Debian ships.
    static constexpr std::array<const char*, 3> kCandidates = {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
    for (const char* path : kCandidates)
        if (::access(path, R_OK) == 0) return path;
    return {};
}

std::string RenderMidiToWav(const std::vector<uint8_t>& smf, const std::string& wavPath, const std::atomic<bool>& cancel) {
    SetupFluidLog();
    renderError.clear();
    const std::string soundFont = GeneralMidiSoundFont();
    if (soundFont.empty()) return "no General MIDI soundfont installed";
    WavFile wav(wavPath);
    if (!wav.Ok()) return "cannot create " + wavPath + ": " + std::strerror(errno);
    if (!wav.Write(WavHeader(0).data(), kWavHeaderSize)) return "cannot write " + wavPath;

    std::unique_ptr<fluid_settings_t, FluidDeleter> settings(new_fluid_settings());
    if (!settings) return "cannot start the synthesizer";
    fluid_settings_setnum(settings.get(), "synth.sample-rate", kSampleRate);
    // Events follow the samples written, not the clock: the song renders as fast as it can.
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
    // fluidsynth's default gain (0.2) leaves a melody far quieter than the other formats.
    fluid_settings_setnum(settings.get(), "synth.gain", kGain);
    std::unique_ptr<fluid_synth_t, FluidDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth) return "cannot start the synthesizer";
    if (fluid_synth_sfload(synth.get(), soundFont.c_str(), 1) == FLUID_FAILED) return "cannot load " + soundFont;
    std::unique_ptr<fluid_player_t, FluidDeleter> player(new_fluid_player(synth.get()));
    if (!player || fluid_player_add_mem(player.get(), smf.data(), smf.size()) != FLUID_OK ||
        fluid_player_play(player.get()) != FLUID_OK)
        return "cannot read the MIDI data";

    std::vector<int16_t> block(static_cast<size_t>(kBlockFrames) * kChannels);
    uint64_t frames = 0;
    int tail = 0;
    for (;;) {
        if (cancel.load()) return "cancelled";
        const bool playing = fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING;
        if (!playing) {
            if (tail >= kMaxTailFrames || fluid_synth_get_active_voice_count(synth.get()) == 0) break;
            tail += kBlockFrames;
        }
        if (fluid_synth_write_s16(synth.get(), kBlockFrames, block.data(), 0, 2, block.data(), 1, 2) != FLUID_OK)
            return "synthesis failed";
        if (!wav.Write(block.data(), block.size() * sizeof(int16_t))) return "cannot write " + wavPath;
        frames += kBlockFrames;
        if (frames * kChannels * 2 > 0xFFFFFFFFull - 44) return "the melody is too long";
    }
    if (!renderError.empty()) return "damaged MIDI data: " + renderError;
    if (frames == 0) return "the MIDI file holds no notes";
    if (!wav.Finish(static_cast<uint32_t>(frames * kChannels * 2))) return "cannot write " + wavPath;
    return {};
}

}  // namespace qs
