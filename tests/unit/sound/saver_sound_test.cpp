// The music playlist and enter sounds on fake players over a real package and temporary folder.
#include "sound/SaverSound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>

#include "EnvGuard.h"
#include "FakePlayer.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using test::FakePlayer;

// Builds a show file, reads it back and runs SaverSound on it with two fake players. Chance and
// file existence are scripted through draws_ and missing_, so the play order is exact and personal
// files need not exist on disk.
class SaverSoundTest : public ::testing::Test {
protected:
    // dir_ is declared before runtime_ and so is ready when its path is used here. Setting the
    // variable this early sends extracted files to the folder that Temp names.
    SaverSoundTest() : runtime_("XDG_RUNTIME_DIR", dir_.Path()) { ::chmod(dir_.Path().c_str(), 0700); }

    // Melody i holds the byte pattern of seed i + 1; extensions as given.
    void AddMelodies(const std::vector<std::string>& extensions) {
        // Odd positions are compressed and even ones stored, so two or more melodies cover both
        // ways of extraction.
        for (size_t i = 0; i < extensions.size(); ++i)
            builder_.AddMelody(extensions[i], test::NoiseBytes(1000, static_cast<uint32_t>(i + 1)),
                               i % 2 ? Compression::Always : Compression::Never);
    }

    // Writes the show anew from builder_ and prepares the playlist, so melodies, draws_ and
    // missing_ must be set before the call. The returned reference is good only until the next
    // Make, which destroys that object.
    SaverSound& Make(SoundSettings settings, std::vector<std::string> custom = {}) {
        const std::string show = dir_.File("show");
        builder_.WriteShow(show);
        auto read = ReadPackage(show);
        if (!read) throw std::runtime_error(read.error().Message());
        sound_.reset();  // the previous one lets go of the players first
        package_ = std::move(read.value());
        sound_ = std::make_unique<SaverSound>(
            snd_, enter_, package_, show, settings,
            [this](int n) {
                if (draws_.empty()) return 0;
                // The remainder keeps a scripted draw within 0 to n - 1: a draw of 5 with n = 3
                // gives 2. Once the script runs out, each draw is 0.
                const int v = draws_.front() % n;
                draws_.pop_front();
                return v;
            },
            [this](const std::string& p) { return !missing_.count(p); });
        sound_->PreparePlaylist(std::move(custom));
        return *sound_;
    }

    std::string Temp(const std::string& name) const { return dir_.Path() + "/lumoquill/" + name; }
    bool TempExists(const std::string& name) const { return fs::exists(Temp(name)); }

    // Which melody (by its byte pattern) the extracted file of the last play holds.
    int PlayedMelody() const {
        // Needs at least one play, and the file must still be there, so call it before the melody
        // ends. Seeds 1 to 8 are tried, which limits recognition to the first eight melodies.
        const auto bytes = test::ReadFileBytes(snd_.played.back());
        for (uint32_t seed = 1; seed <= 8; ++seed)
            if (bytes == test::NoiseBytes(1000, seed)) return static_cast<int>(seed) - 1;
        return -1;
    }

    // Lets melodies end one after another; the order they played in (built-in: by content).
    std::vector<int> PlayAll(SaverSound& s, int ends) {
        std::vector<int> order;
        s.StartMusic();
        for (int i = 0; i < ends; ++i) {
            // The melody is identified before End, since ending it deletes its file. A play count
            // that End leaves unchanged means nothing followed: three melodies without loop stop
            // after the third end, even if seven were allowed.
            const size_t before = snd_.played.size();
            if (before) order.push_back(PlayedMelody());
            snd_.End();
            if (snd_.played.size() == before) break;  // the music ended
        }
        return order;
    }

    test::TempDir dir_;
    test::EnvGuard runtime_;
    PackageBuilder builder_;
    Package package_;
    FakePlayer snd_, enter_;
    std::deque<int> draws_;
    std::set<std::string> missing_;
    // Declared last and so destroyed first, before the players, the package and the scripted lists
    // its callbacks read.
    std::unique_ptr<SaverSound> sound_;
};

TEST_F(SaverSoundTest, InOrderWithAndWithoutLoop) {
    struct Case {
        bool loop;
        std::vector<int> order;
    };
    for (const Case& c : {Case{false, {0, 1, 2}}, Case{true, {0, 1, 2, 0, 1, 2, 0}}}) {
        SCOPED_TRACE(c.loop);
        snd_.played.clear();
        // A fresh builder keeps the second case at three melodies; the old one would add up to
        // six.
        builder_ = PackageBuilder();
        AddMelodies({".mp3", ".wav", ".mp3"});
        SoundSettings s;
        s.Loop = c.loop;
        EXPECT_EQ(PlayAll(Make(s), 7), c.order);
        // Seven ends with loop start an eighth play, 0 1 2 0 1 2 0 1, so the current melody is 1.
        // Without loop the third end moves to 3, one past the last.
        EXPECT_EQ(sound_->CurrentMelody(), c.loop ? 1 : 3);
    }
}

