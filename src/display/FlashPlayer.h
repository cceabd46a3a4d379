#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Rect.h"

namespace qs {

class MediaPanel;

// The Flash player cannot be had (its files are missing, its engine does not start) or failed.
class FlashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Flash player control of a Flash item (FlashPlayer): it lives inside the media panel and
// plays one movie file there. User-interface thread only.
class FlashPlayer {
public:
    virtual ~FlashPlayer() = default;

    // Movie: setting a path loads that movie; "none" drops the movie. Reading gives the path held.
    virtual void SetMovie(const std::string& path) = 0;
    virtual const std::string& Movie() const = 0;
    // Playing := false stops playback.
    virtual void SetPlaying(bool playing) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // True while the movie plays; false once it has stopped by itself (a stop action, or its last
    // frame reached without looping) or was stopped.
    virtual bool IsPlaying() const = 0;

    // Place (in the panel's client coordinates) and visibility of the control inside its panel.
    virtual void SetBounds(const Rect& bounds) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Off: the movie takes no mouse or key input (the panel is disabled), so it all reaches the show.
    virtual void SetInputEnabled(bool enabled) = 0;
};

// Creates a player inside the panel, visible and filling it. Throws FlashError when no player can
// be had on this system.
using FlashPlayerFactory = std::function<std::unique_ptr<FlashPlayer>(MediaPanel& panel)>;

}  // namespace qs
