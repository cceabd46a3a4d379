#pragma once
// Audio fixtures made in the test: sine-tone WAVs, small Standard MIDI Files, and other formats
// converted from a WAV by ffmpeg.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "TestFiles.h"

namespace qs::test {

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A mono 16-bit WAV of a sine tone at half amplitude.
inline std::vector<uint8_t> SineWavBytes(double hz, double seconds, int rate = 44100) {
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> w;
    auto tag = [&w](const char* t) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    PutLe(w, 36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(w, 16, 4);
    PutLe(w, 1, 2);
    PutLe(w, 1, 2);
    PutLe(w, static_cast<uint32_t>(rate), 4);
    PutLe(w, static_cast<uint32_t>(rate) * 2, 4);
    PutLe(w, 2, 2);
    PutLe(w, 16, 2);
    tag("data");
    PutLe(w, frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / rate);
        PutLe(w, static_cast<uint16_t>(static_cast<int16_t>(v * 32767)), 2);
    }
    return w;
}

inline void WriteSineWav(const std::string& path, double hz, double seconds) {
    WriteFileBytes(path, SineWavBytes(hz, seconds));
}

// A MIDI variable-length quantity (delta times).
inline void PutVlq(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = value & 0x7F;
        value >>= 7;
    } while (value && n < 4);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

// A type-0 Standard MIDI File of one track's events (the end-of-track event is added), at 480
// ticks per quarter and the default 500 000 us per quarter: one tick is ~1.04 ms.
inline std::vector<uint8_t> SmfOfTrack(std::vector<uint8_t> track) {
    PutVlq(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t size = static_cast<uint32_t>(track.size());
    smf.insert(smf.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                           static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
    smf.insert(smf.end(), track.begin(), track.end());
    return smf;
}

// A type-0 Standard MIDI File: each note (MIDI key) held for `beatMs` on a piano, one after another.
inline std::vector<uint8_t> MidiMelodyBytes(const std::vector<int>& keys, int beatMs = 250) {
    std::vector<uint8_t> track;
    const uint32_t ticks = static_cast<uint32_t>(beatMs * 480 / 500);
    for (int key : keys) {
        PutVlq(track, 0);
        track.insert(track.end(), {0x90, static_cast<uint8_t>(key), 100});
        PutVlq(track, ticks);
        track.insert(track.end(), {0x80, static_cast<uint8_t>(key), 0});
    }
    return SmfOfTrack(std::move(track));
}

// A hostile melody of a few dozen bytes: one church-organ note (it sounds on without fading)
// held for `hours`.
inline std::vector<uint8_t> MidiHeldNoteBytes(int key, double hours) {
    std::vector<uint8_t> track;
    PutVlq(track, 0);
    track.insert(track.end(), {0xC0, 19});  // General MIDI program 20, church organ
    PutVlq(track, 0);
    track.insert(track.end(), {0x90, static_cast<uint8_t>(key), 100});
    PutVlq(track, static_cast<uint32_t>(hours * 3600 * 1000 * 480 / 500));
    track.insert(track.end(), {0x80, static_cast<uint8_t>(key), 0});
    return SmfOfTrack(std::move(track));
}

// The same data in a RIFF RMID wrapper (.rmi).
inline std::vector<uint8_t> RmidBytes(const std::vector<uint8_t>& smf) {
    std::vector<uint8_t> r = {'R', 'I', 'F', 'F'};
    PutLe(r, static_cast<uint32_t>(12 + smf.size()), 4);
    r.insert(r.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    PutLe(r, static_cast<uint32_t>(smf.size()), 4);
    r.insert(r.end(), smf.begin(), smf.end());
    if (smf.size() & 1) r.push_back(0);
    return r;
}

// Converts a WAV to the format its output name says (".mp3", ".wma", ...); whether ffmpeg did.
inline bool ConvertWithFfmpeg(const std::string& wav, const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(out);
    return RunProcess(args).status == 0;
}

}  // namespace qs::test
