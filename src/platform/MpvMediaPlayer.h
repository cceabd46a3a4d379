#pragma once
#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "sound/MediaPlayer.h"

struct mpv_handle;
struct mpv_event;
struct mpv_render_context;

namespace qs {

class MidiSynthStream;

// Outputs of a player. The defaults play sound on the desktop's audio server.
struct MpvPlayerOptions {
    std::string AudioOutput;    // mpv's "ao"; empty: mpv's choice (PulseAudio, then ALSA)
    bool UntimedAudio = false;  // with "null" output: play as fast as decoding goes (tests)
};

// MediaPlayer on one libmpv handle. MIDI files are synthesised by libfluidsynth as mpv reads them
// (MidiSynthStream); a worker thread loads the soundfont and the song first, and the melody plays
// when that is done. Notifications are posted to the event loop of the thread that created the player
// (the user-interface thread), which must be the only thread that calls it. The mpv handle (and
// with it libmpv) is made on the first Open, so a show that plays nothing never loads it.
// Video is drawn by mpv's software renderer into a frame of the target's size on the
// user-interface thread, when mpv says a new frame is due (so at the clip's own rate), and handed
// to the target: no window of mpv's own, the same on X11 and Wayland.
class MpvMediaPlayer : public MediaPlayer {
public:
    explicit MpvMediaPlayer(MpvPlayerOptions options = {});
    ~MpvMediaPlayer() override;
    MpvMediaPlayer(const MpvMediaPlayer&) = delete;
    MpvMediaPlayer& operator=(const MpvMediaPlayer&) = delete;

    void SetFileName(std::string path) override { fileName_ = std::move(path); }
    const std::string& FileName() const override { return fileName_; }
    void Open() override;
    void Play() override;
    void Close() override;
    void Rewind() override;
    void SetNotify(bool on) override { notify_ = on; }
    void SetOnNotify(NotifyHandler handler) override { onNotify_ = std::move(handler); }
    NotifyValue LastNotifyValue() const override { return lastNotify_; }
    void SetDisplay(VideoTarget* target) override;
    Rect NaturalVideoRect() const override;
    void SetVolume(int volume) override;

    // Whether the open MIDI file's synthesizer is still being made (benchmarks, tests).
    bool Rendering() const { return render_ != nullptr; }
    // Seconds of the open file's sound already sent to the output; -1 before the first (benchmarks).
    double AudioSeconds() const;

private:
    struct MidiRenderJob;

    // Takes the Notify switch for the command being made, and turns it back on.
    bool TakeNotify();
    // Ends the pending notifying play with value (nothing when the command does not notify).
    void EndPendingPlay(NotifyValue value, bool commandNotifies);
    void Post(NotifyValue value);
    // Makes and sets up the mpv handle if there is none yet; MediaError when mpv cannot start.
    void EnsureHandle();
    void ApplyDisplay();
    // The software render context of the video output, made on the first display.
    void EnsureVideoRender();
    // Draws the frame mpv has ready (user-interface thread); without a target it is dropped.
    void DrawFrame();
    void Stop();
    void LoadFile(const std::string& path);
    void StartRender(std::vector<uint8_t> smf);
    void RenderFinished(uint64_t generation, std::string error, std::shared_ptr<MidiSynthStream> stream);
    void DrainEvents();
    void HandleEvent(const mpv_event& event);
    void Unpause();
    void Command(std::initializer_list<const char*> args);
    bool EofReached() const;

    MpvPlayerOptions options_;
    mpv_handle* mpv_ = nullptr;
    std::string videoFilter_;  // the "vf" chain set last (TurnAsFilmed)
    QObject context_;  // queued calls to the owning thread; they die with it
    std::atomic<bool> wakeupQueued_{false};

    std::string fileName_;
    bool notify_ = true;
    NotifyHandler onNotify_;
    NotifyValue lastNotify_ = NotifyValue::Successful;

    bool open_ = false;          // a file is open (MIDI: possibly still rendering)
    bool pendingPlay_ = false;   // a notifying Play waits for its end
    bool playRequested_ = false;  // Play came before a MIDI render ended
    uint64_t generation_ = 0;    // counts Open and Close, so late render results are dropped
    int64_t entryId_ = -1;       // mpv's playlist entry of the loaded file
    bool awaitingStart_ = false;
    bool loaded_ = false;
    std::optional<std::string> loadError_;
    std::unique_ptr<MidiRenderJob> render_;
    int volume_ = 1000;
    VideoTarget* target_ = nullptr;
    mpv_render_context* videoRender_ = nullptr;
    std::atomic<bool> frameQueued_{false};
    Bitmap32 frame_;  // the last frame drawn, at the target's size
};

}  // namespace qs
