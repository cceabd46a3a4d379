#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qs {

// MIDI melodies (.mid, .midi, .rmi) are synthesised into PCM sound that the media player plays as
// it is made: mpv cannot play MIDI itself.

bool IsMidiExtension(const std::string& path);

// The Standard MIDI File inside `bytes`: the bytes themselves, or the "data" chunk of a RIFF RMID
// file. Empty when they hold no MIDI file (no "MThd" header).
std::vector<uint8_t> StandardMidiBytes(const std::vector<uint8_t>& bytes);

// Reads path and checks that it holds a MIDI file; returns its Standard MIDI File bytes. Throws
// std::runtime_error naming the file when it cannot be read or is no MIDI file. Fast: no synthesis.
std::vector<uint8_t> ReadMidiFile(const std::string& path);

// The General MIDI soundfont the renderer uses; empty when none is installed.
std::string GeneralMidiSoundFont();

// A melody synthesised as it is read: a 44.1 kHz 16-bit stereo WAV stream whose samples
// libfluidsynth makes a block at a time when they are asked for, with the General MIDI soundfont.
// However long the song (a note held for hours is four bytes), it holds one block of sound in
// memory and writes nothing anywhere. The header gives no length: the data runs to the end of the
// stream, which comes once the song's events are done and its last notes have faded out.
// One thread at a time.
class MidiSynthStream {
public:
    // Loads the soundfont and the song and synthesises the first block, so that damaged MIDI
    // data fails here. Throws std::runtime_error saying why; also when cancel becomes true.
    MidiSynthStream(std::vector<uint8_t> smf, const std::atomic<bool>& cancel);
    ~MidiSynthStream();
    MidiSynthStream(const MidiSynthStream&) = delete;
    MidiSynthStream& operator=(const MidiSynthStream&) = delete;

    // Copies up to size bytes from the current position into buffer (nullptr: skips them);
    // returns how many, 0 at the end.
    size_t Read(void* buffer, size_t size);
    // Moves to offset bytes from the start: forward by synthesising the bytes between, back by
    // starting the song again.
    void Seek(uint64_t offset);
    uint64_t Position() const { return position_; }

private:
    struct Synth;
    void Restart();
    bool NextBlock();

    std::vector<uint8_t> smf_;
    std::unique_ptr<Synth> synth_;
    std::vector<int16_t> block_;
    size_t blockBytes_ = 0, blockAt_ = 0;  // bytes of block_ synthesised, and already read
    uint64_t position_ = 0;
    int tailFrames_ = 0;
    bool ended_ = false;
};

}  // namespace qs
