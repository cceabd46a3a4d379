// The wallpaper from the current item: the desktop values by style, the BMP file, and the file
// made from a packaged BMP or JPEG (decoded and written anew at full size).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "EnvGuard.h"
#include "PictureFixtures.h"
#include "TestFiles.h"
#include "display/PictureReader.h"
#include "display/Wallpaper.h"
#include "package/PackageBuilder.h"

namespace qs {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// Reads four bytes, lowest first; the caller makes sure they exist. The top byte is widened to
// unsigned before the shift, since shifting it by 24 as an int could reach the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The pixels of a 24-bit bottom-up BMP, as 0xFFRRGGBB, rows from the top.
Bitmap32 ReadBmp24(const std::vector<uint8_t>& b) {
    // The offsets are those of the standard BMP headers: file size at 2, start of the pixels at
    // 10, width at 18, height at 22, bits per pixel at 28. Using at() makes a file that is too
    // short throw here instead of being read past its end.
    EXPECT_EQ(b.at(0), 'B');
    EXPECT_EQ(b.at(1), 'M');
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(b.at(28), 24);
    const int width = static_cast<int>(Le32(b, 18));
    const int height = static_cast<int>(Le32(b, 22));
    // BMP rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and become 12, 7
    // pixels take 21 and become 24.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    // An exact match, so bytes after the last row fail the check too.
    EXPECT_EQ(b.size(), Le32(b, 10) + rowBytes * height);
    Bitmap32 out(width, height);
    for (int y = 0; y < height; ++y) {
        // The bottom row is stored first, so row y from the top is found at height - 1 - y. Within
        // a row each pixel is blue, green, red.
        const uint8_t* row = b.data() + Le32(b, 10) + rowBytes * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x)
            out.SetPixel(x, y, 0xFF000000u | row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x]);
    }
    return out;
}

// Stands in for the real desktop: it only records what it is asked to apply.
class Desktop : public DesktopWallpaper {
public:
    void Apply(const std::string& path, WallpaperStyle style) override {
        applied.push_back({path, style});
    }
    std::vector<std::pair<std::string, WallpaperStyle>> applied;
};

TEST(WallpaperTest, DesktopValuesByStyle) {
    struct Case {
        int style, x, y;
        const char *tile, *wallpaperStyle, *originX, *originY;
        WallpaperStyle outcome;
    };
    // Every case passes the offsets 5 and 6, so it shows that only style 3 uses them and the
    // others leave the origin at 0. A style without a meaning of its own, such as 7, is passed on
    // as a number but comes out as centred.
    const Case cases[] = {
        {0, 5, 6, "1", "0", "0", "0", WallpaperStyle::Tiled},
        {1, 5, 6, "0", "0", "0", "0", WallpaperStyle::Centred},
        {2, 5, 6, "0", "2", "0", "0", WallpaperStyle::Stretched},
        {3, 5, 6, "0", "0", "5", "6", WallpaperStyle::Centred},
        {7, 5, 6, "0", "7", "0", "0", WallpaperStyle::Centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const DesktopWallpaperValues v = DesktopValuesFor("/w.bmp", c.style, c.x, c.y);
        EXPECT_EQ(v.Wallpaper, "/w.bmp");
        EXPECT_EQ(v.TileWallpaper, c.tile);
        EXPECT_EQ(v.WallpaperStyle, c.wallpaperStyle);
        EXPECT_EQ(v.WallpaperOriginX, c.originX);
        EXPECT_EQ(v.WallpaperOriginY, c.originY);
        EXPECT_EQ(v.Outcome(), c.outcome);
    }
}

TEST(WallpaperTest, OnlyStretchOneGivesAStretchedWallpaper) {
    for (int32_t stretch : {0, 1, 2, 3, 4, 5, -1}) {
        Desktop desktop;
        // Covers the whole chain, from the show's stretch setting through the wallpaper style to
        // what the desktop is told.
        SetDesktopWallpaper(desktop, "/w.bmp", WallpaperStyleForStretch(stretch), 0, 0);
        // Fatal, because the next check reads the first recorded entry.
        ASSERT_EQ(desktop.applied.size(), 1u);
        EXPECT_EQ(desktop.applied[0].second, stretch == 1 ? WallpaperStyle::Stretched : WallpaperStyle::Centred)
            << stretch;
    }
}

TEST(WallpaperTest, BmpFileHoldsEveryPixelBottomUpWithPaddedRows) {
    TempDir dir;
    Bitmap32 picture(3, 2);  // 9 bytes a row, padded to 12
    const uint32_t colours[6] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203};
    for (int i = 0; i < 6; ++i) picture.SetPixel(i % 3, i / 3, colours[i]);
    const std::string path = dir.File("w.bmp");
    WriteBmpFile(path, picture, false);
    const auto bytes = ReadFileBytes(path);
    // 54 bytes are the 14-byte file header and the 40-byte info header; 24 are two rows of 12.
    ASSERT_EQ(bytes.size(), 54u + 24u);
    const Bitmap32 back = ReadBmp24(bytes);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back.Pixel(i % 3, i / 3), colours[i]) << i;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file itself is readable by other users; the mask removes the file type bits from
    // st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(WallpaperTest, AlphaIsDrawnOverWhiteOnlyWhenThePictureHasIt) {
    TempDir dir;
    Bitmap32 picture(2, 1);
    picture.SetPixel(0, 0, 0x00FF0000);  // transparent red
    picture.SetPixel(1, 0, 0x80000000);  // half black
    WriteBmpFile(dir.File("a.bmp"), picture, true);
    const Bitmap32 blended = ReadBmp24(ReadFileBytes(dir.File("a.bmp")));
    EXPECT_EQ(blended.Pixel(0, 0), 0xFFFFFFFFu);
    // Alpha 0x80 is 128, so black over white leaves 255 - 128 = 127, which is 0x7F in each
    // channel.
    EXPECT_EQ(blended.Pixel(1, 0), 0xFF7F7F7Fu);
    // The same pixels without the alpha flag: their alpha byte is ignored and the plain colours
    // are written, so the transparent red becomes solid red.
    WriteBmpFile(dir.File("b.bmp"), picture, false);
    const Bitmap32 opaque = ReadBmp24(ReadFileBytes(dir.File("b.bmp")));
    EXPECT_EQ(opaque.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(opaque.Pixel(1, 0), 0xFF000000u);
}

