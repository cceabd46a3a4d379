#include "host/RunLoopShow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/Raster.h"
#include "core/StartTrace.h"
#include "display/Colors.h"
#include "display/ItemKinds.h"
#include "display/PictureReader.h"
#include "display/TextRenderer.h"
#include "display/Wallpaper.h"
#include "package/Extract.h"
#include "host/TSSWindow.h"
#include "package/TempFiles.h"
#include "sound/CustomPlayList.h"
#include "sound/SaverSound.h"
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

double DecorationScaleFor(int windowWidth, int screenWidth) {
    if (windowWidth <= 0 || screenWidth <= 0 || windowWidth >= screenWidth) return 1.0;
    return static_cast<double>(windowWidth) / screenWidth;
}

namespace {

uint64_t ClockSeed() { return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); }

}  // namespace

RunLoopSlideShow::RunLoopSlideShow(TSSWindow& window, ShowPlatform platform)
    : window_(window),
      platform_(std::move(platform)),
      random_(std::make_unique<SeededRandom>(ClockSeed())),
      // The effect draws want the engine's own generator type: seeded from the show's one generator.
      effectRandom_(static_cast<uint32_t>(random_->Random(std::numeric_limits<int>::max()))),
      musicRandom_(static_cast<uint64_t>(random_->Random(std::numeric_limits<int>::max()))) {
    if (platform_.GifTimer) gif_ = std::make_unique<GifAnimation>(*platform_.GifTimer);
}

RunLoopSlideShow::~RunLoopSlideShow() = default;

void RunLoopSlideShow::ReadShowData(Package& package, UserSettings& settings) {
    package_ = &package;
    settings_ = settings;
    DisplayServices services;
    services.Show = package_;
    services.ExePath = window_.ExePath();
    // TempFolder stays empty: the private folder is asked for at every extraction.
    services.Reader = platform_.Reader;
    services.Text = platform_.Text;
    services.Screen = platform_.Grabber;
    services.Random = random_.get();
    const auto [width, height] = platform_.ClientSize();
    services.DecorationScale = DecorationScaleFor(width, platform_.ScreenWidth ? platform_.ScreenWidth() : width);
    preparer_.reset();
    pipeline_ = std::make_unique<DisplayPipeline>(services);
    preparer_ = std::make_unique<ItemPreparer>(*pipeline_, *random_);

    // Background (random colours and style, picture "SSBG" + ext) and logo; throws to fail the read.
    pipeline_->StartRun(width, height);
    runWidth_ = width;
    runHeight_ = height;
    // The full-window image covers the window's colour: a run starts black, and stays so until a
    // first item (or the desktop snapshot) is drawn.
    // (One black pixel stretched over it: a window-sized black bitmap would be fresh memory to fill.)
    Bitmap32 black(1, 1);
    black.SetPixel(0, 0, 0xFF000000u);
    platform_.Screen->CopyRect(Rect::FromSize(0, 0, width, height), black, black.BoundsRect());
    // Music: the playlist in use (a personal list that cannot be read fails the read).
    sound_.reset();
    if (platform_.SndPlay && platform_.EnterSndPlay) {
        const SoundSettings sound = SoundSettingsFrom(settings_);
        std::vector<std::string> custom;
        if (sound.UseCustomPlaylist) custom = LoadCustomPlayListNoWindow(window_.Store(), package.Strings.Title);
        sound_ = std::make_unique<SaverSound>(*platform_.SndPlay, *platform_.EnterSndPlay, package, window_.ExePath(),
                                              sound, [this](int n) { return musicRandom_.Random(n); });
        sound_->PreparePlaylist(std::move(custom));
    }
    if (platform_.VideoPlayer && platform_.Screen)
        video_ = std::make_unique<VideoItem>(*platform_.VideoPlayer, *platform_.Screen, *platform_.MainTimer, fields_,
                                             static_cast<int32_t>(package.Images.size()));
    if (platform_.Panel && platform_.FlashTimer && platform_.MainTimer)
        flash_ = std::make_unique<FlashItem>(platform_.MakeFlashPlayer, *platform_.Panel, *platform_.FlashTimer,
                                             *platform_.MainTimer, fields_);
    PrepareFlashPlayer(package);
}

