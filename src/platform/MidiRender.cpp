/*
 * Turns a MIDI file into a WAV byte stream that is synthesised while it is read. ReadMidiFile
 * checks the file and unwraps it to plain Standard MIDI bytes, which MidiSynthStream keeps so that
 * it can start the song again. Read serves the header, then drains one block of samples after
 * another, with NextBlock refilling the block and deciding when the song is over. Seek is built on
 * Read and Restart, so going back costs a new synthesis from the start.
 */
#include "platform/MidiRender.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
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
// At 44100 frames a second a block lasts about 93 ms.
constexpr int kBlockFrames = 4096;
constexpr double kGain = 0.5;
// Notes still sounding when the song's last event has passed fade out within this time.
constexpr int kMaxTailFrames = 2 * kSampleRate;
// A MIDI file is a few hundred kilobytes at most; anything far larger is not one.
constexpr std::streamoff kMaxMidiFileSize = 16 << 20;

uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

constexpr size_t kWavHeaderSize = 44;

// Fields follow one another through at, so the order of the calls is the file layout. The sizes
// are for 16-bit samples: 44100 * 2 * 2 = 176400 bytes a second, and 4 bytes a frame.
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
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the data.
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

// fluidsynth reports a damaged MIDI file only through its log, from the thread that renders it.
thread_local std::string renderError;

// The log functions belong to the whole library, so they are set once per process, by the first
// stream made. A later message replaces an earlier one in renderError.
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
    // Stopping at a slash too keeps a dot in a folder name from counting: "v1.mid/song" has no
    // extension.
    const auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return false;
    const std::string ext = path.substr(dot);
    return EqualNoCase(ext, ".mid") || EqualNoCase(ext, ".midi") || EqualNoCase(ext, ".rmi");
}

std::vector<uint8_t> StandardMidiBytes(const std::vector<uint8_t>& bytes) {
    // 14 bytes are the tag, the length field and the 6 bytes of a MIDI header chunk.
    if (bytes.size() >= 14 && std::memcmp(bytes.data(), "MThd", 4) == 0) return bytes;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
        return {};
    // RIFF chunks after the form type: the "data" chunk holds the Standard MIDI File.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = ReadLe32(bytes.data() + at + 4);
        const size_t body = at + 8;
        // Compared by subtraction so that a huge size cannot overflow; the loop condition keeps
        // body within the bytes.
        if (size > bytes.size() - body) break;
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            std::vector<uint8_t> smf(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(body + size));
            // The chunk's content goes through the same check. It is at least 20 bytes shorter
            // than its container, so the recursion ends.
            return StandardMidiBytes(smf);
        }
        // RIFF chunks are padded to even length: a 5-byte chunk at 12 puts the next at 12 + 8 + 5
        // + 1 = 26.
        at = body + size + (size & 1);
    }
    return {};
}

std::vector<uint8_t> ReadMidiFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    // The file was opened at its end, so the position is its size. An empty file passes here and
    // fails below as no MIDI file.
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

// Members are destroyed in reverse order: the player before the synthesizer it plays on, and that
// before its settings. Keep this order.
struct MidiSynthStream::Synth {
    std::unique_ptr<fluid_settings_t, FluidDeleter> settings;
    std::unique_ptr<fluid_synth_t, FluidDeleter> synth;
    std::unique_ptr<fluid_player_t, FluidDeleter> player;
};

MidiSynthStream::MidiSynthStream(std::vector<uint8_t> smf, const std::atomic<bool>& cancel)
    : smf_(std::move(smf)), synth_(std::make_unique<Synth>()), block_(static_cast<size_t>(kBlockFrames) * kChannels) {
    SetupFluidLog();
    // The text is kept per thread, so one left by an earlier stream would make this song look
    // damaged.
    renderError.clear();
    const std::string soundFont = GeneralMidiSoundFont();
    if (soundFont.empty()) throw std::runtime_error("no General MIDI soundfont installed");
    synth_->settings.reset(new_fluid_settings());
    if (!synth_->settings) throw std::runtime_error("cannot start the synthesizer");
    fluid_settings_t* settings = synth_->settings.get();
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    // Events follow the samples made, not the clock: the song goes at the pace it is read.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    // fluidsynth's default gain (0.2) leaves a melody far quieter than the other formats.
    fluid_settings_setnum(settings, "synth.gain", kGain);
    synth_->synth.reset(new_fluid_synth(settings));
    if (!synth_->synth) throw std::runtime_error("cannot start the synthesizer");
    // Checked on both sides of the soundfont load; a cancel during the load takes effect when it
    // returns.
    if (cancel.load()) throw std::runtime_error("cancelled");
    if (fluid_synth_sfload(synth_->synth.get(), soundFont.c_str(), 1) == FLUID_FAILED)
        throw std::runtime_error("cannot load " + soundFont);
    if (cancel.load()) throw std::runtime_error("cancelled");
    // The block made here to test the song is not lost: blockAt_ stays 0, and the first Read that
    // gets past the header starts with it.
    Restart();
    // fluidsynth reads the whole song with the first block it makes.
    if (!NextBlock() || !renderError.empty())
        throw std::runtime_error("damaged MIDI data" + (renderError.empty() ? std::string() : ": " + renderError));
}