TEST(WallpaperTest, ASymlinkAtTheFileIsReplacedNotFollowed) {
    TempDir dir;
    const std::string victim = dir.File("victim");
    test::WriteFileBytes(victim, {1, 2, 3});
    const std::string path = dir.File("w.bmp");
    std::filesystem::create_symlink(victim, path);
    WriteBmpFile(path, Bitmap32(1, 1), false);
    // The link's target keeps its three bytes, and the path itself becomes an ordinary file. Its
    // 58 bytes are 54 of headers and one 3-byte pixel padded to 4.
    EXPECT_EQ(ReadFileBytes(victim), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadFileBytes(path).size(), 58u);
}

TEST(WallpaperTest, TheFileLivesInAPrivateDataFolder) {
    TempDir dir;
    test::EnvGuard data("XDG_DATA_HOME", dir.File("share"));
    // Asking for the path also creates the folder, together with the missing parent, which is why
    // its mode can be checked straight away.
    const std::string path = WallpaperFilePath();
    EXPECT_EQ(path, dir.File("share/lumoquill/Screen Saver Wallpaper.bmp"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("share/lumoquill").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // This removes only an empty folder, which it is, since no wallpaper has been written.
    std::filesystem::remove(dir.File("share/lumoquill"));
    std::filesystem::create_directories(dir.File("elsewhere"));
    std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("share/lumoquill"));
    // The link leads to a real folder, yet it is refused: the data folder must be a folder itself,
    // not a link to one.
    EXPECT_THROW(WallpaperFilePath(), WallpaperError);
}

// Decodes the pixels of a BI_RGB 24-bit BMP by its header, as the host's BMP reader does, and
// keeps nothing else of the file.
class Bmp24Decoder : public PictureDecoder {
public:
    DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint&) override {
        // Shows that the reader picked the format from the item's extension and came to this
        // decoder only for a BMP.
        EXPECT_EQ(format, PictureFormat::Bmp);
        const std::vector<uint8_t> b = ReadFileBytes(path);
        // The length is tested first, so the header bytes are read only when all 54 exist.
        // Refusals are thrown as PictureError, the way a decoder reports a picture it cannot read.
        if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24) throw PictureError(path + ": not a BMP");
        const int width = static_cast<int>(Le32(b, 18)), height = static_cast<int>(Le32(b, 22));
        const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        // Checked before the loop, so that every row lies within the bytes read.
        if (Le32(b, 10) + rowBytes * height > b.size()) throw PictureError(path + ": short");
        DecodedPicture out;
        out.Pixels = Bitmap32(width, height);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = b.data() + Le32(b, 10) + rowBytes * static_cast<size_t>(height - 1 - y);
            for (int x = 0; x < width; ++x)
                out.Pixels.SetPixel(x, y, 0xFF000000u | row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x]);
        }
        out.Natural = {width, height};
        return out;
    }
};