void RunLoopSlideShow::PrepareFlashPlayer(const Package& package) {
    if (!flash_ || !platform_.PrepareFlashPlayer) return;
    const bool hasFlash = std::any_of(package.Images.begin(), package.Images.end(), [](const ItemEntry& entry) {
        return ItemKindOf(entry.Extension) == ItemKind::Flash;
    });
    if (!hasFlash) return;
    try {
        platform_.PrepareFlashPlayer(*platform_.Panel);
    } catch (const std::exception& e) {
        // Its Flash items fail when they come; the rest of the show runs.
        std::fprintf(stderr, "quillsaver: %s\n", e.what());
    }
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
    if (mode.PresentationMode && platform_.PresPanel && platform_.PresHideTimer) {
        presControl_ = std::make_unique<PresControl>(*platform_.PresPanel, *platform_.PresHideTimer,
                                                     static_cast<ShowWorld&>(*this), [this](int ms) {
                                                         WaitTransitionEnd(*platform_.Dispatcher,
                                                                           std::chrono::milliseconds(ms));
                                                     });
        presControl_->SetLoop(loop_.get());
    }
    loop_->Start();
}

void RunLoopSlideShow::ExecutePresAction(PresAction action) {
    if (presControl_ && loop_) presControl_->Execute(action);
}

void RunLoopSlideShow::ShowPresPanel() {
    if (presControl_) presControl_->ShowPresPanel();
}

bool RunLoopSlideShow::PresPanelContains(ScreenPoint pos) const {
    return presControl_ && presControl_->PresPanelContains(pos);
}

void RunLoopSlideShow::ActNextExecute() {
    if (presControl_) presControl_->ActNextExecute();
}

void RunLoopSlideShow::FormShow() {
    if (loop_) loop_->FormShow();
}

void RunLoopSlideShow::OnInput(const InputMessage& message) {
    if (presControl_ && presControl_->TakeClick(message)) return;
    if (loop_) loop_->DeactivateScrSaver(message);
}

bool RunLoopSlideShow::Relayout(int width, int height) {
    // An item prepared for the old size is of no use; its worker must not read the old background.
    if (preparer_) preparer_->Discard();
    try {
        pipeline_->StartRun(width, height);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillsaver: new size %dx%d: %s\n", width, height, e.what());
        return false;
    }
    runWidth_ = width;
    runHeight_ = height;
    return true;
}

void RunLoopSlideShow::ClientResized() {
    if (!pipeline_ || !loop_) return;
    const auto [width, height] = platform_.ClientSize();
    if (width == runWidth_ && height == runHeight_) return;
    // A running transition draws the picture it was given; the next item comes at the new size.
    if (TransitionBusy.load()) {
        relayoutPending_ = true;
        return;
    }
    if (!Relayout(width, height)) return;
    // The item on the screen again, composed for the new size and shown at once.
    fields_.ShowDirect = true;
    LoadImage(package_->Images.empty() ? -1 : fields_.CurrentItem, false, {});
    if (package_->Images.size() >= 2) PrepareNext(loop_->ItemCounter());
}

void RunLoopSlideShow::FormCloseBegin() {
    if (loop_) loop_->FormClose();
    // However the window closes, an item being prepared is given up and its file removed.
    if (preparer_) preparer_->Discard();
    if (platform_.PresHideTimer) platform_.PresHideTimer->SetEnabled(false);
    // However the window closes (a signal, the host), the sound stops now and its files go.
    if (sound_) {
        try {
            sound_->StopPlayers();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillsaver: stopping the sound: %s\n", e.what());
        }
    }
}

void RunLoopSlideShow::FormCloseEnd() {
    if (sound_ && !window_.PreviewMode) sound_->FormClose();
    // Only the viewer's accepted exit leads on to the exit link; a signal's close does not.
    if (!window_.PreviewMode && !window_.ClosingBySignal() && loop_ && !loop_->ExitLink().empty() && platform_.OpenUrl)
        platform_.OpenUrl(loop_->ExitLink());
    if (presControl_) presControl_->SetLoop(nullptr);
    // The pictures of the run go with the pipeline (the animation draws from its backdrop).
    StopGif();
    try {
        if (video_) video_->Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillsaver: video player: %s\n", e.what());
    }
    // The worker stops (and removes what it extracted) before the items' own files go.
    preparer_.reset();
    if (flash_) flash_->Release();
    pipeline_.reset();
    // The panel's Close may come during a transition: the stopped worker ends within a frame.
    if (viewerExit_ && TransitionBusy.load() && platform_.Dispatcher)
        WaitTransitionEnd(*platform_.Dispatcher, std::chrono::seconds(1));
    if (!window_.PreviewMode && package_ && package_->Header.ExitBannerSize > 0 && !TransitionBusy.load())
        DisplayExitBanner();
}