TEST_F(SaverSoundTest, EachMelodyIsExtractedToItsFileAndDeletedWhenItEnds) {
    AddMelodies({".mp3", ".wav"});
    SaverSound& s = Make({});
    s.StartMusic();
    EXPECT_EQ(snd_.played.back(), Temp("SSSND.mp3"));
    EXPECT_EQ(snd_.log, (std::vector<std::string>{"Close", "Open " + Temp("SSSND.mp3"), "Play"}));
    snd_.log.clear();
    snd_.End();
    // The ending melody's player is closed quietly, its file deleted, then the next one extracted.
    EXPECT_EQ(snd_.log, (std::vector<std::string>{"Close (quiet)", "Close", "Open " + Temp("SSSND.wav"), "Play"}));
    // The next melody has another extension and would not overwrite this file, so it has to be
    // deleted by name.
    EXPECT_FALSE(TempExists("SSSND.mp3"));
    EXPECT_TRUE(TempExists("SSSND.wav"));
    EXPECT_EQ(PlayedMelody(), 1);  // inflated from its zlib stream
    // No end notification comes for the melody still playing, so stopping has to remove its file.
    s.StopPlayers();
    EXPECT_FALSE(TempExists("SSSND.wav"));
}

TEST_F(SaverSoundTest, ShufflePassesPlayEachMelodyOncePerPass) {
    AddMelodies({".a", ".b", ".c"});
    SoundSettings s;
    s.ShuffleMelody = true;
    // Pass 1: swaps (0,2) (1,1) (2,0) give 0 1 2 taken from the end: 2, 1, 0.
    draws_ = {2, 1, 0};
    SaverSound& sound = Make(s);
    EXPECT_EQ(PlayAll(sound, 10), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(sound.MelodyOrderSpent());
    EXPECT_EQ(sound.CurrentMelody(), -1);  // the next notification found nothing
}

TEST_F(SaverSoundTest, ShuffleWithLoopBuildsAFreshPassEachTime) {
    AddMelodies({".a", ".b", ".c"});
    SoundSettings s;
    s.ShuffleMelody = true;
    s.Loop = true;
    // Pass 1 as above (2, 1, 0); pass 2: swaps (0,1) (1,1) (2,2) give 1 0 2: plays 2, 0, 1.
    draws_ = {2, 1, 0, 1, 1, 2};
    SaverSound& sound = Make(s);
    // The sixth end uses up pass 2, and looping builds a third one, so the order is not spent. The
    // script is empty by then, so that pass draws only zeros.
    EXPECT_EQ(PlayAll(sound, 6), (std::vector<int>{2, 1, 0, 2, 0, 1}));
    EXPECT_FALSE(sound.MelodyOrderSpent());
}

TEST_F(SaverSoundTest, OneRandomCopiesTheChosenEntryToTheFront) {
    AddMelodies({".a", ".b", ".c"});
    SoundSettings s;
    s.PlayOneRandom = true;
    draws_ = {2};
    SaverSound& sound = Make(s);
    // The list is cut to a single entry, so the first end finishes the music when loop is off.
    EXPECT_EQ(sound.PlaylistLength(), 1);
    EXPECT_EQ(PlayAll(sound, 5), (std::vector<int>{2}));
    EXPECT_EQ(snd_.played, std::vector<std::string>{Temp("SSSND.c")});  // entry 2's extension
}

TEST_F(SaverSoundTest, OneRandomWithOneMelodyDrawsNothingAndLoops) {
    AddMelodies({".a"});
    SoundSettings s;
    s.PlayOneRandom = true;
    s.Loop = true;
    // This value is a marker: if choosing among one melody asked for a number, it would be gone
    // after Make.
    draws_ = {5};
    SaverSound& sound = Make(s);
    EXPECT_EQ(draws_.size(), 1u);  // no draw
    EXPECT_EQ(PlayAll(sound, 3), (std::vector<int>{0, 0, 0}));
}

TEST_F(SaverSoundTest, OnlySuccessfulNotificationsAdvance) {
    AddMelodies({".a", ".b"});
    SaverSound& s = Make({});
    s.StartMusic();
    // None of these three means that the melody played to its end, so the position must stay;
    // counting them would skip melodies.
    for (NotifyValue v : {NotifyValue::Superseded, NotifyValue::Aborted, NotifyValue::Failed}) snd_.End(v);
    EXPECT_EQ(snd_.played.size(), 1u);
    EXPECT_EQ(s.CurrentMelody(), 0);
    snd_.End(NotifyValue::Successful);
    EXPECT_EQ(s.CurrentMelody(), 1);
}

TEST_F(SaverSoundTest, MuteStartsNoMusic) {
    AddMelodies({".a"});
    SoundSettings s;
    s.Mute = true;
    s.ShuffleMelody = true;
    Make(s).StartMusic();
    // The log would also show a Close or Open, so mute has to take effect before the player is
    // touched at all.
    EXPECT_TRUE(snd_.log.empty());
}

TEST_F(SaverSoundTest, NoMelodiesNoPlaylistPlaysNothing) {
    // An empty package has no first entry for ordered play and no last one for a shuffled pass to
    // take, so both modes are tried.
    for (bool shuffle : {false, true}) {
        SoundSettings s;
        s.ShuffleMelody = shuffle;
        snd_.played.clear();
        Make(s).StartMusic();
        EXPECT_TRUE(snd_.played.empty());
    }
}

TEST_F(SaverSoundTest, PersonalPlaylistPlaysInPlaceAndStopsAtAMissingFile) {
    AddMelodies({".a"});
    SoundSettings s;
    s.UseCustomPlaylist = true;
    missing_ = {"/music/gone.mp3"};
    SaverSound& sound = Make(s, {"/music/one.mp3", "/music/gone.mp3", "/music/three.mp3"});
    // The personal list replaces the packaged melody instead of joining it: three entries, not
    // four.
    EXPECT_EQ(sound.PlaylistLength(), 3);
    sound.StartMusic();
    snd_.End();
    EXPECT_EQ(snd_.played, std::vector<std::string>{"/music/one.mp3"});
    // The end moves on to entry 1, finds its file missing and stays there. It doesn't skip ahead
    // to three.mp3.
    EXPECT_EQ(sound.CurrentMelody(), 1);
    sound.StopPlayers();
    EXPECT_FALSE(TempExists("SSSND.a"));
}

// A missing first file is passed over quietly, unlike one that exists but fails to open, which
// raises at the start.
TEST_F(SaverSoundTest, PersonalPlaylistWithAMissingFirstFileIsSilent) {
    SoundSettings s;
    s.UseCustomPlaylist = true;
    missing_ = {"/music/gone.mp3"};
    Make(s, {"/music/gone.mp3", "/music/two.mp3"}).StartMusic();
    EXPECT_TRUE(snd_.played.empty());
}

TEST_F(SaverSoundTest, PersonalFileThatCannotOpenRaisesAtStartAndEndsMusicLater) {
    SoundSettings s;
    s.UseCustomPlaylist = true;
    snd_.failing = {"/music/bad.mp3"};
    // The file counts as present, since missing_ is empty, but opening it fails. At the start this
    // reaches the caller; after an end notification the same failure only stops the music.
    EXPECT_THROW(Make(s, {"/music/bad.mp3"}).StartMusic(), MediaError);
    snd_.played.clear();
    Make(s, {"/music/one.mp3", "/music/bad.mp3", "/music/three.mp3"}).StartMusic();
    EXPECT_NO_THROW(snd_.End());  // the guard swallows it; no play follows, so no more ends come
    EXPECT_EQ(snd_.played, std::vector<std::string>{"/music/one.mp3"});
}

TEST_F(SaverSoundTest, EnterSoundReplacesTheOneBeforeAndIsDeletedAtTheFinish) {
    builder_.AddSound(".wav", test::NoiseBytes(300, 7), Compression::Always);
    builder_.AddSound(".mp3", test::NoiseBytes(300, 8), Compression::Never);
    SaverSound& s = Make({});
    s.LoadEnterSound(0);
    EXPECT_EQ(test::ReadFileBytes(Temp("SSSnd.wav")), test::NoiseBytes(300, 7));
    s.LoadEnterSound(1);
    // The two sounds have different extensions, so the second can't overwrite the first; loading
    // it has to delete the old file.
    EXPECT_FALSE(TempExists("SSSnd.wav"));
    EXPECT_EQ(enter_.played, (std::vector<std::string>{Temp("SSSnd.wav"), Temp("SSSnd.mp3")}));
    s.LoadEnterSound(9);  // no such sound: swallowed
    s.StopPlayers();
    EXPECT_FALSE(TempExists("SSSnd.mp3"));
    // Enter sounds go through their own player, so loading one leaves the music player alone.
    EXPECT_TRUE(snd_.played.empty());
}

TEST_F(SaverSoundTest, FormCloseDeletesTheCurrentMelodyFile) {
    AddMelodies({".a", ".b"});
    SaverSound& s = Make({});
    s.StartMusic();
    ASSERT_TRUE(TempExists("SSSND.a"));
    // Closing comes while the melody is still playing and without StopPlayers, so FormClose has to
    // remove the extracted file itself.
    s.FormClose();
    EXPECT_FALSE(TempExists("SSSND.a"));
}

}  // namespace
}  // namespace qs
