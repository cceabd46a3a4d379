#include "host/VideoItem.h"

#include <unistd.h>

#include <exception>

namespace qs {

VideoItem::VideoItem(MediaPlayer& mplay, MediaPanel& panel, Timer& mainTimer, ItemFields& fields, int32_t imageCount)
    : mplay_(mplay), panel_(panel), mainTimer_(mainTimer), fields_(fields), imageCount_(imageCount) {
    mplay_.SetOnNotify([this](NotifyValue value) { MPlayNotify(value); });
}

void VideoItem::Play(const std::string& file, int32_t index, int32_t mode, bool soundOff, int screenW, int screenH,
                     RandomSource& random) {
    mplay_.Close();
    mplay_.SetDisplay(0, {});
    mplay_.SetFileName(file);
    try {
        mplay_.Open();
        PlaceMediaPanel(panel_, mode, mplay_.NaturalVideoRect(), screenW, screenH, random);
        const Rect bounds = panel_.Bounds();
        // Shown before the player gets it: a player embeds its own window only into a visible one.
        panel_.Show();
        // The picture is scaled to fill the panel's client area.
        mplay_.SetDisplay(panel_.WindowId(), {0, 0, bounds.Width(), bounds.Height()});
        if (soundOff) SetPlayerVolume(mplay_, 0);
        mplay_.Play();
    } catch (...) {
        mplay_.SetNotify(false);
        mplay_.Close();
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
    mplay_.SetDisplay(0, {});
    panel_.Hide();
    const std::string& file = mplay_.FileName();
    if (!file.empty()) ::unlink(file.c_str());
}

}  // namespace qs