void RunLoopSlideShow::DisplayExitBanner() {
    // Only a viewer's accepted exit earns the banner: a close by the system (a signal, the host
    // taking the saver away) shows nothing.
    if (!viewerExit_ || exitBannerShown_ || !platform_.ShowExitBanner) return;
    try {
        auto read = ReadHeaderOnly(window_.ExePath());
        if (!read || read->Header.ExitBannerSize <= 0) return;
        exitBannerShown_ = true;
        const std::string path = TempFilePath(TempName::ExitBanner, read->Header.ExitBannerExt);
        if (path.empty()) return;
        ExtractToFile(window_.ExePath(), path, LocateSection(*read, Section::ExitBanner));
        // The file stays in the temporary folder for the next run.
        const DecodedPicture picture = platform_.Reader->Read(path, read->Header.ExitBannerExt);
        platform_.ShowExitBanner(picture, package_ ? package_->Strings.ExitBannerLink : std::string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillsaver: exit banner: %s\n", e.what());
    }
}

void RunLoopSlideShow::SetCurrentImageAsWallpaper() {
    if (fields_.CurrentPicture < 0 || !package_) return;
    DrawWallpaperNote();
    try {
        const std::string wallpaper = WallpaperFilePath();
        const ItemEntry& entry = package_->Images.at(static_cast<size_t>(fields_.CurrentPicture));
        WriteWallpaperFile(window_.ExePath(), *package_, fields_.CurrentPicture, *platform_.Reader,
                           TempFilePath(TempName::Wallpaper, entry.Extension), wallpaper);
        if (platform_.Wallpaper)
            SetDesktopWallpaper(*platform_.Wallpaper, wallpaper, WallpaperStyleForStretch(settings_.Stretch), 0, 0);
    } catch (const std::exception& e) {
        // The show goes on; the desktop keeps its wallpaper.
        std::fprintf(stderr, "quillsaver: wallpaper: %s\n", e.what());
    }
}

void RunLoopSlideShow::DrawWallpaperNote() {
    static constexpr std::string_view kNote = "Setting this picture as wallpaper";
    if (!platform_.Text) return;
    // The canvas's default: black text on a white background, at (100, 200).
    FontSpec font;
    font.Family = "Sans";
    font.PixelSize = 11;
    // Only what fits on the screen from (100, 200) is rasterised.
    const Rect visible{0, 0, std::max(0, platform_.Screen->Width() - 100), std::max(0, platform_.Screen->Height() - 200)};
    const TextMask mask = platform_.Text->Render(font, kNote, true, visible);
    if (mask.Width <= 0 || mask.Height <= 0) return;
    Bitmap32 note(mask.Width, mask.Height);
    for (int y = 0; y < mask.Height; ++y)
        for (int x = 0; x < mask.Width; ++x) {
            const uint32_t level = 255u - mask.At(x, y);
            note.SetPixel(x, y, 0xFF000000u | level << 16 | level << 8 | level);
        }
    platform_.Screen->CopyRect(Rect::FromSize(100, 200, mask.Width, mask.Height), note, note.BoundsRect());
}

void RunLoopSlideShow::ShowOnAllScreens(const Bitmap32& picture) {
    PlainCopy(*platform_.Screen, picture, picture.Width(), picture.Height());
    if (secondScreen_) PlainCopy(*secondScreen_, picture, picture.Width(), picture.Height());
}

void RunLoopSlideShow::LoadImage(int32_t index, bool desktopStart, std::function<void()> onTransitionEnd) {
    if (!pipeline_) return;
    if (relayoutPending_) {
        relayoutPending_ = false;
        const auto [width, height] = platform_.ClientSize();
        Relayout(width, height);
    }
    const auto tick = std::chrono::steady_clock::now();
    TraceStart("first item begins");
    // The X server maps the window while the first item is composed. (A desktop snapshot is
    // taken before the window covers the desktop: the window shows after it.) Composing it on the
    // worker meanwhile gained nothing: on two cores the window, the worker and the X server queue.
    if (platform_.ShowWindow && !windowShown_ && !desktopStart) {
        windowShown_ = true;
        platform_.ShowWindow();
    }
    LoadedItem item;
    try {
        item = preparer_->LoadImage(index, desktopStart, ItemLoadSettingsFrom(settings_, secondScreen_ != nullptr));
    } catch (const std::exception& e) {
        // The screen keeps what it showed; the next tick tries the next item.
        std::fprintf(stderr, "quillsaver: item %d: %s\n", index, e.what());
        return;
    }
    const auto loaded = std::chrono::steady_clock::now();
    TraceStart("first item composed");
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
    if (item.EnterSoundIndex >= 0 && sound_ && !window_.PreviewMode) sound_->LoadEnterSound(item.EnterSoundIndex);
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
        // The engine takes the stage over: copying it would hold up the first frame.
        if (!StartTransition(target, *platform_.Dispatcher, std::move(item.Stage), effect, kShowFramePeriod,
                             StepsForSpeed(item.EffectSpeed, width), false, std::move(onTransitionEnd),
                             TickTrace(index, tick, loaded)))
            AnimateGif();
    }
    fields_.ShowDirect = false;
    // A stage shown directly (the screens hold copies) serves the next item; one the engine took
    // over is freed by it.
    pipeline_->RecycleStage(std::move(item.Stage));
}

