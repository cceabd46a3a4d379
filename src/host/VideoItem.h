#pragma once
#include <cstdint>
#include <string>

#include "display/MediaPanel.h"
#include "host/RunLoop.h"
#include "host/Timer.h"
#include "sound/MediaPlayer.h"
#include "trans/Surface.h"

namespace qs {

class RandomSource;

// The panel rectangle of the show's screen that a clip plays in: frames go straight into the
// screen there, and what they covered comes back when the panel is hidden, as when a window over
// the picture closes. User-interface thread only.
class PanelFrames : public VideoTarget {
public:
    explicit PanelFrames(Surface& screen) : screen_(screen) {}

    // Keeps what lies under bounds; frames go there from now on.
    void Show(const Rect& bounds);
    // Puts back what the frames covered; harmless when not shown.
    void Hide();
    bool Shown() const { return shown_; }
    const Rect& Bounds() const { return bounds_; }

    int Width() const override { return shown_ ? bounds_.Width() : 0; }
    int Height() const override { return shown_ ? bounds_.Height() : 0; }
    void PutFrame(const Bitmap32& frame) override;

private:
    Surface& screen_;
    Rect bounds_;
    Bitmap32 beneath_;
    bool shown_ = false;
};

// The video items of the running show: the media player MPlay plays an item's clip into the panel
// rectangle of the show's own screen (PanelDisplay) while the main timer stands still; the clip's
// end moves the show on at once, or plays the clip again when it is the package's only item.
// User-interface thread only; the player's notifications arrive there too.
class VideoItem {
public:
    // mplay, screen, mainTimer and fields outlive this object; imageCount is the package's ImageCount.
    VideoItem(MediaPlayer& mplay, Surface& screen, Timer& mainTimer, ItemFields& fields, int32_t imageCount);

    // The video branch of LoadImage for item `index`: opens `file`, places the panel by the size
    // `mode` on a screenW x screenH screen and plays the clip into it (silent when soundOff); then the main timer is off, VideoPlaying is set, CurrentPicture is -1 and CurrentItem is
    // index. Throws when the clip cannot be opened or played: the panel is hidden, the fields are
    // unchanged and the file stays.
    void Play(const std::string& file, int32_t index, int32_t mode, bool soundOff, int screenW, int screenH,
              RandomSource& random);

    // MPlayNotify: the end of a play command.
    void MPlayNotify(NotifyValue value);

    // The run's end: notifications off, the player closed, its file deleted, the panel hidden.
    void Stop();

    const PanelFrames& Panel() const { return panel_; }

private:
    MediaPlayer& mplay_;
    PanelFrames panel_;
    Timer& mainTimer_;
    ItemFields& fields_;
    int32_t imageCount_;
};

}  // namespace qs
