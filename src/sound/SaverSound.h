#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/Package.h"
#include "package/Settings.h"
#include "sound/MediaPlayer.h"

namespace qs {

// The effective settings the music and enter sounds read.
struct SoundSettings {
    bool Loop = false;
    bool ShuffleMelody = false;
    bool PlayOneRandom = false;
    bool Mute = false;
    bool UseCustomPlaylist = false;
};

SoundSettings SoundSettingsFrom(const UserSettings& settings);

// Whether path names an existing regular file (symlinks to one count: the user chose the path).
bool RegularFileExists(const std::string& path);

// The music playlist and the enter sounds of the running saver and the presentation: the built-in
// melodies (extracted one at a time to "SSSND" + ext) or the personal playlist (played in place),
// with repeat, shuffle passes and one-random, on the music player; the packaged enter sounds
// ("SSSnd" + ext) on their own player. The music player's end notification drives the playlist.
// User-interface thread only; the players and the package outlive this object.
class SaverSound {
public:
    using RandomFn = std::function<int(int)>;  // Random(n): uniform 0 .. n - 1
    using FileExistsFn = std::function<bool(const std::string&)>;

    SaverSound(MediaPlayer& sndPlay, MediaPlayer& enterSndPlay, const Package& package, std::string exePath,
               SoundSettings settings, RandomFn random, FileExistsFn fileExists = RegularFileExists);
    ~SaverSound();
    SaverSound(const SaverSound&) = delete;
    SaverSound& operator=(const SaverSound&) = delete;

    // When the package has been read: the playlist in use (personal when UseCustomPlaylist, given
    // as loaded from the store), cut to one random melody with PlayOneRandom.
    void PreparePlaylist(std::vector<std::string> customPlayList);
    // The run start: unless muted, the first melody (or the first of a shuffled pass). An error
    // opening the first personal-playlist file is not caught here.
    void StartMusic();
    // Plays melody index of the playlist in use. Built-in: extraction and player errors are
    // swallowed. Personal: a missing file is skipped; a player error is thrown.
    void LoadMelody(int32_t index);
    // The music player's end-of-play event: on a successful end, the next melody.
    void SndPlayNotify();
    // Plays packaged enter sound index once, cutting off the one before. Errors are swallowed.
    void LoadEnterSound(int32_t soundIndex);
    // The finish: music (notification off) and enter sound closed, their extracted files deleted
    // (never the user's own files). Player errors are thrown to the caller.
    void StopPlayers();
    // The window's close: the current built-in melody's file is deleted once more.
    void FormClose();

    int32_t CurrentMelody() const { return currentMelody_; }
    int32_t PlaylistLength() const { return playlistLength_; }
    const std::vector<int32_t>& MelodyOrder() const { return melodyOrder_; }
    bool MelodyOrderSpent() const { return melodyOrderSpent_; }
    const std::vector<std::string>& CustomPlayList() const { return customPlayList_; }
    const std::vector<ItemEntry>& Melodies() const { return melodies_; }

private:
    std::string MelodyTempPath(int32_t index) const;
    void DeleteMelodyFile(int32_t index) const;
    void BuildMelodyOrder();
    void OpenAndPlay(MediaPlayer& player, const std::string& path);

    MediaPlayer& sndPlay_;
    MediaPlayer& enterSndPlay_;
    const Package& package_;
    std::string exePath_;
    SoundSettings settings_;
    RandomFn random_;
    FileExistsFn fileExists_;

    std::vector<ItemEntry> melodies_;  // the package's table; entry 0 may be replaced (one-random)
    std::vector<std::string> customPlayList_;
    int32_t currentMelody_ = 0;
    int32_t playlistLength_ = 0;
    std::vector<int32_t> melodyOrder_;
    bool melodyOrderSpent_ = false;
};

}  // namespace qs
