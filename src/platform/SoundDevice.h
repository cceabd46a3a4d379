#pragma once
// Whether this session can play sound at all. Without a sound server or card, mpv's search for an
// output loads PipeWire's and ALSA's libraries in turn, and each prints a screen of errors for
// every player; the show instead plays silently after one line.
#include <string>

namespace qs {

// Where sound would be found: the session's runtime folder (PulseAudio's and PipeWire's sockets),
// a PULSE_SERVER address, the system-wide PulseAudio socket and the ALSA device folder.
struct SoundPlaces {
    std::string RuntimeDir;
    std::string PulseServer;
    std::string SystemPulse = "/run/pulse/native";
    std::string AlsaDevices = "/dev/snd";
};

// The places of this process's session (XDG_RUNTIME_DIR, PULSE_SERVER).
SoundPlaces SessionSoundPlaces();

// True when any of the places offers sound: a server socket, a server address or an ALSA PCM.
bool SoundCanPlay(const SoundPlaces& places);

// mpv's "ao" for a player given none: empty (mpv chooses) where sound can play, else "null",
// said once per process on standard error. Any thread.
std::string DefaultAudioOutput();

}  // namespace qs
