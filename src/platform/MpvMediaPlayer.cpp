#include "platform/MpvMediaPlayer.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/MidiRender.h"
#include "platform/MpvLocalOnly.h"
#include "platform/MpvMidiStream.h"
#include "platform/SoundDevice.h"

namespace qs {

namespace {

// Opening a local file takes milliseconds; this only bounds a file system that hangs.
constexpr double kOpenTimeoutSeconds = 10.0;

void SetOption(mpv_handle* mpv, const char* name, const std::string& value) {
    if (mpv_set_option_string(mpv, name, value.c_str()) < 0)
        std::fprintf(stderr, "quillsaver: mpv option %s=%s refused\n", name, value.c_str());
}

// The clip turned as it was filmed, by the rotation its video track carries (a phone held upright
// stores its clip on its side and says so): a transpose before the renderer, none for a clip
// without one or for music.
void TurnAsFilmed(mpv_handle* mpv, std::string& applied) {
    int64_t rotation = 0;
    mpv_get_property(mpv, "current-tracks/video/demux-rotation", MPV_FORMAT_INT64, &rotation);
    const char* filter = rotation == 90    ? "lavfi=[transpose=clock]"
                         : rotation == 180 ? "lavfi=[hflip,vflip]"
                         : rotation == 270 ? "lavfi=[transpose=cclock]"
                                           : "";
    // Setting the chain anew re-creates the video output even when nothing changes, which lost the
    // frames of a clip that is the only item and plays again and again.
    if (applied == filter) return;
    applied = filter;
    mpv_set_property_string(mpv, "vf", filter);
}

// mpv reads "proto://..." as a stream protocol (network, device, filter graph): give it an absolute
// path, which it always takes as a plain local file.
std::string LocalPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

}  // namespace

struct MpvMediaPlayer::MidiRenderJob {
    std::atomic<bool> cancel{false};
    std::thread thread;
    ~MidiRenderJob() {
        cancel = true;
        if (thread.joinable()) thread.join();
    }
};

MpvMediaPlayer::MpvMediaPlayer(MpvPlayerOptions options) : options_(std::move(options)) {}

void MpvMediaPlayer::EnsureHandle() {
    if (mpv_) return;
    mpv_ = mpv_create();
    if (!mpv_) throw MediaError("cannot create a media player");
    // A player for the show: the one local file it is given and nothing it refers to (a package's
    // media are data), no terminal; stays at the end of a file (paused) like a media device does.
    if (!SetLocalOnlyOptions(mpv_)) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        videoFilter_.clear();
        throw MediaError("cannot start a media player that opens local files only");
    }
    SetOption(mpv_, "terminal", "no");
    SetOption(mpv_, "idle", "yes");
    SetOption(mpv_, "keep-open", "yes");
    SetOption(mpv_, "pause", "yes");
    SetOption(mpv_, "input-cursor", "no");
    SetOption(mpv_, "cursor-autohide", "no");
    SetOption(mpv_, "resume-playback", "no");
    SetOption(mpv_, "audio-display", "no");
    SetOption(mpv_, "keepaspect", "no");  // the video fills the display rectangle it is given
    // Frames are drawn when they are due, not ahead (nothing waits for a swap here).
    SetOption(mpv_, "video-timing-offset", "0");
    SetOption(mpv_, "vo", "null");
    // mpv 0.35's software renderer aborts the program on a clip with a rotation in its track (every
    // phone writes one), so mpv never turns a clip itself: TurnAsFilmed puts the turn in a filter.
    SetOption(mpv_, "video-rotate", "no");
    // Without a sound device a melody still takes its time (silently) instead of ending at once,
    // which would spin the playlist through extraction after extraction.
    SetOption(mpv_, "audio-fallback-to-null", "yes");
    // None asked for: mpv's own choice, or the null output where nothing can play sound (mpv's
    // search would print a screen of PipeWire and ALSA errors for every player).
    const std::string audioOutput = options_.AudioOutput.empty() ? DefaultAudioOutput() : options_.AudioOutput;
    if (!audioOutput.empty()) SetOption(mpv_, "ao", audioOutput);
    if (options_.UntimedAudio) SetOption(mpv_, "ao-null-untimed", "yes");
    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        videoFilter_.clear();
        throw MediaError("cannot start a media player");
    }
    mpv_observe_property(mpv_, 0, "eof-reached", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(
        mpv_,
        [](void* self) {
            auto* player = static_cast<MpvMediaPlayer*>(self);
            // One queued drain at a time: mpv may wake us for every event.
            if (player->wakeupQueued_.exchange(true)) return;
            QMetaObject::invokeMethod(&player->context_, [player] { player->DrainEvents(); }, Qt::QueuedConnection);
        },
        this);
    AddMidiProtocol(mpv_);
    if (target_) ApplyDisplay();
}

MpvMediaPlayer::~MpvMediaPlayer() {
    render_.reset();
    if (!mpv_) return;
    if (videoRender_) {
        // No drawing is asked for from here; the context must go before the handle.
        mpv_render_context_set_update_callback(videoRender_, nullptr, nullptr);
        mpv_render_context_free(videoRender_);
    }
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
}