class WallpaperFromItem : public ::testing::Test {
protected:
    // Builds a show with the BMP as item 0 and the JPEG as item 1, the indexes used by the tests,
    // and reads it back from disk.
    void SetUp() override {
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) jpegPicture.SetPixel(x, y, x < 20 ? 0xFFC03020 : 0xFF2040C0);
        PackageBuilder b;
        b.Header.AllowPresentation = 1;
        ItemEntry bmp;
        bmp.Extension = ".BMP";
        // 7 pixels a row is no multiple of four, so row padding takes part in the test.
        bmpBytes = test::SolidBmp(7, 5, 0x336699);
        // Bytes after the pixels: the desktop's parser would be handed whatever a package puts there.
        bmpBytes.insert(bmpBytes.end(), kTrailer.begin(), kTrailer.end());
        b.AddImage(bmp, bmpBytes);
        ItemEntry jpeg;
        jpeg.Extension = ".jpg";
        jpegBytes = test::EncodeJpeg(jpegPicture, 100);
        b.AddImage(jpeg, jpegBytes, Compression::Always);
        show = dir.File("show");
        b.WriteShow(show);
        auto read = ReadPackage(show);
        // A fatal failure in SetUp keeps the test body from running on an empty package.
        ASSERT_TRUE(read) << read.error().Message();
        package = std::move(read.value());
    }

    TempDir dir;
    Bitmap32 jpegPicture{40, 24};
    std::vector<uint8_t> bmpBytes, jpegBytes;
    std::string show;
    Package package;
    static constexpr std::string_view kTrailer = "<trailing bytes of the package's own>";
    Bmp24Decoder bmpDecoder;
    // Holds a pointer to bmpDecoder, which is declared before it and so lives longer.
    PictureReader reader{&bmpDecoder};
};

TEST_F(WallpaperFromItem, ABmpItemIsDecodedAndWrittenAnew) {
    const std::string temp = dir.File("SSWIMG.BMP");
    WriteWallpaperFile(show, package, 0, reader, temp, dir.File("wall.bmp"));
    const std::vector<uint8_t> wall = ReadFileBytes(dir.File("wall.bmp"));
    // Only a header of our own and the rows: 7 pixels of 3 bytes padded to 24, 5 rows.
    ASSERT_EQ(wall.size(), 54u + 24u * 5u);
    // std::search returns the end when nothing is found, so equality means that the trailer did
    // not reach the wallpaper.
    EXPECT_EQ(std::search(wall.begin(), wall.end(), kTrailer.begin(), kTrailer.end()), wall.end());
    const Bitmap32 written = ReadBmp24(wall);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(written.Pixel(x, y), 0xFF336699u) << x << "," << y;
    EXPECT_FALSE(std::filesystem::exists(temp)) << "the temporary copy is deleted";
}

TEST_F(WallpaperFromItem, AJpegItemBecomesABmpOfItsFullSizeAndIsOverwrittenNextTime) {
    const std::string wall = dir.File("wall.bmp");
    // Leaves a 7 x 5 wallpaper at the path first, so the second call has to replace an existing
    // file with one of another size.
    WriteWallpaperFile(show, package, 0, reader, dir.File("SSWIMG.BMP"), wall);
    const std::string temp = dir.File("SSWIMG.jpg");
    WriteWallpaperFile(show, package, 1, reader, temp, wall);
    EXPECT_FALSE(std::filesystem::exists(temp));
    test::WriteFileBytes(dir.File("same.jpg"), jpegBytes);
    // JPEG is lossy, so the expected pixels come from decoding the same bytes with the same
    // reader, not from jpegPicture. That allows an exact comparison.
    const Bitmap32 expected = reader.Read(dir.File("same.jpg"), ".jpg").Pixels;
    const Bitmap32 written = ReadBmp24(ReadFileBytes(wall));
    ASSERT_EQ(written.Width(), 40);
    ASSERT_EQ(written.Height(), 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(written.Pixel(x, y), expected.Pixel(x, y) | 0xFF000000u) << x << "," << y;
}

TEST_F(WallpaperFromItem, FailuresThrowAndLeaveNoTemporaryFile) {
    // The show has only items 0 and 1, so 2 and -1 lie just outside on either side.
    EXPECT_THROW(WriteWallpaperFile(show, package, 2, reader, dir.File("t"), dir.File("wall.bmp")), WallpaperError);
    EXPECT_THROW(WriteWallpaperFile(show, package, -1, reader, dir.File("t"), dir.File("wall.bmp")), WallpaperError);
    // A folder that cannot take the file.
    const std::string temp = dir.File("SSWIMG.jpg");
    // The item itself is readable, but the target folder does not exist, so writing the wallpaper
    // fails. Only the fact that it throws is checked, not the type, and the temporary copy must be
    // gone all the same.
    EXPECT_ANY_THROW(WriteWallpaperFile(show, package, 1, reader, temp, dir.File("missing/wall.bmp")));
    EXPECT_FALSE(std::filesystem::exists(temp));
}

}  // namespace
}  // namespace qs
