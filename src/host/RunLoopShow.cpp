#include "host/RunLoopShow.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "core/Raster.h"
#include "display/Colors.h"
#include "display/ItemKinds.h"
#include "host/TSSWindow.h"
#include "package/TempFiles.h"
#include "trans/EffectSelection.h"
#include "trans/Surface.h"
#include "trans/Transition.h"

namespace qs {

RunShow RunShowFrom(const Package& package) {
    RunShow show;
    show.Items.reserve(package.Images.size());
    for (const ItemEntry& entry : package.Images)
        show.Items.push_back({entry.ItemSeconds, ItemKindOf(entry.Extension) == ItemKind::Flash});
    show.IntroItem = package.Header.IntroItem != 0;
    show.AllowPresentation = package.Header.AllowPresentation != 0;
    show.ExitLink = package.Strings.ExitLink;
    show.F1ExitLink = package.Strings.F1ExitLink;
    return show;
}

RunSettings RunSettingsFrom(const UserSettings& settings) {
    RunSettings run;
    run.Seconds = settings.Seconds;
    run.DisplayOrder = settings.DisplayOrder;
    run.DesktopStart = settings.DesktopStart;
    run.ExitMouseMove = settings.ExitMouseMove;
    run.ExitMouseButton = settings.ExitMouseButton;
    run.ExitKeyboard = settings.ExitKeyboard;
    run.ExitEsc = settings.ExitESC;
    return run;
}

namespace {

uint64_t ClockSeed() { return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); }

}  // namespace

RunLoopSlideShow::RunLoopSlideShow(TSSWindow& window, ShowPlatform platform)
    : window_(window),
      platform_(std::move(platform)),
      random_(std::make_unique<SeededRandom>(ClockSeed())),
      // The effect draws want the engine's own generator type: seeded from the show's one generator.
      effectRandom_(static_cast<uint32_t>(random_->Random(std::numeric_limits<int>::max()))) {
    if (platform_.GifTimer) gif_ = std::make_unique<GifAnimation>(*platform_.GifTimer);
}

RunLoopSlideShow::~RunLoopSlideShow() = default;

void RunLoopSlideShow::ReadShowData(Package& package, UserSettings& settings) {
    package_ = &package;
    settings_ = settings;
    auto folder = TempFolder();
    DisplayServices services;
    services.Show = package_;
    services.ExePath = window_.ExePath();
    services.TempFolder = folder ? folder.value() : std::string();
    services.Reader = platform_.Reader;
    services.Text = platform_.Text;
    services.Screen = platform_.Grabber;
    services.Random = random_.get();
    pipeline_ = std::make_unique<DisplayPipeline>(services);

    const auto [width, height] = platform_.ClientSize();
    // Background (random colours and style, picture "SSBG" + ext) and logo; throws to fail the read.
    const int32_t windowColor = pipeline_->StartRun(width, height);
    Bitmap32 start(width, height);
    FillRect(start, start.BoundsRect(), ColorToPixel(windowColor));
    PlainCopy(*platform_.Screen, start, width, height);
    if (platform_.VideoPlayer && platform_.Panel)
        video_ = std::make_unique<VideoItem>(*platform_.VideoPlayer, *platform_.Panel, *platform_.MainTimer, fields_,
                                             static_cast<int32_t>(package.Images.size()));
    if (platform_.Panel && platform_.FlashTimer && platform_.MainTimer)
        flash_ = std::make_unique<FlashItem>(platform_.MakeFlashPlayer, *platform_.Panel, *platform_.FlashTimer,
                                             *platform_.MainTimer, fields_);
    // Melodies: the table as read, the current melody 0 (music playback is not part of this player yet).
}

void RunLoopSlideShow::Start() {
    if (!package_) return;
    RunMode mode;
    mode.PreviewMode = window_.PreviewMode;
    mode.PresentationMode = window_.PresentationMode;
    mode.PresentationPlaying = window_.PresentationPlaying;
    fields_.ShowDirect = true;  // the first picture comes without a transition
    // A second monitor shows every other picture item.
    if (!settings_.DisableTwoMonitors && platform_.CreateSecondMonitor) secondScreen_ = platform_.CreateSecondMonitor();
    // The run loop draws from the show's one generator.
    loop_ = std::make_unique<RunLoop>(static_cast<ShowWorld&>(*this), *platform_.MainTimer, fields_, RunShowFrom(*package_),
                                      RunSettingsFrom(settings_), mode, [this](int n) { return random_->Random(n); });
    loop_->Start();
}

void RunLoopSlideShow::FormShow() {
    if (loop_) loop_->FormShow();
}

void RunLoopSlideShow::OnInput(const InputMessage& message) {
    if (loop_) loop_->DeactivateScrSaver(message);
}

void RunLoopSlideShow::FormCloseBegin() {
    if (loop_) loop_->FormClose();
}

void RunLoopSlideShow::FormCloseEnd() {
    if (!window_.PreviewMode && loop_ && !loop_->ExitLink().empty() && platform_.OpenUrl)
        platform_.OpenUrl(loop_->ExitLink());
    // The pictures of the run go with the pipeline (the animation draws from its backdrop); the
    // exit banner is not part of this player yet.
    StopGif();
    try {
        if (video_) video_->Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillsaver: video player: %s\n", e.what());
    }
    if (flash_) flash_->Release();
    pipeline_.reset();
}

