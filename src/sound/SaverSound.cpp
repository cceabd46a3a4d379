/*
 * Plays background music one melody after another, and enter sounds on a second player.
 * PreparePlaylist comes before StartMusic, because it settles the list, its length and the
 * starting index. Each successful end then comes back through SndPlayNotify, which deletes the
 * finished extracted file, picks the next index and hands it to LoadMelody. currentMelody_ ties
 * these steps together: it selects both the melody to play and the temporary file to delete.
 */
#include "sound/SaverSound.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "package/Extract.h"
#include "package/TempFiles.h"

namespace qs {

SoundSettings SoundSettingsFrom(const UserSettings& settings) {
    SoundSettings s;
    s.Loop = settings.Loop;
    s.ShuffleMelody = settings.ShuffleMelody;
    s.PlayOneRandom = settings.PlayOneRandom;
    s.Mute = settings.Mute;
    s.UseCustomPlaylist = settings.UseCustomPlaylist;
    return s;
}

bool RegularFileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

SaverSound::SaverSound(MediaPlayer& sndPlay, MediaPlayer& enterSndPlay, const Package& package, std::string exePath,
                       SoundSettings settings, RandomFn random, FileExistsFn fileExists)
    : sndPlay_(sndPlay),
      enterSndPlay_(enterSndPlay),
      package_(package),
      exePath_(std::move(exePath)),
      settings_(settings),
      random_(std::move(random)),
      fileExists_(std::move(fileExists)),
      melodies_(package.Melodies),
      playlistLength_(static_cast<int32_t>(package.Melodies.size())) {
    // The handler captures this, so the destructor has to take it off the player, which lives
    // longer.
    sndPlay_.SetOnNotify([this](NotifyValue) { SndPlayNotify(); });
}

SaverSound::~SaverSound() { sndPlay_.SetOnNotify(nullptr); }

void SaverSound::PreparePlaylist(std::vector<std::string> customPlayList) {
    if (settings_.UseCustomPlaylist) {
        customPlayList_ = std::move(customPlayList);
        playlistLength_ = static_cast<int32_t>(customPlayList_.size());
    }
    // The drawn entry is copied over entry 0 and the length cut to 1: with five entries and a draw
    // of 3, entry 3 plays from slot 0. The vector keeps its size, so the playing order goes by
    // playlistLength_.
    if (settings_.PlayOneRandom && playlistLength_ > 1) {
        const int a = random_(playlistLength_);
        if (settings_.UseCustomPlaylist)
            customPlayList_[0] = customPlayList_[static_cast<size_t>(a)];
        else
            melodies_[0] = melodies_[static_cast<size_t>(a)];
        playlistLength_ = 1;
    }
    currentMelody_ = 0;
}

void SaverSound::StartMusic() {
    if (settings_.Mute) return;
    // Going through the end handler draws the shuffled order and takes its first index. It also
    // swallows player errors, which the direct LoadMelody call lets through for a personal file.
    if (settings_.ShuffleMelody)
        SndPlayNotify();  // the idle player still reports its first value, successful
    else
        LoadMelody(currentMelody_);
}

// Gives an empty path for an index outside the table, so the -1 left by a spent shuffle passes
// through DeleteMelodyFile without unlinking anything.
std::string SaverSound::MelodyTempPath(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= melodies_.size()) return {};
    return TempFilePath(TempName::Melody, melodies_[static_cast<size_t>(index)].Extension);
}

void SaverSound::DeleteMelodyFile(int32_t index) const {
    const std::string path = MelodyTempPath(index);
    if (!path.empty()) ::unlink(path.c_str());
}

void SaverSound::OpenAndPlay(MediaPlayer& player, const std::string& path) {
    player.Close();
    // The player keeps this name after closing, and StopPlayers relies on it to find the extracted
    // file.
    player.SetFileName(path);
    player.Open();
    player.Play();
}

void SaverSound::LoadMelody(int32_t index) {
    if (settings_.UseCustomPlaylist) {
        if (index < 0 || static_cast<size_t>(index) >= customPlayList_.size()) return;
        const std::string& path = customPlayList_[static_cast<size_t>(index)];
        if (!fileExists_(path)) return;
        OpenAndPlay(sndPlay_, path);
        return;
    }
    // For built-in melodies playlistLength_ never exceeds the table size, so this check also
    // covers the indexing below.
    if (index < 0 || index >= playlistLength_) return;
    try {
        const std::string path = MelodyTempPath(index);
        if (path.empty()) return;  // no private folder: the melody cannot be prepared
        ExtractToFile(exePath_, path, LocateMelody(package_, melodies_[static_cast<size_t>(index)]));
        OpenAndPlay(sndPlay_, path);
    } catch (...) {
        // A melody that cannot be prepared is not heard; no end follows, so the music stops here.
    }
}

