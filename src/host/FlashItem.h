#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "display/FlashPlayer.h"
#include "display/MediaPanel.h"
#include "host/RunLoop.h"
#include "host/Timer.h"

namespace qs {

class RandomSource;

// Display time of a Flash item whose ItemSeconds was negative once it has been shown: one day.
inline constexpr int32_t kFlashItemSeconds = 86400;

// The Flash items of the running show: each movie plays in a new player inside PanelDisplay over
// the background and logo; FlashTimer watches it and moves the show on once it stops by itself.
// User-interface thread only.
class FlashItem {
public:
    // create makes the players (null: there is none, Flash items fail). panel, flashTimer,
    // mainTimer and fields outlive this object. flashTimer is set to 100 ms and its handler here.
    FlashItem(FlashPlayerFactory create, MediaPanel& panel, Timer& flashTimer, Timer& mainTimer, ItemFields& fields);
    ~FlashItem();

    // The Flash branch of LoadImage for item `index`, its movie in `file`, placed by the size `mode`
    // on a screenW x screenH screen. itemSeconds is the item's ItemSeconds in memory: unless it is
    // -2 the end of the movie is watched; a negative value becomes kFlashItemSeconds. Throws when
    // no player can be created or the movie's header cannot be read: fields, itemSeconds and the
    // file are then unchanged and the panel is hidden.
    void Show(const std::string& file, int32_t index, int32_t mode, int32_t& itemSeconds, bool exitMouseMove,
              int screenW, int screenH, RandomSource& random);

    // FlashTimer's tick: a shown movie that no longer plays brings the next item at once.
    void FlashTimerTimer();

    // Stops and hides the shown movie; the player stays until the next Flash item replaces it.
    void CloseAndStopFlash();

    // The run's end: the player goes, and the last movie file with it.
    void Release();

    FlashPlayer* Player() const { return player_.get(); }

private:
    FlashPlayerFactory create_;
    MediaPanel& panel_;
    Timer& flashTimer_;
    Timer& mainTimer_;
    ItemFields& fields_;
    std::unique_ptr<FlashPlayer> player_;
    std::string movieFile_;  // the last movie shown
};

}  // namespace qs
