// The watch of a Flash movie's end added to the movie served to Ruffle: where it goes, what the
// movie keeps, and which movies are left as they are. (That Ruffle runs it and the end is seen is
// tests/e2e/flash_items.cpp.)
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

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

TEST(SwfEndWatch, FileAttributesStayFirstAndActionScript3IsLeftAlone) {
    const QByteArray movie = Bytes(test::SwfMovieBytes({}));
    QByteArray as2 = WithFileAttributes(movie, 0x00);
    ASSERT_TRUE(AddEndWatch(as2));
    EXPECT_EQ(TagCode(as2, FirstTag(movie)), 69);
    EXPECT_EQ(TagCode(as2, FirstTag(movie) + 6), 12);

    const QByteArray as3 = WithFileAttributes(movie, 0x08);
    QByteArray copy = as3;
    EXPECT_FALSE(AddEndWatch(copy));
    EXPECT_EQ(copy, as3);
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
    for (const QByteArray& swf : {version5, lzma, damaged, movie.left(8), QByteArray("not a movie at all")}) {
        QByteArray copy = swf;
        EXPECT_FALSE(AddEndWatch(copy)) << swf.left(8).toHex().constData();
        EXPECT_EQ(copy, swf);
    }
}

}  // namespace
}  // namespace qs
