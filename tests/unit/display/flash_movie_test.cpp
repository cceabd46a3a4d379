// Flash items: the kind by extension and a movie's natural size from its header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SwfFiles.h"
#include "TestFiles.h"
#include "display/FlashMovie.h"

namespace qs {
namespace {

// The match ignores case but needs the dot and the whole extension: .Fla counts, while SWF without
// a dot and .swf2 do not.
TEST(FlashMovie, IsFlashItemByExtension) {
    const struct {
        const char* extension;
        bool flash;
    } cases[] = {{".SWF", true}, {".swf", true}, {".Fla", true}, {".swf2", false}, {".sw", false},
                 {"SWF", false}, {".gif", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsFlashItem(c.extension), c.flash) << c.extension;
}

// A file of the movie's 8-byte start followed by the rectangle record and padding to 25 bytes.
std::vector<uint8_t> HeaderFile(const char* signature, const std::vector<uint8_t>& rect) {
    // Three signature bytes, the version 6 and a four-byte length left at zero, so the rectangle
    // starts at byte 8.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(signature[0]), static_cast<uint8_t>(signature[1]),
                                  static_cast<uint8_t>(signature[2]), 6, 0, 0, 0, 0};
    bytes.insert(bytes.end(), rect.begin(), rect.end());
    // The widest rectangle has 5 + 4 * 31 = 129 bits, or 17 bytes, which makes 25 with the start.
    // A longer record is kept whole rather than cut.
    bytes.resize(std::max<size_t>(bytes.size(), 25), 0);
    return bytes;
}

// Sizes are stored in twips, 20 to a pixel, so 11000 gives 550 and 19 gives 0. The last case would
// be 530 wide if the minimum were subtracted.
TEST(FlashMovie, SizeFromTheRectangleFields) {
    test::TempDir dir;
    const struct {
        int n;
        int32_t xmin, xmax, ymin, ymax;
        int32_t width, height;
    } cases[] = {
        {15, 0, 11000, 0, 8000, 550, 400},
        {16, 0, 12800, 0, 9600, 640, 480},
        {31, 0, 2000000, 0, 30, 100000, 1},  // widest fields; 30 twips is one pixel (integer division)
        {11, 0, 1023, 0, 19, 51, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {15, 400, 11000, 200, 8000, 550, 400},  // the minimum fields do not count
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("m.swf");
        test::WriteFileBytes(path, HeaderFile("FWS", test::SwfRect(c.n, c.xmin, c.xmax, c.ymin, c.ymax)));
        const MovieHeader header = ReadMovieHeader(path);
        // The header begins with the rectangle record, not the signature. The top five bits of its
        // first byte hold the width n of each field.
        EXPECT_EQ(header[0] >> 3, c.n);
        EXPECT_EQ(MovieWidth(header), c.width) << "n = " << c.n;
        EXPECT_EQ(MovieHeight(header), c.height) << "n = " << c.n;
    }
}

TEST(FlashMovie, AFileShorterThan25BytesFails) {
    test::TempDir dir;
    const std::string path = dir.File("short.swf");
    std::vector<uint8_t> bytes = HeaderFile("FWS", test::SwfRect(15, 0, 11000, 0, 8000));
    // The rectangle needs only 65 bits, 9 bytes, so the byte removed is padding: length alone
    // causes the failure, and putting one zero back makes the file readable.
    bytes.resize(24);
    test::WriteFileBytes(path, bytes);
    EXPECT_THROW(ReadMovieHeader(path), MovieHeaderError);
    bytes.push_back(0);
    test::WriteFileBytes(path, bytes);
    EXPECT_EQ(MovieWidth(ReadMovieHeader(path)), 550);
    EXPECT_THROW(ReadMovieHeader(dir.File("missing.swf")), MovieHeaderError);
}

// In a compressed movie everything after the first 8 bytes is deflated, so the rectangle can be
// read only after unpacking.
TEST(FlashMovie, ACompressedMovieGivesItsRealSize) {
    test::TempDir dir;
    const std::string path = dir.File("c.swf");
    test::SwfMovie movie;
    movie.width = 550;
    movie.height = 400;
    movie.compressed = true;
    test::WriteFileBytes(path, test::SwfMovieBytes(movie));
    const MovieHeader header = ReadMovieHeader(path);
    EXPECT_EQ(MovieWidth(header), 550);
    EXPECT_EQ(MovieHeight(header), 400);
}

TEST(FlashMovie, ADamagedCompressedMovieFails) {
    test::TempDir dir;
    const std::string path = dir.File("bad.swf");
    // At 48 bytes the file is long enough, but 0xAB cannot begin a zlib stream, so it is unpacking
    // that fails.
    std::vector<uint8_t> bytes = HeaderFile("CWS", std::vector<uint8_t>(40, 0xAB));
    test::WriteFileBytes(path, bytes);
    EXPECT_THROW(ReadMovieHeader(path), MovieHeaderError);
}

}  // namespace
}  // namespace qs
