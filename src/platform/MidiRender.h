#pragma once
#include <atomic>
#include <string>
#include <vector>

namespace qs {

// MIDI melodies (.mid, .midi, .rmi) are rendered into a WAV that the media player plays: mpv
// cannot play MIDI itself.

bool IsMidiExtension(const std::string& path);

// The Standard MIDI File inside `bytes`: the bytes themselves, or the "data" chunk of a RIFF RMID
// file. Empty when they hold no MIDI file (no "MThd" header).
std::vector<uint8_t> StandardMidiBytes(const std::vector<uint8_t>& bytes);

// Reads path and checks that it holds a MIDI file; returns its Standard MIDI File bytes. Throws
// std::runtime_error naming the file when it cannot be read or is no MIDI file. Fast: no synthesis.
std::vector<uint8_t> ReadMidiFile(const std::string& path);

// The General MIDI soundfont the renderer uses; empty when none is installed.
std::string GeneralMidiSoundFont();

// Renders smf (a Standard MIDI File) through libfluidsynth with the General MIDI soundfont into a
// 44.1 kHz 16-bit stereo WAV at wavPath, which must not exist yet (created 0600, never through a
// symlink). Returns an empty string on success, else why it failed (the WAV is then removed).
// Stops early, failing, when cancel becomes true. Any thread; takes tens of milliseconds for a
// song of a few minutes after the soundfont load.
std::string RenderMidiToWav(const std::vector<uint8_t>& smf, const std::string& wavPath, const std::atomic<bool>& cancel);

}  // namespace qs
