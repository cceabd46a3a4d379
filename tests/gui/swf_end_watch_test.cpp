// The watch of a Flash movie's end added to the movie served to Ruffle: where it goes, what the
// movie keeps, and which movies are left as they are. (That Ruffle runs it and the end is seen is
// tests/e2e/flash_items.cpp.)
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <vector>

#include "SwfFiles.h"
#include "platform/flash/SwfEndWatch.h"

namespace qs {
namespace {

QByteArray Bytes(const std::vector<uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size())); }

// Where the tags of an uncompressed movie start.
qsizetype FirstTag(const QByteArray& swf) {
    const int rectBits = 5 + 4 * (static_cast<uint8_t>(swf[8]) >> 3);
    return 8 + (rectBits + 7) / 8 + 4;
}

uint16_t TagCode(const QByteArray& swf, qsizetype at) { return qFromLittleEndian<uint16_t>(swf.constData() + at) >> 6; }

// The movie with a FileAttributes tag (flags byte) first among its tags.
QByteArray WithFileAttributes(const QByteArray& fws, uint8_t flags) {
    QByteArray out = fws;
    const char tag[] = {static_cast<char>(69 << 6 | 4), static_cast<char>((69 << 6 | 4) >> 8), static_cast<char>(flags), 0, 0, 0};
    out.insert(FirstTag(fws), tag, 6);
    qToLittleEndian(static_cast<uint32_t>(out.size()), out.data() + 4);
    return out;
}

TEST(SwfEndWatch, APlainMovieGetsTheWatchAsItsFirstTagAndKeepsTheRest) {
    const QByteArray movie = Bytes(test::SwfMovieBytes({}));
    QByteArray watched = movie;
    ASSERT_TRUE(AddEndWatch(watched));
    const qsizetype at = FirstTag(movie);
    EXPECT_EQ(TagCode(watched, at), 12) << "no DoAction first";
    const uint32_t actionSize = qFromLittleEndian<uint32_t>(watched.constData() + at + 2);
    EXPECT_EQ(watched.mid(at + 6 + actionSize), movie.mid(at)) << "the movie's own tags changed";
    EXPECT_EQ(watched.left(at).mid(8), movie.left(at).mid(8)) << "its header changed";
    EXPECT_EQ(qFromLittleEndian<uint32_t>(watched.constData() + 4), static_cast<uint32_t>(watched.size()));
    EXPECT_TRUE(watched.contains(kEndWatchTrace));
}

TEST(SwfEndWatch, ACompressedMovieIsServedUncompressedWithTheWatch) {
    test::SwfMovie m;
    QByteArray plain = Bytes(test::SwfMovieBytes(m));
    m.compressed = true;
    QByteArray packed = Bytes(test::SwfMovieBytes(m));
    ASSERT_TRUE(AddEndWatch(plain));
    ASSERT_TRUE(AddEndWatch(packed));
    EXPECT_EQ(packed, plain);
}

TEST(SwfEndWatch, FileAttributesStayFirst) {
    const QByteArray movie = Bytes(test::SwfMovieBytes({}));
    QByteArray as2 = WithFileAttributes(movie, 0x00);
    ASSERT_TRUE(AddEndWatch(as2));
    EXPECT_EQ(TagCode(as2, FirstTag(movie)), 69);
    EXPECT_EQ(TagCode(as2, FirstTag(movie) + 6), 12);
}

struct TagSeen {
    int code;
    QByteArray body;
};

// The tags of an uncompressed movie, up to its End tag, or none when one runs past the end.
std::vector<TagSeen> Tags(const QByteArray& swf) {
    std::vector<TagSeen> tags;
    for (qsizetype at = FirstTag(swf); at < swf.size();) {
        swf_watch::TagAt t;
        if (!swf_watch::ReadTag(swf, at, t)) return {};
        tags.push_back({t.code, swf.mid(t.body, t.size)});
        if (t.code == 0) return tags;
        at = t.body + t.size;
    }
    return {};
}