void RunLoopSlideShow::ShowOnAllScreens(const Bitmap32& picture) {
    PlainCopy(*platform_.Screen, picture, picture.Width(), picture.Height());
    if (secondScreen_) PlainCopy(*secondScreen_, picture, picture.Width(), picture.Height());
}

void RunLoopSlideShow::LoadImage(int32_t index, bool desktopStart, std::function<void()> onTransitionEnd) {
    if (!pipeline_) return;
    LoadedItem item;
    try {
        item = pipeline_->LoadImage(index, desktopStart, ItemLoadSettingsFrom(settings_, secondScreen_ != nullptr));
    } catch (const std::exception& e) {
        // The screen keeps what it showed; the next tick tries the next item.
        std::fprintf(stderr, "quillsaver: item %d: %s\n", index, e.what());
        return;
    }
    if (item.DesktopSnapshot) {
        const Bitmap32& snapshot = *item.DesktopSnapshot;
        PlainCopy(*platform_.Screen, snapshot, snapshot.Width(), snapshot.Height());
    }
    if (item.StopGifAndFlash) {
        fields_.FlashShowing = false;
        StopGif();
    }
    if (item.CurrentPicture) fields_.CurrentPicture = *item.CurrentPicture;
    if (item.CurrentItem) fields_.CurrentItem = *item.CurrentItem;

    switch (item.Status) {
    case ItemLoadStatus::NoItem:
        return;
    case ItemLoadStatus::Failed:
        std::fprintf(stderr, "quillsaver: item %d: %s\n", index, item.Error.c_str());
        return;
    case ItemLoadStatus::Media:
        // Background and logo go on the screen(s) first. A clip that cannot play fails the item, so
        // the next picture comes as this one would have (ShowDirect is kept).
        ShowOnAllScreens(item.Stage);
        if (PlayMedia(index, item)) fields_.ShowDirect = false;
        return;
    case ItemLoadStatus::Composed:
        break;
    }
    Surface& target = secondScreen_ && item.UsePrimaryMonitor && !*item.UsePrimaryMonitor ? *secondScreen_
                                                                                         : *platform_.Screen;
    if (gif_ && item.Gif) {
        const int32_t backColor1 = pipeline_->BackgroundState().BackColor1();
        gif_->LoadGif(item.Gif, {&target, &pipeline_->GifBackdrop(), pipeline_->LastPlacement(), ColorToPixel(backColor1)});
    }
    if (fields_.ShowDirect) {
        ShowOnAllScreens(item.Stage);
        AnimateGif();
    } else {
        // Steps follow the main window's width, as for every transition of the show.
        const int width = platform_.Screen->Width();
        const int32_t effect = RandomEffect(item.EffectSelection, effectRandom_);
        // With a worker, its end handler (RestartTimer) starts the animation; without one the
        // picture is already on the screen.
        if (!StartTransition(target, *platform_.Dispatcher, item.Stage, effect, kShowFramePeriod,
                             StepsForSpeed(item.EffectSpeed, width), false, std::move(onTransitionEnd)))
            AnimateGif();
    }
    fields_.ShowDirect = false;
}

bool RunLoopSlideShow::PlayMedia(int32_t index, const LoadedItem& item) {
    if (item.Kind == ItemKind::Flash) return PlayFlash(index, item);
    if (!video_) {
        std::fprintf(stderr, "quillsaver: item %d: no video player\n", index);
        return false;
    }
    try {
        video_->Play(item.MediaFile, index, item.MediaMode, package_->Header.VideoSoundOff != 0,
                     platform_.Screen->Width(), platform_.Screen->Height(), *random_);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillsaver: item %d: %s\n", index, e.what());
        return false;
    }
}

bool RunLoopSlideShow::PlayFlash(int32_t index, const LoadedItem& item) {
    try {
        if (!flash_ || !loop_) throw FlashError("no Flash player on this system");
        int32_t seconds = loop_->ItemSeconds(index);
        flash_->Show(item.MediaFile, index, item.MediaMode, seconds, settings_.ExitMouseMove,
                     platform_.Screen->Width(), platform_.Screen->Height(), *random_);
        loop_->SetItemSeconds(index, seconds);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillsaver: item %d: %s\n", index, e.what());
        return false;
    }
}

void RunLoopSlideShow::CloseAndStopFlash() {
    if (flash_) flash_->CloseAndStopFlash();
}

void RunLoopSlideShow::StopGif() {
    if (gif_) gif_->StopGif();
}

void RunLoopSlideShow::AnimateGif() {
    if (gif_) gif_->AnimateGif();
}

void RunLoopSlideShow::StopPlayers() {
    // The music and enter-sound players are not part of this player yet.
    if (video_) video_->Stop();
    if (flash_) flash_->CloseAndStopFlash();
}

bool RunLoopSlideShow::VerifyPassword() { return window_.ScreenSaver().VerifyPassword(); }

void RunLoopSlideShow::CloseWindow() {
    if (platform_.CloseWindow) platform_.CloseWindow();
}

void RunLoopSlideShow::SetCursorShown(bool shown) { window_.SetCursorShown(shown); }

ScreenPoint RunLoopSlideShow::CursorPos() const { return platform_.CursorPos ? platform_.CursorPos() : ScreenPoint{}; }

void RunLoopSlideShow::ClearEffectSelection() { settings_.Effect.clear(); }

void RunLoopSlideShow::RequestTermination() {
    if (platform_.RequestTermination) platform_.RequestTermination();
}

}  // namespace qs
