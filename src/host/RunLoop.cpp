#include "host/RunLoop.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "trans/Transition.h"

namespace qs {

namespace {

// Movement up to this many pixels on both axes from the anchor does not count as moving the mouse.
constexpr int kMouseSlack = 5;

bool IsKeyMessage(InputMessage::Kind kind) {
    using K = InputMessage::Kind;
    return kind == K::KeyDown || kind == K::KeyUp || kind == K::SysKeyDown || kind == K::SysKeyUp;
}

bool IsButtonOrActivation(InputMessage::Kind kind) {
    using K = InputMessage::Kind;
    return kind == K::LeftButtonDown || kind == K::RightButtonDown || kind == K::MiddleButtonDown ||
           kind == K::Activate || kind == K::NcActivate || kind == K::ActivateApp;
}

}  // namespace

RunLoop::RunLoop(ShowWorld& world, Timer& timer, ItemFields& fields, RunShow show, RunSettings settings,
                 RunMode mode, RandomFn random)
    : world_(world),
      timer_(timer),
      fields_(fields),
      show_(std::move(show)),
      settings_(settings),
      mode_(mode),
      random_(std::move(random)),
      exitLink_(show_.ExitLink) {
    timer_.SetOnTimer([this] { TimerTimer(); });
}

bool RunLoop::Start() {
    if (mode_.PresentationMode && !show_.AllowPresentation) {
        world_.RequestTermination();
        return false;
    }
    handlerInstalled_ = true;
    world_.StartMusic();

    itemCounter_ = -1;
    if (show_.IntroItem && ImageCount() > 0)
        itemCounter_ = 0;
    else
        ChooseNextCounter();

    const bool desktopStart = settings_.DesktopStart;
    if (desktopStart) fields_.ShowDirect = true;
    world_.LoadImage(itemCounter_, desktopStart, [this] { RestartTimer(); });
    // The desktop snapshot leaves the counter where it is: the first tick brings that item.
    if (!desktopStart) ChooseNextCounter();

    if (ImageCount() <= 0 || fields_.VideoPlaying) {
        timer_.SetEnabled(false);
    } else {
        timer_.SetInterval(desktopStart ? 1 : DisplayTime(fields_.CurrentItem));
        timer_.SetEnabled(true);
        if (ImageCount() == 1 && !IsOnlyItemFlash()) timer_.SetEnabled(false);
        if (PresentationPaused()) timer_.SetEnabled(false);
    }
    settings_.DesktopStart = false;
    if (!TransitionBusy.load()) PrepareNext();
    return true;
}

void RunLoop::PrepareNext() {
    if (closed_ || mode_.PreviewMode || ImageCount() < 2 || TransitionAbort.load()) return;
    world_.PrepareNext(itemCounter_);
}

int RunLoop::DisplayTime(int32_t item) const {
    int64_t seconds = settings_.Seconds;
    if (item >= 0 && item < ImageCount() && show_.Items[item].ItemSeconds > 0) seconds = show_.Items[item].ItemSeconds;
    const int64_t ms = seconds * 1000;
    // Huge values would overflow the timer's int; a non-positive time never fires, as before.
    return static_cast<int>(std::min<int64_t>(ms, INT_MAX));
}

void RunLoop::TimerTimer() {
    if (closed_) return;
    if (TransitionAbort.load()) {
        FinishScreenSaver(true);
        return;
    }
    timer_.SetEnabled(false);
    world_.StopGif();
    if (fields_.FlashShowing) world_.CloseAndStopFlash();

    if (mode_.PreviewMode)
        world_.LoadPreviewImage();
    else
        world_.LoadImage(itemCounter_, false, [this] { RestartTimer(); });
    ChooseNextCounter();

    timer_.SetInterval(DisplayTime(fields_.CurrentItem));
    const bool off = ImageCount() < 2 || mode_.PreviewMode || fields_.VideoPlaying || TransitionBusy.load() ||
                     PresentationPaused();
    timer_.SetEnabled(!off);
    if (IsOnlyItemFlash()) timer_.SetEnabled(true);
    // With a transition running the preparation waits for its end (RestartTimer).
    if (!TransitionBusy.load()) PrepareNext();
}

void RunLoop::RestartTimer() {
    // A transition that ends after the window has closed finds nothing left to do.
    if (closed_) return;
    if (!PresentationPaused()) timer_.SetEnabled(true);
    if (!TransitionAbort.load()) {
        world_.AnimateGif();
        PrepareNext();
        return;
    }
    FinishScreenSaver(true);
    world_.DisplayExitBanner();
}

void RunLoop::BuildItemOrder(int32_t old) {
    const int32_t n = ImageCount();
    itemOrder_.resize(n);
    for (int32_t i = 0; i < n; ++i) itemOrder_[i] = i;
    // At least 3N + 1 exchanges, and the new order never starts with the item on screen.
    for (int64_t exchanges = 1;; ++exchanges) {
        std::swap(itemOrder_[random_(n)], itemOrder_[random_(n)]);
        if (n < 2) break;
        if (exchanges > 3 * static_cast<int64_t>(n) && itemOrder_.back() != old) break;
    }
}

void RunLoop::AdvanceOnce(int32_t old) {
    const int32_t n = ImageCount();
    switch (settings_.DisplayOrder) {
    case 0:
        if (!goBack_) {
            itemCounter_ = (itemCounter_ + 1) % n;
        } else {
            itemCounter_ = (itemCounter_ - 1) % n;  // C++ keeps the dividend's sign, as wanted
            if (itemCounter_ < 0) itemCounter_ = n - 1;
        }
        break;
    case 1:
    case 2:
        if (itemOrder_.empty()) BuildItemOrder(old);
        itemCounter_ = itemOrder_.back();
        if (settings_.DisplayOrder == 1) {
            itemOrder_.pop_back();  // each item once per pass; the next pass is a new order
        } else {
            itemOrder_.push_back(itemOrder_.front());  // one fixed cyclic order
            itemOrder_.erase(itemOrder_.begin());
        }
        break;
    default:
        break;
    }
}

void RunLoop::ChooseNextCounter() {
    const int32_t n = ImageCount();
    const int32_t old = itemCounter_;
    previousCounter_ = itemCounter_;
    if (n > 0) {
        AdvanceOnce(old);
        // The intro item 0 is shown only at the start. An order that does not advance would never
        // leave it, so stop when an advance changes nothing.
        while (n > 1 && show_.IntroItem && itemCounter_ <= 0) {
            const int32_t before = itemCounter_;
            AdvanceOnce(old);
            if (itemCounter_ == before && settings_.DisplayOrder != 1 && settings_.DisplayOrder != 2) break;
        }
    }
    if (n <= 1 || (show_.IntroItem && n <= 2 && old != 0)) world_.ClearEffectSelection();
    goBack_ = false;
}

void RunLoop::DeactivateScrSaver(const InputMessage& message) {
    if (!handlerInstalled_ || inputSuspended_) return;
    using K = InputMessage::Kind;
    bool exit = false;
    if (message.kind == K::MouseMove) {
        const bool moved = std::abs(message.pos.X - mouseAnchor_.X) > kMouseSlack ||
                           std::abs(message.pos.Y - mouseAnchor_.Y) > kMouseSlack;
        if (mode_.PresentationMode && moved) {
            mouseAnchor_ = message.pos;
            world_.ShowPresPanel();
            world_.SetCursorShown(true);
        }
        if (!settings_.ExitMouseMove && moved) {
            world_.SetCursorShown(true);
            exit = false;
        } else {
            exit = moved;
        }
    } else {
        if (mode_.PresentationMode && message.kind == K::LeftButtonDown && !world_.PresPanelContains(message.pos))
            world_.ActNextExecute();
        if (settings_.ExitKeyboard && IsKeyMessage(message.kind))
            exit = true;
        else if (settings_.ExitMouseButton && IsButtonOrActivation(message.kind))
            exit = true;
        else if (settings_.ExitEsc && message.kind == K::KeyDown && message.key == InputMessage::Key::Escape)
            exit = true;
    }
    if (exit && message.kind == K::KeyDown) {
        if (message.key == InputMessage::Key::F1) {
            if (!show_.F1ExitLink.empty()) exitLink_ = show_.F1ExitLink;
        } else if (message.key == InputMessage::Key::F2) {
            exit = false;
            f2Pressed_ = true;
            world_.SetCurrentImageAsWallpaper();
        }
    }
    // The release of that F2 press belongs to the same key stroke: the show goes on after F2.
    if (message.kind == K::KeyUp && message.key == InputMessage::Key::F2 && f2Pressed_) {
        f2Pressed_ = false;
        exit = false;
    }
    FinishScreenSaver(exit);
}

void RunLoop::FinishScreenSaver(bool exit) {
    if (closed_) return;
    if (exit && !TransitionBusy.load()) {
        Suspend();
        const bool allowed = world_.VerifyPassword();
        Resume();
        if (!allowed) exit = false;
    }
    if (!exit) return;
    try {
        world_.StopGif();
        world_.StopPlayers();
    } catch (...) {
        // The window stays open; the next accepted input tries again.
        return;
    }
    if (!TransitionBusy.load()) {
        world_.CloseWindow();
        return;
    }
    // The worker stops at its next frame without the full picture; RestartTimer finishes the show.
    TransitionAbort.store(true);
    TransitionNoFinalCopy.store(true);
}

void RunLoop::ShowNextNow() {
    if (closed_) return;
    timer_.SetInterval(1);
    timer_.SetEnabled(true);
}

void RunLoop::StepBack() {
    if (closed_) return;
    itemCounter_ = previousCounter_;
    goBack_ = true;
    ChooseNextCounter();
    if (!TransitionBusy.load()) PrepareNext();
}

void RunLoop::Suspend() {
    inputSuspended_ = true;
    timer_.SetEnabled(false);
}

void RunLoop::Resume() {
    timer_.SetEnabled(true);
    inputSuspended_ = false;
}

void RunLoop::FormShow() { mouseAnchor_ = world_.CursorPos(); }

void RunLoop::FormHide() { handlerInstalled_ = false; }

void RunLoop::FormClose() {
    TransitionAbort.store(true);
    timer_.SetEnabled(false);
    handlerInstalled_ = false;
    closed_ = true;
}

}  // namespace qs