// An ActionScript 3 movie keeps its FileAttributes first and its own classes before ours: the
// watch's clip (a new character id), its class and its place come last in the first frame.
TEST(SwfEndWatch, AnActionScript3MovieGetsTheWatchClipPlacedAtTheEndOfItsFirstFrame) {
    test::SwfMovie m;
    m.actionScript3 = true;
    m.hideMenu = true;
    const QByteArray movie = Bytes(test::SwfMovieBytes(m));
    QByteArray watched = movie;
    ASSERT_TRUE(AddEndWatch(watched));
    EXPECT_EQ(qFromLittleEndian<uint32_t>(watched.constData() + 4), static_cast<uint32_t>(watched.size()));
    EXPECT_EQ(watched.left(FirstTag(movie)).mid(8), movie.left(FirstTag(movie)).mid(8)) << "its header changed";

    std::vector<TagSeen> own = Tags(movie), tags = Tags(watched);
    ASSERT_FALSE(own.empty());
    ASSERT_EQ(tags.size(), own.size() + 4) << "the watched movie does not parse";
    const auto firstFrame = std::find_if(own.begin(), own.end(), [](const TagSeen& t) { return t.code == 1; });
    const size_t block = static_cast<size_t>(firstFrame - own.begin());
    std::vector<int> before, ours;
    for (size_t i = 0; i < block; ++i) before.push_back(own[i].code);
    EXPECT_EQ(before.front(), 69);
    EXPECT_NE(std::find(before.begin(), before.end(), 82), before.end()) << "the movie's own DoABC";
    for (size_t i = 0; i < tags.size(); ++i) {
        if (i >= block && i < block + 4) {
            ours.push_back(tags[i].code);
            continue;
        }
        const TagSeen& mine = own[i < block ? i : i - 4];
        EXPECT_EQ(tags[i].code, mine.code) << "tag " << i;
        EXPECT_EQ(tags[i].body, mine.body) << "tag " << i;
    }
    EXPECT_EQ(ours, (std::vector<int>{39, 82, 76, 26}));  // DefineSprite, DoABC, SymbolClass, PlaceObject2

    uint16_t largest = 0;
    for (const TagSeen& t : own)
        if (t.code == 2) largest = std::max(largest, qFromLittleEndian<uint16_t>(t.body.constData()));
    const uint16_t id = qFromLittleEndian<uint16_t>(tags[block].body.constData());
    EXPECT_GT(id, largest) << "the clip takes a character id of the movie";
    EXPECT_EQ(tags[block + 2].body, QByteArray("\x01\x00", 2) + tags[block].body.left(2) + "quillsaver.EndWatch" + '\0');
    EXPECT_EQ(tags[block + 3].body.right(2), tags[block].body.left(2)) << "another character placed";
    const QByteArray abc = tags[block + 1].body.mid(4 + sizeof("quillsaver"));
    EXPECT_EQ(abc.left(4), QByteArray("\x10\x00\x2e\x00", 4)) << "no ABC 46.16 after the tag's flags and name";
    EXPECT_TRUE(abc.contains(kEndWatchTrace));

    m.compressed = true;
    QByteArray packed = Bytes(test::SwfMovieBytes(m));
    ASSERT_TRUE(AddEndWatch(packed));
    EXPECT_EQ(packed, watched);
}

TEST(SwfEndWatch, MoviesThatCannotBeWatchedAreLeftAsTheyAre) {
    const QByteArray movie = Bytes(test::SwfMovieBytes({}));
    QByteArray version5 = movie;
    version5[3] = 5;
    QByteArray lzma = movie;
    lzma[0] = 'Z';
    test::SwfMovie m;
    m.compressed = true;
    QByteArray damaged = Bytes(test::SwfMovieBytes(m));
    damaged.resize(20);  // the compressed data cut short
    m.compressed = false;
    m.actionScript3 = true;
    QByteArray cutShort = Bytes(test::SwfMovieBytes(m));
    cutShort.chop(40);  // an ActionScript 3 movie whose tags run past its end
    qToLittleEndian(static_cast<uint32_t>(cutShort.size()), cutShort.data() + 4);
    QByteArray frameless = cutShort.left(FirstTag(cutShort) + 6);  // its FileAttributes alone
    qToLittleEndian(static_cast<uint32_t>(frameless.size()), frameless.data() + 4);
    for (const QByteArray& swf : {version5, lzma, damaged, cutShort, frameless, movie.left(8), QByteArray("not a movie at all")}) {
        QByteArray copy = swf;
        EXPECT_FALSE(AddEndWatch(copy)) << swf.left(8).toHex().constData();
        EXPECT_EQ(copy, swf);
    }
}

}  // namespace
}  // namespace qs
