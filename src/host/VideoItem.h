#pragma once
#include <cstdint>
#include <string>

#include "display/MediaPanel.h"
#include "host/RunLoop.h"
#include "host/Timer.h"
#include "sound/MediaPlayer.h"

namespace qs {

class RandomSource;

// The video items of the running show: the media player MPlay plays an item's clip in the panel
// PanelDisplay while the main timer stands still; the clip's end moves the show on at once, or
// plays the clip again when it is the package's only item. User-interface thread only; the
// player's notifications arrive there too.
class VideoItem {
public:
    // mplay, panel, mainTimer and fields outlive this object; imageCount is the package's ImageCount.
    VideoItem(MediaPlayer& mplay, MediaPanel& panel, Timer& mainTimer, ItemFields& fields, int32_t imageCount);

    // The video branch of LoadImage for item `index`: opens `file`, places the panel by the size
    // `mode` on a screenW x screenH screen, plays the clip into it (silent when soundOff) and shows
    // it; then the main timer is off, VideoPlaying is set, CurrentPicture is -1 and CurrentItem is
    // index. Throws when the clip cannot be opened or played: the panel is hidden, the fields are
    // unchanged and the file stays.
    void Play(const std::string& file, int32_t index, int32_t mode, bool soundOff, int screenW, int screenH,
              RandomSource& random);

    // MPlayNotify: the end of a play command.
    void MPlayNotify(NotifyValue value);

    // The run's end: notifications off, the player closed, its file deleted, the panel hidden.
    void Stop();

private:
    MediaPlayer& mplay_;
    MediaPanel& panel_;
    Timer& mainTimer_;
    ItemFields& fields_;
    int32_t imageCount_;
};

}  // namespace qs