std::function<void(int)> RunLoopSlideShow::TickTrace(int32_t index, std::chrono::steady_clock::time_point tick,
                                                     std::chrono::steady_clock::time_point loaded) const {
    // QS_TRACE_TICK=1 (benchmarks): how long after the tick the transition's first frame was copied
    // to the screen, and whether the item had been prepared ahead.
    static const bool enabled = [] {
        const char* value = std::getenv("QS_TRACE_TICK");
        return value && *value == '1';
    }();
    if (!enabled) return {};
    const bool prepared = preparer_->LastWasPrepared();
    return [index, tick, loaded, prepared](int frame) {
        if (frame != 1) return;
        using Ms = std::chrono::duration<double, std::milli>;
        const double ms = Ms(std::chrono::steady_clock::now() - tick).count();
        std::fprintf(stderr, "quillsaver: tick to first frame: item %d %.2f ms %s (item ready after %.2f ms)\n", index,
                     ms, prepared ? "prepared" : "composed at its turn", Ms(loaded - tick).count());
    };
}

void RunLoopSlideShow::PrepareNext(int32_t index) {
    if (!preparer_ || window_.PreviewMode) return;
    preparer_->Prepare(index, settings_.Stretch, fields_.VideoPlaying || fields_.FlashShowing);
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
    if (sound_) sound_->StopPlayers();
    if (video_) video_->Stop();
    if (flash_) flash_->CloseAndStopFlash();
}

void RunLoopSlideShow::StartMusic() {
    if (!sound_) return;
    try {
        sound_->StartMusic();
    } catch (const std::exception& e) {
        // A first personal melody that cannot be played: the show runs without music.
        std::fprintf(stderr, "quillsaver: music: %s\n", e.what());
    }
}

bool RunLoopSlideShow::VerifyPassword() { return window_.ScreenSaver().VerifyPassword(); }

void RunLoopSlideShow::CloseWindow() {
    viewerExit_ = true;
    if (platform_.CloseWindow) platform_.CloseWindow();
}

void RunLoopSlideShow::SetCursorShown(bool shown) { window_.SetCursorShown(shown); }

ScreenPoint RunLoopSlideShow::CursorPos() const { return platform_.CursorPos ? platform_.CursorPos() : ScreenPoint{}; }

void RunLoopSlideShow::ClearEffectSelection() { settings_.Effect.clear(); }

void RunLoopSlideShow::RequestTermination() {
    if (platform_.RequestTermination) platform_.RequestTermination();
}

}  // namespace qs
