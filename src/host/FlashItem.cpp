/*
 * Plays Flash movies inside a shared panel and moves the show on when one ends. Show replaces the
 * player, places the panel and starts flashTimer; its ticks poll the player and, once playing
 * stops, make mainTimer fire almost at once. CloseAndStopFlash ends one showing but keeps player
 * and file, while Release ends the run and drops both.
 */
#include "host/FlashItem.h"

#include <unistd.h>

#include "display/FlashMovie.h"

namespace qs {

namespace {
constexpr int kFlashTimerInterval = 100;
constexpr int32_t kIgnoreMovieEnd = -2;
}  // namespace

FlashItem::FlashItem(FlashPlayerFactory create, MediaPanel& panel, Timer& flashTimer, Timer& mainTimer,
                     ItemFields& fields)
    : create_(std::move(create)), panel_(panel), flashTimer_(flashTimer), mainTimer_(mainTimer), fields_(fields) {
    flashTimer_.SetEnabled(false);
    flashTimer_.SetInterval(kFlashTimerInterval);
    flashTimer_.SetOnTimer([this] { FlashTimerTimer(); });
}

// The handler captures this and the timer outlives the object, so it has to be cleared here.
FlashItem::~FlashItem() { flashTimer_.SetOnTimer({}); }

void FlashItem::Show(const std::string& file, int32_t index, int32_t mode, int32_t& itemSeconds, bool exitMouseMove,
                     int screenW, int screenH, RandomSource& random) {
    // Even a movie that fails to show is removed at the run's end.
    movieFile_ = file;
    if (player_) player_->Stop();
    // The old player goes before the factory is checked, so it is gone even when this showing
    // fails.
    player_.reset();
    if (!create_) throw FlashError("no Flash player on this system");
    try {
        player_ = create_(panel_);
        player_->SetMovie(file);
        if (exitMouseMove) player_->SetInputEnabled(false);
        // The header supplies the movie's natural size, so it must be read before the panel can be
        // placed.
        const MovieHeader header = ReadMovieHeader(player_->Movie());
        const Rect natural{0, 0, MovieWidth(header), MovieHeight(header)};
        PlaceMediaPanel(panel_, mode, natural, screenW, screenH, random);
        const Rect bounds = panel_.Bounds();
        // The player's bounds are relative to the panel, hence the origin 0,0 and only the panel's
        // size.
        player_->SetBounds({0, 0, bounds.Width(), bounds.Height()});
        panel_.Show();
        player_->SetVisible(true);
    } catch (...) {
        // fields_ and itemSeconds are written only after the try block, so a failure leaves them
        // as they were.
        player_.reset();
        panel_.Hide();
        throw;
    }
    fields_.FlashShowing = true;
    // This test must come before the negative value is replaced: -2 leaves the timer off and
    // becomes 86400, -1 starts it and becomes 86400, and 10 starts it and stays 10.
    if (itemSeconds != kIgnoreMovieEnd) flashTimer_.SetEnabled(true);
    if (itemSeconds < 0) itemSeconds = kFlashItemSeconds;
    fields_.CurrentPicture = -1;
    fields_.CurrentItem = index;
    player_->Play();
}

void FlashItem::FlashTimerTimer() {
    if (!fields_.FlashShowing || !player_ || player_->IsPlaying()) return;
    // The next item comes at once; this timer runs on until CloseAndStopFlash.
    mainTimer_.SetInterval(1);
    mainTimer_.SetEnabled(true);
}

void FlashItem::CloseAndStopFlash() {
    if (player_) {
        player_->Stop();
        player_->SetPlaying(false);
        player_->SetVisible(false);
    }
    panel_.Hide();
    if (player_) player_->SetMovie("none");
    fields_.FlashShowing = false;
    flashTimer_.SetEnabled(false);
}

void FlashItem::Release() {
    flashTimer_.SetEnabled(false);
    if (player_) player_->Stop();
    player_.reset();
    panel_.Hide();
    // Movies stay while the run lasts (a later showing extracts to the same name); none outlives it.
    if (!movieFile_.empty()) ::unlink(movieFile_.c_str());
    // Clearing the name keeps a second Release from unlinking the path again.
    movieFile_.clear();
}

}  // namespace qs