// Starts from the identity and only swaps, so each index occurs once per pass. With length 0 the
// order stays empty and random_ is not called.
void SaverSound::BuildMelodyOrder() {
    melodyOrder_.resize(static_cast<size_t>(playlistLength_));
    for (int32_t i = 0; i < playlistLength_; ++i) melodyOrder_[static_cast<size_t>(i)] = i;
    // Each position swaps with any position (not an unbiased shuffle, and meant so).
    for (int32_t j = 0; j < playlistLength_; ++j)
        std::swap(melodyOrder_[static_cast<size_t>(j)], melodyOrder_[static_cast<size_t>(random_(playlistLength_))]);
}

void SaverSound::SndPlayNotify() {
    try {
        if (sndPlay_.LastNotifyValue() != NotifyValue::Successful) return;
        // The switch covers one command, so this silences just the Close below. The Play inside
        // LoadMelody notifies again, which keeps the chain going.
        sndPlay_.SetNotify(false);
        sndPlay_.Close();
        // Has to precede the index change, while currentMelody_ still stands for the melody just
        // finished.
        if (!settings_.UseCustomPlaylist) DeleteMelodyFile(currentMelody_);
        if (settings_.ShuffleMelody) {
            // With Loop, an empty order gets a new pass here. Without it, melodyOrderSpent_ blocks
            // a second pass and the index becomes -1, which ends the music.
            if (melodyOrder_.empty() && !melodyOrderSpent_) BuildMelodyOrder();
            if (melodyOrder_.empty()) {
                currentMelody_ = -1;
            } else {
                // Indices come off the back: an order of 2, 0, 1 plays 1, then 0, then 2.
                currentMelody_ = melodyOrder_.back();
                melodyOrder_.pop_back();
                if (melodyOrder_.empty() && !settings_.Loop) melodyOrderSpent_ = true;
            }
        } else {
            ++currentMelody_;
            // Length 3 with Loop runs 0, 1, 2, 0; without it the index rests at 3 and the range
            // check below ends the music.
            if (currentMelody_ == playlistLength_ && settings_.Loop) currentMelody_ = 0;
        }
        if (currentMelody_ >= 0 && currentMelody_ < playlistLength_) LoadMelody(currentMelody_);
    } catch (...) {
        // A melody that cannot be played ends the music.
    }
}

void SaverSound::LoadEnterSound(int32_t soundIndex) {
    try {
        enterSndPlay_.Close();
        // The closed player still names the previous extracted sound. It is deleted now because
        // the next one may have another extension and so another path.
        if (!enterSndPlay_.FileName().empty()) ::unlink(enterSndPlay_.FileName().c_str());
        // An index outside the table makes at() throw, and the handler below turns that into
        // silence.
        const SoundEntry& entry = package_.Sounds.at(static_cast<size_t>(soundIndex));
        const std::string path = TempFilePath(TempName::EnterSound, entry.SoundExt);
        if (path.empty()) return;
        ::unlink(path.c_str());
        ExtractToFile(exePath_, path, LocateSound(package_, entry));
        enterSndPlay_.SetFileName(path);
        enterSndPlay_.Open();
        enterSndPlay_.Play();
    } catch (...) {
        // The picture is shown without its sound.
    }
}

void SaverSound::StopPlayers() {
    // Keeps the Close from queuing an Aborted notification.
    sndPlay_.SetNotify(false);
    sndPlay_.Close();
    // The personal playlist's files are the user's own.
    if (!settings_.UseCustomPlaylist && !sndPlay_.FileName().empty()) ::unlink(sndPlay_.FileName().c_str());
    enterSndPlay_.Close();
    if (!enterSndPlay_.FileName().empty()) ::unlink(enterSndPlay_.FileName().c_str());
}

void SaverSound::FormClose() {
    if (!settings_.UseCustomPlaylist) DeleteMelodyFile(currentMelody_);
}

}  // namespace qs
