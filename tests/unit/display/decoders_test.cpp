/*
 * Checks how picture files become pixels: JPEG and GIF decoding, the choice of decoder by
 * extension, the limits on picture size, and the transfer of a 32-bit BMP's opacity into a bitmap.
 * Most decoder tests encode a small picture in memory, sometimes cut or patch its bytes, write it
 * through the DecoderTest fixture and decode it from the returned path. Pixels are then compared
 * at points whose colour is known from the source picture. Failures are expected as PictureError,
 * while a file that breaks off inside its image data should still give a picture. The BMP tests
 * need no file and work on byte vectors directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "PictureFixtures.h"
#include "TestFiles.h"
#include "core/Raster.h"
#include "display/BmpAlpha.h"
#include "display/GifDecoder.h"
#include "display/JpegDecoder.h"
#include "display/PictureReader.h"

namespace qs {
namespace {

using test::Near;
using test::TempDir;
using test::WriteFileBytes;

// 64 x 48 in four flat quadrants (8 x 8 aligned, so JPEG keeps them flat).
Bitmap32 Quadrants() {
    // Rectangles are left, top, right, bottom with the last two exclusive, so the four meet at x =
    // 32 and y = 24 without gap or overlap. Colours are 0xAARRGGBB.
    Bitmap32 b(64, 48);
    FillRect(b, {0, 0, 32, 24}, 0xFFFF0000u);
    FillRect(b, {32, 0, 64, 24}, 0xFF00FF00u);
    FillRect(b, {0, 24, 32, 48}, 0xFF0000FFu);
    FillRect(b, {32, 24, 64, 48}, 0xFFFFFFFFu);
    return b;
}

// GoogleTest constructs a new fixture object for each test, so every test has its own dir_ and
// file names such as cut.jpg can be reused between tests.
class DecoderTest : public ::testing::Test {
protected:
    // Returns the path so that a call can stand directly in the argument list of Decode.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.File(name);
        WriteFileBytes(path, bytes);
        return path;
    }
    TempDir dir_;
};

TEST_F(DecoderTest, JpegDecodesFullSize) {
    const std::string path = Write("a.jpg", test::EncodeJpeg(Quadrants()));
    JpegDecoder decoder;
    // The third argument is a callback that is told the natural size and answers with the size
    // wanted. Left empty, as here, it asks for no scaling.
    const DecodedPicture p = decoder.Decode(path, PictureFormat::Jpeg, {});
    EXPECT_EQ(p.Natural.Width, 64);
    EXPECT_EQ(p.Natural.Height, 48);
    // Stops the test on a wrong width, because the pixel reads below go up to x = 60.
    ASSERT_EQ(p.Pixels.Width(), 64);
    EXPECT_FALSE(p.HasAlpha);
    // JPEG is lossy, so colours are compared with a tolerance of 3, at points well away from the
    // seams between quadrants.
    EXPECT_TRUE(Near(p.Pixels.Pixel(5, 5), 0xFFFF0000u, 3)) << "red";
    EXPECT_TRUE(Near(p.Pixels.Pixel(60, 5), 0xFF00FF00u, 3)) << "green";
    EXPECT_TRUE(Near(p.Pixels.Pixel(5, 40), 0xFF0000FFu, 3)) << "blue";
    EXPECT_TRUE(Near(p.Pixels.Pixel(60, 40), 0xFFFFFFFFu, 3)) << "white";
}

TEST_F(DecoderTest, JpegScalesToTheSmallestSizeTheHintAllows) {
    const std::string path = Write("a.JPEG", test::EncodeJpeg(Quadrants()));
    struct Case {
        PictureSize wanted;
        int width, height;
    };
    // The decoder scales in eighths, here steps of 8 x 6, and takes the first step that covers
    // both wanted sides. A wish of 9 x 6 is one pixel too wide for 8 x 6 and gives 16 x 12; 24 x
    // 19 is one too high for 24 x 18 and gives 32 x 24. The result is never enlarged, so 500 x 500
    // gives the natural 64 x 48.
    const Case cases[] = {
        {{8, 6}, 8, 6},     {{5, 1}, 8, 6},    {{9, 6}, 16, 12},   {{16, 12}, 16, 12},
        {{17, 12}, 24, 18}, {{24, 19}, 32, 24}, {{32, 25}, 40, 30}, {{57, 40}, 64, 48},
        {{64, 48}, 64, 48}, {{500, 500}, 64, 48},
    };
    JpegDecoder decoder;
    for (const Case& c : cases) {
        PictureSize seen;
        // The callback records what it was given: seen.Width being 64 shows both that it was
        // called and that it got the unscaled size. Natural must also stay 64 however small the
        // pixels come out.
        const DecodedPicture p = decoder.Decode(path, PictureFormat::Jpeg, [&](PictureSize natural) {
            seen = natural;
            return c.wanted;
        });
        EXPECT_EQ(seen.Width, 64);
        EXPECT_EQ(p.Natural.Width, 64);
        EXPECT_EQ(p.Pixels.Width(), c.width) << c.wanted.Width << "x" << c.wanted.Height;
        EXPECT_EQ(p.Pixels.Height(), c.height);
    }
}

// Draws the line between failure and partial success: text, an empty file and a missing file
// throw, whereas a real JPEG that loses its last third still decodes.
TEST_F(DecoderTest, JpegDamageAndTruncation) {
    JpegDecoder decoder;
    EXPECT_THROW(decoder.Decode(Write("text.jpg", {'n', 'o', 't', ' ', 'j', 'p', 'g'}), PictureFormat::Jpeg, {}),
                 PictureError);
    EXPECT_THROW(decoder.Decode(Write("empty.jpg", {}), PictureFormat::Jpeg, {}), PictureError);
    EXPECT_THROW(decoder.Decode(dir_.File("missing.jpg"), PictureFormat::Jpeg, {}), PictureError);
    // A file cut short still gives a picture of the full size, top rows intact. Noise below the
    // red band makes the entropy-coded data most of the file.
    Bitmap32 picture(128, 128);
    FillRect(picture, {0, 0, 128, 16}, 0xFFFF0000u);
    // One byte for each pixel of rows 16 to 127. Multiplying it by 0x010101 repeats it in red,
    // green and blue, so 0x5A becomes the grey 0xFF5A5A5A.
    const std::vector<uint8_t> noise = test::NoiseBytes(128 * 112);
    for (int y = 16; y < 128; ++y)
        for (int x = 0; x < 128; ++x) picture.SetPixel(x, y, 0xFF000000u | noise[(y - 16) * 128 + x] * 0x010101u);
    std::vector<uint8_t> bytes = test::EncodeJpeg(picture);
    bytes.resize(bytes.size() * 2 / 3);
    const DecodedPicture p = decoder.Decode(Write("cut.jpg", bytes), PictureFormat::Jpeg, {});
    EXPECT_EQ(p.Pixels.Width(), 128);
    EXPECT_TRUE(Near(p.Pixels.Pixel(5, 5), 0xFFFF0000u, 3)) << "top row kept";
}

// The reason says what is wrong with the file in words, not which decoder function failed.
TEST_F(DecoderTest, JpegErrorsSayWhatIsWrong) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // The last case starts with the JPEG start marker FF D8 and a frame header FF C0 whose
    // two-byte length breaks off after one byte. It is therefore recognised as a JPEG but reported
    // as damaged. Its expected text ends at the open parenthesis because the detail that follows
    // is left unchecked.
    const Case cases[] = {
        {"text.jpg", {'t', 'i', 't', 'l', 'e', ' ', '=', ' ', '1'}, ": not a JPEG file"},
        {"empty.jpg", {}, ": empty file"},
        {"cut.jpg", {0xFF, 0xD8, 0xFF, 0xC0, 0x00}, ": damaged JPEG file ("},
    };
    JpegDecoder decoder;
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        try {
            decoder.Decode(path, PictureFormat::Jpeg, {});
            ADD_FAILURE() << c.name << " decoded";
        } catch (const PictureError& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 can only match at the very start, so this
            // demands that the message begins with the path followed by the reason.
            EXPECT_EQ(message.rfind(path + c.reason, 0), 0u) << message;
            // TurboJPEG's function names begin with "tj", so finding those letters would mean that
            // a function name had reached the message.
            EXPECT_EQ(message.find("tj"), std::string::npos) << message;
        }
    }
}

// The pixel limit counts the decoded picture: a 12000 x 9000 photograph (108 megapixels) decodes
// scaled for any screen, by as much as the screen allows and by at least 7/8 (82.7 megapixels).
TEST_F(DecoderTest, JpegAboveThePixelLimitDecodesScaled) {
    std::vector<uint8_t> bytes = test::EncodeJpeg(Quadrants());
    // The frame header (SOF0: FF C0, length, precision, height, width) claims 12000 x 9000; the
    // data of 64 x 48 runs out early, which the decoder takes as a damaged file and fills.
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            // Both sizes are stored high byte first, height before width: 9000 is 0x2328 and
            // becomes 23 28, 12000 is 0x2EE0 and becomes 2E E0.
            bytes[i + 5] = 9000 >> 8, bytes[i + 6] = 9000 & 0xFF, bytes[i + 7] = 12000 >> 8, bytes[i + 8] = 12000 & 0xFF;
            break;
        }
    const std::string path = Write("big.jpg", bytes);
    struct Case {
        const char* screen;
        PictureSize wanted;
        int width, height;
    };
    // Steps are again eighths, here 1500 x 1125. One step covers 1440 x 1080. For 7680 x 5760 five
    // steps give a width of only 7500, so six are needed. The last screen would want the full
    // size, but that exceeds the pixel limit, so the limit wins over the wish and seven steps
    // remain.
    const Case cases[] = {
        {"1080p", {1440, 1080}, 1500, 1125},
        {"8K", {7680, 5760}, 12000 * 3 / 4, 9000 * 3 / 4},
        {"wider than the picture", {20000, 15000}, 12000 * 7 / 8, 9000 * 7 / 8},
    };
    JpegDecoder decoder;
    for (const Case& c : cases) {
        const DecodedPicture p = decoder.Decode(path, PictureFormat::Jpeg, [&](PictureSize) { return c.wanted; });
        EXPECT_EQ(p.Natural.Width, 12000) << c.screen;
        EXPECT_EQ(p.Pixels.Width(), c.width) << c.screen;
        EXPECT_EQ(p.Pixels.Height(), c.height) << c.screen;
    }
}

TEST_F(DecoderTest, CmykJpegBecomesRgb) {
    // Inverted CMYK as Adobe writes it: bytes (255, 0, 0, 255) are red, (0, 0, 255, 128) dark blue.
    std::vector<uint8_t> cmyk(16 * 16 * 4);
    // Each pixel takes four bytes, so i / 4 is the pixel number and its remainder by 16 the
    // column. Columns 0 to 7 are red and 8 to 15 blue, which puts the colour change on a JPEG
    // block edge.
    for (size_t i = 0; i < cmyk.size(); i += 4) {
        const bool left = (i / 4) % 16 < 8;
        // With inverted values each colour is its ink times K over 255: 255 * 255 / 255 gives red
        // 255, and 255 * 128 / 255 gives blue 128, the 0x80 expected below.
        const uint8_t pixel[4] = {static_cast<uint8_t>(left ? 255 : 0), 0, static_cast<uint8_t>(left ? 0 : 255),
                                  static_cast<uint8_t>(left ? 255 : 128)};
        std::copy(pixel, pixel + 4, cmyk.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const std::vector<uint8_t> bytes = test::EncodeJpeg(cmyk.data(), 16, 16, TJPF_CMYK, 100);
    JpegDecoder decoder;
    const DecodedPicture p = decoder.Decode(Write("cmyk.jpg", bytes), PictureFormat::Jpeg, {});
    EXPECT_TRUE(Near(p.Pixels.Pixel(2, 2), 0xFFFF0000u, 3)) << "red";
    EXPECT_TRUE(Near(p.Pixels.Pixel(13, 13), 0xFF000080u, 3)) << "dark blue";
}

TEST_F(DecoderTest, PictureFilesAreNotReadThroughSymlinks) {
    const std::string real = Write("real.jpg", test::EncodeJpeg(Quadrants()));
    const std::string link = dir_.File("link.jpg");
    // Must succeed before going on: a missing file also throws PictureError, so without the link
    // the check below would pass for the wrong reason. The target is a valid JPEG, which leaves
    // the link as the only cause of failure.
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    JpegDecoder decoder;
    EXPECT_THROW(decoder.Decode(link, PictureFormat::Jpeg, {}), PictureError);
}

// A 2 x 2 frame at (1, 1) on a 4 x 3 screen, leaving row 0 and columns 0 and 3 uncovered. Indices
// run row by row: red and green at y = 1, blue and red at y = 2. The background, white, is used by
// no pixel, so uncovered places can be told from drawn ones.
test::GifSpec SmallGif() {
    test::GifSpec desc;
    desc.ScreenWidth = 4;
    desc.ScreenHeight = 3;
    desc.BackgroundIndex = 3;
    desc.Palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    desc.Left = 1;
    desc.Top = 1;
    desc.Width = 2;
    desc.Height = 2;
    desc.Indices = {0, 1, 2, 0};
    return desc;
}

TEST_F(DecoderTest, GifFirstFrameWithTransparency) {
    test::GifSpec desc = SmallGif();
    // Index 2 is blue. TransparentKey reports it as an opaque colour, 0xFF0000FF, while the
    // see-through pixels hold the same colour with alpha 0. The extra frames must not alter what
    // the first one shows.
    desc.TransparentIndex = 2;
    desc.ExtraFrames = 2;
    GifDecoder decoder;
    const DecodedPicture p = decoder.Decode(Write("t.gif", test::EncodeGif(desc)), PictureFormat::Gif, {});
    ASSERT_EQ(p.Pixels.Width(), 4);
    ASSERT_EQ(p.Pixels.Height(), 3);
    EXPECT_TRUE(p.HasAlpha);
    ASSERT_TRUE(p.TransparentKey.has_value());
    EXPECT_EQ(*p.TransparentKey, 0xFF0000FFu);
    EXPECT_EQ(p.Pixels.Pixel(0, 0), 0x000000FFu);  // outside the frame: the transparent colour, alpha 0
    EXPECT_EQ(p.Pixels.Pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(p.Pixels.Pixel(2, 1), 0xFF00FF00u);
    EXPECT_EQ(p.Pixels.Pixel(1, 2), 0x000000FFu);  // the transparent index
    EXPECT_EQ(p.Pixels.Pixel(2, 2), 0xFFFF0000u);
}

// With no transparent index the uncovered corner (0, 0) takes palette entry 3, white, and the blue
// pixel at (1, 2) stays opaque.
TEST_F(DecoderTest, GifWithoutTransparencyFillsWithItsBackgroundColour) {
    GifDecoder decoder;
    const DecodedPicture p = decoder.Decode(Write("o.gif", test::EncodeGif(SmallGif())), PictureFormat::Gif, {});
    EXPECT_FALSE(p.HasAlpha);
    EXPECT_FALSE(p.TransparentKey.has_value());
    EXPECT_EQ(p.Pixels.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(p.Pixels.Pixel(1, 2), 0xFF0000FFu);
}

// An interlaced GIF stores rows in four passes, for ten rows 0, 8, then 4, then 2, 6, then 1, 3,
// 5, 7, 9. A decoder that ignored this would show row 8's colour at y = 1.
TEST_F(DecoderTest, GifInterlacedRowsLandInPlace) {
    test::GifSpec desc;
    desc.ScreenWidth = 1;
    desc.ScreenHeight = 10;
    desc.Palette.resize(16);
    // Every entry is a different shade of blue, so a pixel's value tells which source row it came
    // from: row 9 is 144.
    for (int i = 0; i < 16; ++i) desc.Palette[i] = static_cast<uint32_t>(i * 16);
    desc.Width = 1;
    desc.Height = 10;
    for (int y = 0; y < 10; ++y) desc.Indices.push_back(static_cast<uint8_t>(y));
    desc.Interlaced = true;
    GifDecoder decoder;
    const DecodedPicture p = decoder.Decode(Write("i.gif", test::EncodeGif(desc)), PictureFormat::Gif, {});
    for (int y = 0; y < 10; ++y) EXPECT_EQ(p.Pixels.Pixel(0, y), 0xFF000000u | static_cast<uint32_t>(y * 16)) << y;
}

TEST_F(DecoderTest, GifDamage) {
    GifDecoder decoder;
    EXPECT_THROW(decoder.Decode(Write("x.gif", {'G', 'I', 'F'}), PictureFormat::Gif, {}), PictureError);
    // Header and screen only, no image.
    std::vector<uint8_t> bytes = test::EncodeGif(SmallGif());
    // Keeps the 6-byte signature, the 7-byte screen descriptor and four palette entries of 3
    // bytes, 25 bytes in all. With the trailer added the file is closed properly and lacks only a
    // frame.
    std::vector<uint8_t> noImage(bytes.begin(), bytes.begin() + 13 + 3 * 4);
    noImage.push_back(0x3B);  // trailer
    EXPECT_THROW(decoder.Decode(Write("n.gif", noImage), PictureFormat::Gif, {}), PictureError);
}

TEST_F(DecoderTest, GifCutInsideTheImageKeepsTheRowsBefore) {
    test::GifSpec desc;
    desc.ScreenWidth = 64;
    desc.ScreenHeight = 64;
    desc.Palette = {0x000000, 0xFF0000, 0x0000FF};
    desc.BackgroundIndex = 2;  // blue, used by no pixel of the image
    desc.Width = 64;
    desc.Height = 64;
    // The first row red, then black and red noise: noise compresses badly, so the image data is
    // most of the file and cutting it in half loses the bottom rows.
    const std::vector<uint8_t> noise = test::NoiseBytes(64 * 64);
    // The first 64 indices fill row 0 with red. The lowest bit of the noise then picks black or
    // red, never the blue of the background, so blue in the result marks a row that was lost.
    for (size_t i = 0; i < noise.size(); ++i) desc.Indices.push_back(i < 64 ? 1 : noise[i] & 1);
    std::vector<uint8_t> bytes = test::EncodeGif(desc);
    bytes.resize(bytes.size() / 2);
    GifDecoder decoder;
    const DecodedPicture p = decoder.Decode(Write("cut.gif", bytes), PictureFormat::Gif, {});
    EXPECT_EQ(p.Pixels.Width(), 64);
    EXPECT_EQ(p.Pixels.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.Pixels.Pixel(63, 0), 0xFFFF0000u);
    EXPECT_EQ(p.Pixels.Pixel(0, 63), 0xFF0000FFu);  // a lost row shows the background colour
}

// A screen of 0 x 0 is replaced by the far corner of the frame, offset included: left 1 plus width
// 2 gives 3, and the same for the height.
TEST_F(DecoderTest, GifWithoutScreenSizeTakesTheFrameExtent) {
    test::GifSpec desc = SmallGif();
    desc.ScreenWidth = 0;
    desc.ScreenHeight = 0;
    GifDecoder decoder;
    const DecodedPicture p = decoder.Decode(Write("z.gif", test::EncodeGif(desc)), PictureFormat::Gif, {});
    EXPECT_EQ(p.Pixels.Width(), 3);
    EXPECT_EQ(p.Pixels.Height(), 3);
}

TEST(PictureFormat, ByExtension) {
    struct Case {
        const char* ext;
        std::optional<PictureFormat> format;
    };
    // Case and a leading dot do not matter, but the rest must match as a whole: .jpgx is not taken
    // for .jpg. An empty extension or a lone dot gives no format.
    const Case cases[] = {
        {".bmp", PictureFormat::Bmp},  {"RLE", PictureFormat::Bmp},       {".Dib", PictureFormat::Bmp},
        {".ico", PictureFormat::Icon}, {".WMF", PictureFormat::Metafile}, {"emf", PictureFormat::Metafile},
        {".jpg", PictureFormat::Jpeg}, {".JPEG", PictureFormat::Jpeg},    {"jpe", PictureFormat::Jpeg},
        {".jfif", PictureFormat::Jpeg}, {".tif", PictureFormat::Tiff},    {".TIFF", PictureFormat::Tiff},
        {".fax", PictureFormat::Tiff}, {".png", PictureFormat::Png},      {".GIF", PictureFormat::Gif},
        {".xyz", std::nullopt},        {"", std::nullopt},                {".", std::nullopt},
        {".jpgx", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PictureFormatForExtension(c.ext), c.format) << c.ext;
}

TEST_F(DecoderTest, ReaderPicksTheDecoderByExtension) {
    const PictureReader reader(nullptr);
    // The file name has no extension of its own, so only the one passed to Read can decide. The
    // same JPEG bytes thus succeed as .JPG and fail as .gif.
    const std::string jpeg = Write("item", test::EncodeJpeg(Quadrants()));
    EXPECT_EQ(reader.Read(jpeg, ".JPG").Pixels.Width(), 64);
    EXPECT_THROW(reader.Read(jpeg, ".gif"), PictureError);  // decoded as what the extension says
    EXPECT_THROW(reader.Read(jpeg, ".png"), PictureError);  // no decoder for PNG without the host layer
    EXPECT_THROW(reader.Read(jpeg, ".txt"), PictureError);
}

// Exactly 100,000,000 pixels pass and 10001 x 10000 is refused. A side of 32769 is refused even
// when the area is tiny, and zero or negative sides are refused too.
TEST(CheckPictureSize, Limits) {
    EXPECT_NO_THROW(CheckPictureSize("p", 6000, 4000));
    EXPECT_NO_THROW(CheckPictureSize("p", 10000, 10000));
    EXPECT_THROW(CheckPictureSize("p", 10001, 10000), PictureError);
    EXPECT_THROW(CheckPictureSize("p", 32769, 1), PictureError);
    EXPECT_THROW(CheckPictureSize("p", 0, 5), PictureError);
    EXPECT_THROW(CheckPictureSize("p", 5, -1), PictureError);
}

// Gives each pixel of the small test pictures its own alpha over one fixed colour, so swapped rows
// or columns show up: (2, 1) has 121 and is 0x79102030. The sum has to stay within 255 to fit the
// top byte, which limits x to 4.
uint32_t AlphaRamp(int x, int y) { return static_cast<uint32_t>(x * 60 + y) << 24 | 0x00102030u; }

TEST(TakeBmp32Alpha, CopiesTheFourthByteInBothRowOrders) {
    for (bool topDown : {false, true}) {
        const std::vector<uint8_t> file = test::MakeBmp32(3, 2, AlphaRamp, topDown);
        Bitmap32 pixels(3, 2);
        // Starts with the ramp's colour at alpha 255, a value the ramp does not reach at this
        // size. Each pixel must therefore change, and only in its alpha.
        FillRect(pixels, pixels.BoundsRect(), 0xFF102030u);
        ASSERT_TRUE(TakeBmp32Alpha(file, pixels)) << topDown;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(pixels.Pixel(x, y), AlphaRamp(x, y)) << x << "," << y;
    }
}

TEST(TakeBmp32Alpha, KeepsTheAlphaOfAV5HeaderWithAnAlphaMask) {
    // The form GIMP and ImageMagick write: the alpha mask names where the opacity sits.
    struct Case {
        uint32_t alpha, red, green, blue;
    };
    // The second layout keeps alpha in the lowest byte: 0x3C102030 is stored as the word
    // 0x1020303C. Taking the highest byte regardless of the mask would give the red 0x10 in place
    // of the alpha 0x3C.
    for (const Case c : {Case{0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},
                         Case{0x000000FFu, 0xFF000000u, 0x00FF0000u, 0x0000FF00u}}) {
        const std::vector<uint8_t> file = test::MakeBmp32V5(3, 2, AlphaRamp, c.alpha, c.red, c.green, c.blue);
        Bitmap32 pixels(3, 2);
        FillRect(pixels, pixels.BoundsRect(), 0xFF102030u);
        ASSERT_TRUE(TakeBmp32Alpha(file, pixels)) << std::hex << c.alpha;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(pixels.Pixel(x, y), AlphaRamp(x, y)) << x << "," << y;
    }
}

// All four calls get the same bitmap and it is compared once at the end, so a refused file must
// not have changed any pixel, even when just its last byte is missing.
TEST(TakeBmp32Alpha, LeavesOtherFilesAlone) {
    Bitmap32 pixels(3, 2);
    FillRect(pixels, pixels.BoundsRect(), 0xFF102030u);
    const Bitmap32 before = pixels;
    const std::vector<uint8_t> file = test::MakeBmp32(3, 2, AlphaRamp);
    EXPECT_FALSE(TakeBmp32Alpha(test::MakeBmp(3, 2, [](int, int) { return 0x123456u; }), pixels));  // 24-bit
    EXPECT_FALSE(TakeBmp32Alpha(test::MakeBmp32(4, 2, AlphaRamp), pixels));                         // other size
    EXPECT_FALSE(TakeBmp32Alpha(std::span(file).first(file.size() - 1), pixels));                  // cut short
    EXPECT_FALSE(TakeBmp32Alpha(std::span(file).first(20), pixels));
    EXPECT_EQ(pixels, before);
}

}  // namespace
}  // namespace qs