bool MpvMediaPlayer::TakeNotify() {
    const bool on = notify_;
    notify_ = true;
    return on;
}

void MpvMediaPlayer::EndPendingPlay(NotifyValue value, bool commandNotifies) {
    if (!pendingPlay_) return;
    pendingPlay_ = false;
    if (commandNotifies) Post(value);
}

void MpvMediaPlayer::Post(NotifyValue value) {
    QMetaObject::invokeMethod(
        &context_,
        [this, value] {
            lastNotify_ = value;
            if (!onNotify_) return;
            try {
                onNotify_(value);
            } catch (const std::exception& e) {
                // The handlers guard themselves; nothing may escape into the event loop.
                std::fprintf(stderr, "quillsaver: media notification: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "quillsaver: media notification failed\n");
            }
        },
        Qt::QueuedConnection);
}

void MpvMediaPlayer::Command(std::initializer_list<const char*> args) {
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    mpv_command(mpv_, argv.data());
}

void MpvMediaPlayer::Stop() {
    ++generation_;
    render_.reset();
    if (loaded_ || awaitingStart_) Command({"stop"});
    open_ = loaded_ = awaitingStart_ = playRequested_ = false;
    entryId_ = -1;
}

void MpvMediaPlayer::Open() {
    EndPendingPlay(NotifyValue::Superseded, TakeNotify());
    Stop();
    EnsureHandle();
    volume_ = 1000;
    mpv_set_property_string(mpv_, "volume", "100");
    if (fileName_.empty()) throw MediaError("no file to open");
    const std::string path = LocalPath(fileName_);
    if (IsMidiExtension(path)) {
        std::vector<uint8_t> smf;
        try {
            smf = ReadMidiFile(path);
        } catch (const std::exception& e) {
            throw MediaError(e.what());
        }
        StartRender(std::move(smf));
        open_ = true;
        return;
    }
    LoadFile(path);
    open_ = true;
}

void MpvMediaPlayer::LoadFile(const std::string& path) {
    awaitingStart_ = true;
    loaded_ = false;
    loadError_.reset();
    entryId_ = -1;
    mpv_set_property_string(mpv_, "pause", "yes");
    Command({"loadfile", path.c_str(), "replace"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kOpenTimeoutSeconds);
    while (!loaded_ && !loadError_) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            loadError_ = "timed out";
            break;
        }
        const mpv_event* event = mpv_wait_event(mpv_, left);
        if (event->event_id != MPV_EVENT_NONE) HandleEvent(*event);
    }
    if (loadError_) {
        const std::string why = *loadError_;
        Stop();
        throw MediaError("cannot open " + path + ": " + why);
    }
}

void MpvMediaPlayer::StartRender(std::vector<uint8_t> smf) {
    render_ = std::make_unique<MidiRenderJob>();
    const uint64_t generation = generation_;
    render_->thread = std::thread([this, generation, smf = std::move(smf), cancel = &render_->cancel]() mutable {
        std::shared_ptr<MidiSynthStream> stream;
        std::string error;
        try {
            stream = std::make_shared<MidiSynthStream>(std::move(smf), *cancel);
        } catch (const std::exception& e) {
            error = e.what();
        }
        QMetaObject::invokeMethod(
            &context_,
            [this, generation, error = std::move(error), stream = std::move(stream)]() mutable {
                RenderFinished(generation, std::move(error), std::move(stream));
            },
            Qt::QueuedConnection);
    });
}

void MpvMediaPlayer::RenderFinished(uint64_t generation, std::string error, std::shared_ptr<MidiSynthStream> stream) {
    if (generation != generation_) return;
    render_.reset();
    if (error.empty()) {
        try {
            // mpv reads the melody as it is synthesised: nothing of it is written anywhere.
            const MidiStreamOffer offer(std::move(stream));
            LoadFile(offer.Uri());
            if (playRequested_) Unpause();
            playRequested_ = false;
            return;
        } catch (const MediaError& e) {
            error = e.what();
        }
    }
    std::fprintf(stderr, "quillsaver: cannot play %s: %s\n", fileName_.c_str(), error.c_str());
    Stop();
    EndPendingPlay(NotifyValue::Failed, true);
}

void MpvMediaPlayer::Play() {
    const bool notifies = TakeNotify();
    if (!open_) return;
    EndPendingPlay(NotifyValue::Superseded, notifies);
    pendingPlay_ = notifies;
    if (!loaded_) {
        playRequested_ = true;  // a MIDI render is running: play when it is ready
        return;
    }
    if (EofReached()) {
        // At the end already: the play completes at once, as a device at its end does.
        EndPendingPlay(NotifyValue::Successful, true);
        return;
    }
    Unpause();
}

void MpvMediaPlayer::Unpause() { mpv_set_property_string(mpv_, "pause", "no"); }

void MpvMediaPlayer::Close() {
    EndPendingPlay(NotifyValue::Aborted, TakeNotify());
    Stop();
}