MidiSynthStream::~MidiSynthStream() = default;

// The old player goes before the synthesizer is reset and a new one is attached. The soundfont
// stays loaded, so a restart does not pay for it again. Position and end state are cleared last,
// which also revives a stream that had ended.
void MidiSynthStream::Restart() {
    synth_->player.reset();
    fluid_synth_system_reset(synth_->synth.get());
    synth_->player.reset(new_fluid_player(synth_->synth.get()));
    if (!synth_->player || fluid_player_add_mem(synth_->player.get(), smf_.data(), smf_.size()) != FLUID_OK ||
        fluid_player_play(synth_->player.get()) != FLUID_OK)
        throw std::runtime_error("cannot read the MIDI data");
    position_ = 0;
    blockBytes_ = blockAt_ = 0;
    tailFrames_ = 0;
    ended_ = false;
}

bool MidiSynthStream::NextBlock() {
    if (ended_) return false;
    if (fluid_player_get_status(synth_->player.get()) != FLUID_PLAYER_PLAYING) {
        // The tail ends early when no voice sounds. Otherwise the limit is 88200 frames, checked
        // before each block: after 21 blocks 86016 are counted and a 22nd is still made, about
        // 2.04 seconds in all.
        if (tailFrames_ >= kMaxTailFrames || fluid_synth_get_active_voice_count(synth_->synth.get()) == 0) {
            ended_ = true;
            return false;
        }
        tailFrames_ += kBlockFrames;
    }
    // Left samples go to indexes 0, 2, 4 and right ones to 1, 3, 5, the interleaving WAV expects.
    if (fluid_synth_write_s16(synth_->synth.get(), kBlockFrames, block_.data(), 0, 2, block_.data(), 1, 2) != FLUID_OK) {
        ended_ = true;
        return false;
    }
    blockBytes_ = block_.size() * sizeof(int16_t);
    blockAt_ = 0;
    return true;
}

size_t MidiSynthStream::Read(void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // The header first: the data's length 0 stands for "up to the end of the stream".
    if (position_ < kWavHeaderSize) {
        static const auto header = WavHeader(0);
        // A read may cross from header to sound: at position 40, a request for 100 bytes takes 4
        // here and 96 from the loop below.
        const size_t n = std::min(size, kWavHeaderSize - static_cast<size_t>(position_));
        if (out) std::memcpy(out, header.data() + position_, n);
        done = n;
    }
    while (done < size) {
        // A used-up block and the state after Restart, where both counters are 0, look the same
        // and fetch a new block. At the end the bytes gathered so far are returned.
        if (blockAt_ == blockBytes_ && !NextBlock()) break;
        const size_t n = std::min(size - done, blockBytes_ - blockAt_);
        if (out) std::memcpy(out + done, reinterpret_cast<const uint8_t*>(block_.data()) + blockAt_, n);
        blockAt_ += n;
        done += n;
    }
    position_ += done;
    return done;
}

void MidiSynthStream::Seek(uint64_t offset) {
    // Going from 100000 to 50000 restarts at 0 and synthesises 50000 bytes again; an offset equal
    // to the position does nothing.
    if (offset < position_) Restart();
    constexpr size_t kStep = 1 << 20;
    // An offset past the end leaves the position at the end: Read then gives 0, and without that
    // test the loop would not stop.
    while (position_ < offset)
        if (Read(nullptr, static_cast<size_t>(std::min<uint64_t>(offset - position_, kStep))) == 0) break;
}

}  // namespace qs
