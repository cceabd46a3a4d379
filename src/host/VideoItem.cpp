#include "host/VideoItem.h"

#include <unistd.h>

#include <exception>

namespace qs {

void PanelFrames::Show(const Rect& bounds) {
    Hide();
    bounds_ = bounds;
    beneath_ = screen_.ReadPixels(bounds);
    shown_ = true;
}

void PanelFrames::Hide() {
    if (!shown_) return;
    shown_ = false;
    screen_.CopyRect(bounds_, beneath_, beneath_.BoundsRect());
    beneath_ = Bitmap32();
}

void PanelFrames::PutFrame(const Bitmap32& frame) {
    if (!shown_) return;
    screen_.CopyRect(bounds_, frame, frame.BoundsRect());
}

VideoItem::VideoItem(MediaPlayer& mplay, Surface& screen, Timer& mainTimer, ItemFields& fields, int32_t imageCount)
    : mplay_(mplay), panel_(screen), mainTimer_(mainTimer), fields_(fields), imageCount_(imageCount) {
    mplay_.SetOnNotify([this](NotifyValue value) { MPlayNotify(value); });
}

void VideoItem::Play(const std::string& file, int32_t index, int32_t mode, bool soundOff, int screenW, int screenH,
                     RandomSource& random) {
    mplay_.Close();
    mplay_.SetFileName(file);
    try {
        // The panel is the player's display before the clip opens: switching the output of a
        // loaded clip makes the player reload it, which stalls a short clip already read to its
        // end. Frames drawn before the panel is shown go nowhere.
        mplay_.SetDisplay(&panel_);
        mplay_.Open();
        panel_.Show(MediaPanelRect(mode, mplay_.NaturalVideoRect(), screenW, screenH, random));
        if (soundOff) SetPlayerVolume(mplay_, 0);
        mplay_.Play();
    } catch (...) {
        mplay_.SetNotify(false);
        mplay_.Close();
        mplay_.SetDisplay(nullptr);
        panel_.Hide();
        throw;
    }
    mainTimer_.SetEnabled(false);
    fields_.VideoPlaying = true;
    fields_.CurrentPicture = -1;
    fields_.CurrentItem = index;
}

void VideoItem::MPlayNotify(NotifyValue value) {
    try {
        // Aborted, superseded and failed plays are someone else's doing or cannot be helped.
        if (value != NotifyValue::Successful) return;
        if (!fields_.VideoPlaying) {
            mplay_.Close();
            return;
        }
        if (imageCount_ == 1) {
            mplay_.Rewind();
            mplay_.Play();
            return;
        }
        const std::string file = mplay_.FileName();
        mplay_.Close();
        mplay_.SetDisplay(nullptr);
        panel_.Hide();
        if (!file.empty()) ::unlink(file.c_str());
        // The next item follows at once.
        mainTimer_.SetInterval(1);
        mainTimer_.SetEnabled(true);
        fields_.VideoPlaying = false;
    } catch (const std::exception&) {
        // The notification ends silently; the show keeps what it shows.
    }
}

void VideoItem::Stop() {
    mplay_.SetNotify(false);
    mplay_.Close();
    mplay_.SetDisplay(nullptr);
    panel_.Hide();
    const std::string& file = mplay_.FileName();
    if (!file.empty()) ::unlink(file.c_str());
}

}  // namespace qs