void MpvMediaPlayer::Rewind() {
    EndPendingPlay(NotifyValue::Aborted, TakeNotify());
    playRequested_ = false;
    if (!loaded_) return;
    mpv_set_property_string(mpv_, "pause", "yes");
    Command({"seek", "0", "absolute", "exact"});
}

double MpvMediaPlayer::AudioSeconds() const {
    double seconds = -1;
    if (!loaded_ || mpv_get_property(mpv_, "audio-pts", MPV_FORMAT_DOUBLE, &seconds) < 0) return -1;
    return seconds;
}

bool MpvMediaPlayer::EofReached() const {
    int flag = 0;
    return mpv_get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &flag) >= 0 && flag;
}

void MpvMediaPlayer::SetDisplay(VideoTarget* target) {
    if (target == target_) return;
    const bool hadTarget = target_ != nullptr;
    target_ = target;
    if (!mpv_) return;  // applied when the handle is made
    if (hadTarget == (target_ != nullptr)) return;  // another target: the next frame is drawn at its size
    ApplyDisplay();
    if (loaded_) Command({"video-reload"});
}

void MpvMediaPlayer::ApplyDisplay() {
    if (target_) {
        EnsureVideoRender();
        mpv_set_property_string(mpv_, "vo", "libmpv");
    } else {
        mpv_set_property_string(mpv_, "vo", "null");
    }
}

void MpvMediaPlayer::EnsureVideoRender() {
    if (videoRender_) return;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&videoRender_, mpv_, params) < 0) {
        videoRender_ = nullptr;
        throw MediaError("cannot draw video");
    }
    // Called on one of mpv's threads: only a drawing on this one is queued, one at a time.
    mpv_render_context_set_update_callback(
        videoRender_,
        [](void* self) {
            auto* player = static_cast<MpvMediaPlayer*>(self);
            if (player->frameQueued_.exchange(true)) return;
            QMetaObject::invokeMethod(&player->context_, [player] { player->DrawFrame(); }, Qt::QueuedConnection);
        },
        this);
}

void MpvMediaPlayer::DrawFrame() {
    frameQueued_ = false;
    if (!videoRender_ || !(mpv_render_context_update(videoRender_) & MPV_RENDER_UPDATE_FRAME)) return;
    int skip = 1;
    int block = 0;  // mpv's own thread keeps the time; this one never waits for it
    if (!target_ || target_->Width() <= 0 || target_->Height() <= 0) {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(videoRender_, params);
        return;
    }
    if (frame_.Width() != target_->Width() || frame_.Height() != target_->Height())
        frame_.SetSize(target_->Width(), target_->Height());
    int size[2] = {frame_.Width(), frame_.Height()};
    size_t stride = static_cast<size_t>(frame_.Width()) * 4;
    // 0xAARRGGBB in memory order is B, G, R, A; mpv leaves the fourth byte undefined.
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, frame_.Bits()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(videoRender_, params) < 0) return;
    uint32_t* pixels = frame_.Bits();
    const size_t count = static_cast<size_t>(frame_.Width()) * frame_.Height();
    for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
    target_->PutFrame(frame_);
}

Rect MpvMediaPlayer::NaturalVideoRect() const {
    int64_t width = 0, height = 0;
    if (!loaded_ || mpv_get_property(mpv_, "width", MPV_FORMAT_INT64, &width) < 0 ||
        mpv_get_property(mpv_, "height", MPV_FORMAT_INT64, &height) < 0)
        return {};
    return Rect::FromSize(0, 0, static_cast<int>(width), static_cast<int>(height));
}

void MpvMediaPlayer::SetVolume(int volume) {
    volume_ = std::clamp(volume, 0, 1000);
    const double percent = volume_ / 10.0;
    if (mpv_) mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, const_cast<double*>(&percent));
}

void MpvMediaPlayer::DrainEvents() {
    wakeupQueued_ = false;
    for (;;) {
        const mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        HandleEvent(*event);
    }
}

void MpvMediaPlayer::HandleEvent(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_START_FILE:
            if (awaitingStart_) {
                entryId_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
                awaitingStart_ = false;
            }
            break;
        case MPV_EVENT_FILE_LOADED:
            if (entryId_ >= 0 && !awaitingStart_) loaded_ = true;
            TurnAsFilmed(mpv_, videoFilter_);
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (end->playlist_entry_id != entryId_ || entryId_ < 0) break;  // an earlier file's end
            if (!loaded_) {
                loadError_ = end->reason == MPV_END_FILE_REASON_ERROR ? mpv_error_string(end->error) : "no playable stream";
                break;
            }
            // keep-open holds a file at its end, so this is a failure or an outside stop.
            loaded_ = open_ = false;
            entryId_ = -1;
            EndPendingPlay(end->reason == MPV_END_FILE_REASON_EOF ? NotifyValue::Successful : NotifyValue::Failed, true);
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            if (std::strcmp(property->name, "eof-reached") != 0 || property->format != MPV_FORMAT_FLAG) break;
            // The event may be older than the last command: ask again.
            if (*static_cast<const int*>(property->data) && loaded_ && pendingPlay_ && EofReached())
                EndPendingPlay(NotifyValue::Successful, true);
            break;
        }
        default:
            break;
    }
}

}  // namespace qs
