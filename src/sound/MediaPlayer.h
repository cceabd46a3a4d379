#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/Bitmap32.h"
#include "core/Rect.h"

namespace qs {

// How a notifying Play ended.
enum class NotifyValue {
    Successful,  // the play reached the end of the file
    Superseded,  // a later Play or Open on the same player replaced it
    Aborted,     // Close or Rewind stopped it
    Failed,      // the file could not be played to its end
};

const char* NotifyValueName(NotifyValue value);

// A file the player cannot open (missing, unreadable, no playable stream). The message names it.
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a player shows its video: a rectangle of the show's own frame (the media panel's), so the
// picture reaches the screen by the same path as every other item on any display system.
// User-interface thread only.
class VideoTarget {
public:
    virtual ~VideoTarget() = default;
    // The size frames are drawn at.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Puts one opaque frame of that size in place; only its rectangle of the screen is redrawn.
    virtual void PutFrame(const Bitmap32& frame) = 0;
};

// One media player: music, enter sounds, video items and the playlist editor's preview each own one.
// A player holds at most one open file. All calls, and every notification, happen on the
// user-interface thread; a notification is always queued, never delivered inside a call.
//
// Notify works per command: SetNotify(false) affects only the next command (Open, Play, Close,
// Rewind); after it the switch is on again. A Play made with the switch on is answered by exactly
// one notification: Successful at the end of the file, Superseded when another Play or an Open
// replaces it, Aborted when Close or Rewind stops it, Failed on a playback error. A Play made with
// the switch off, and a notifying Play stopped by a command made with the switch off, report nothing.
class MediaPlayer {
public:
    using NotifyHandler = std::function<void(NotifyValue)>;

    virtual ~MediaPlayer() = default;

    // The file that the next Open opens; read back by callers that delete it when done.
    virtual void SetFileName(std::string path) = 0;
    virtual const std::string& FileName() const = 0;

    // Opens FileName (closing what was open) and waits until it is ready to play, paused at its
    // start. Throws MediaError when it cannot be opened.
    virtual void Open() = 0;
    // Starts playing from the current position and returns at once. Does nothing when no file is open.
    virtual void Play() = 0;
    // Stops and releases the open file; harmless when nothing is open. FileName is kept.
    virtual void Close() = 0;
    // Stops, and moves to the start: the next Play plays the file from its beginning.
    virtual void Rewind() = 0;

    virtual void SetNotify(bool on) = 0;
    // The end-of-play handler (the owner's `...Notify` event).
    virtual void SetOnNotify(NotifyHandler handler) = 0;
    // The value of the last notification delivered; Successful before the first.
    virtual NotifyValue LastNotifyValue() const = 0;

    // Video: where the picture goes, scaled to the target's size (not owned; it stays until the
    // next call). Null: no picture is drawn.
    virtual void SetDisplay(VideoTarget* target) = 0;
    // (0, 0, width, height) of the open video; an empty rectangle when it has no picture.
    virtual Rect NaturalVideoRect() const = 0;
    // The open file's volume, 0 (silence) .. 1000 (full). Each Open starts at full volume.
    virtual void SetVolume(int volume) = 0;
};

// The set-audio command on the player's open device; 0 silences it. No result is examined.
inline void SetPlayerVolume(MediaPlayer& player, int volume) { player.SetVolume(volume); }

}  // namespace qs
