/*
 * Checks reading the EXIF orientation of a JPEG and turning the picture upright. Each case starts
 * from a four-colour picture stored the way a camera would for one orientation, encoded and given
 * a hand-built EXIF segment. TurnUpright's result is then decoded without regard to the tag, so
 * the colours show whether the pixels themselves were turned. Further tests cover the lossless and
 * re-encoded results, files that need no turn, and damaged input.
 */
#include "display/JpegOrientation.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>

#include "PictureFixtures.h"
#include "display/PictureDecoder.h"

namespace qs {
namespace {

using test::EncodeJpeg;
using test::Near;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Four quadrants: top-left, top-right, bottom-left, bottom-right.
using Quadrants = std::array<uint32_t, 4>;
constexpr Quadrants kUpright = {kRed, kGreen, kBlue, kWhite};

// Each pixel picks its quadrant by adding 2 for the lower half and 1 for the right half. In a 64 x
// 32 picture, (40, 5) gives 0 + 1, the top-right colour.
Bitmap32 QuadrantPicture(int w, int h, const Quadrants& q) {
    Bitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, q[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)]);
    return b;
}

// An EXIF APP1 segment holding only the orientation tag, in either byte order.
std::vector<uint8_t> ExifSegment(int orientation, bool bigEndian) {
    std::vector<uint8_t> tiff = bigEndian
        ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                               0, static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0}
        : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                               static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
    // The segment length counts its own two bytes and the six of the Exif identifier but not the
    // FF E1 marker: 2 + 6 + 26 = 34.
    const size_t length = 2 + 6 + tiff.size();
    const uint8_t head[] = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                            'E', 'x', 'i', 'f', 0, 0};
    // Offsets inside the TIFF block count from its own first byte, so putting the header in front
    // leaves the directory offset of 8 valid.
    tiff.insert(tiff.begin(), std::begin(head), std::end(head));
    return tiff;
}

std::vector<uint8_t> WithExif(std::vector<uint8_t> jpeg, int orientation, bool bigEndian = true) {
    const std::vector<uint8_t> seg = ExifSegment(orientation, bigEndian);
    // Goes right after the two-byte FF D8 start marker, which must stay first in the file.
    jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
    return jpeg;
}

Bitmap32 Decode(const std::vector<uint8_t>& jpeg) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs);
    Bitmap32 b(w, h);
    // A pitch of 0 means tightly packed rows. BGRA byte order matches the 0xAARRGGBB pixels on a
    // little-endian machine, with alpha filled as opaque.
    const int rc = tjDecompress2(tj, jpeg.data(), jpeg.size(), reinterpret_cast<uint8_t*>(b.Bits()), w, 0, h,
                                 TJPF_BGRA, 0);
    tjDestroy(tj);
    // Checked only after the handle is destroyed, so a failure doesn't leak it. EXPECT is used
    // because ASSERT can't return from a function that yields a value.
    EXPECT_EQ(rc, 0);
    return b;
}

// Samples the middle of each quadrant, away from the JPEG's blurred borders.
void ExpectQuadrants(const Bitmap32& b, const Quadrants& q) {
    const int xs[] = {b.Width() / 4, b.Width() * 3 / 4}, ys[] = {b.Height() / 4, b.Height() * 3 / 4};
    // Index i runs in Quadrants order: i % 2 picks the column and i / 2 the row. For 64 x 32 the
    // samples are (16, 8), (48, 8), (16, 24) and (48, 24). The tolerance of 12 allows for JPEG
    // loss.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(b.Pixel(xs[i % 2], ys[i / 2]), q[i], 12)) << "quadrant " << i;
}

// Orientation 6 is shown by a quarter turn clockwise, so the stored bottom-left red ends up top
// left and the stored top-left green ends up top right, as in kUpright.
struct OrientationCase {
    int Orientation;
    Quadrants Stored;  // what the camera wrote so that the orientation shows kUpright
};

// Worked out by hand from the EXIF definitions of the eight orientations.
constexpr OrientationCase kCases[] = {
    {2, {kGreen, kRed, kWhite, kBlue}}, {3, {kWhite, kBlue, kGreen, kRed}}, {4, {kBlue, kWhite, kRed, kGreen}},
    {5, {kRed, kBlue, kGreen, kWhite}}, {6, {kGreen, kWhite, kRed, kBlue}}, {7, {kWhite, kGreen, kBlue, kRed}},
    {8, {kBlue, kRed, kWhite, kGreen}},
};

// Orientations 5 to 8 include a quarter turn or a transposition, so width and height change
// places.
bool SwapsSides(int orientation) { return orientation >= 5; }

std::vector<uint8_t> CameraJpeg(const OrientationCase& c, int uprightW, int uprightH, bool bigEndian = true) {
    // The caller gives the upright size; a 64 x 32 picture with orientation 6 is therefore stored
    // as 32 x 64.
    const int w = SwapsSides(c.Orientation) ? uprightH : uprightW, h = SwapsSides(c.Orientation) ? uprightW : uprightH;
    return WithExif(EncodeJpeg(QuadrantPicture(w, h, c.Stored)), c.Orientation, bigEndian);
}

TEST(JpegOrientation, EveryOrientationTurnsUprightLosslesslyOnWholeBlocks) {
    for (const OrientationCase& c : kCases) {
        SCOPED_TRACE(c.Orientation);
        // Even orientations are written big-endian and odd ones little-endian, so both byte orders
        // are read. Both sides are multiples of 16, which leaves no partial blocks at the edges.
        const std::vector<uint8_t> camera = CameraJpeg(c, 64, 32, c.Orientation % 2 == 0);
        ASSERT_EQ(ExifOrientation(camera), c.Orientation);
        const std::optional<UprightJpeg> upright = TurnUpright(camera);
        ASSERT_TRUE(upright);
        EXPECT_TRUE(upright->Lossless);
        EXPECT_EQ(upright->FromOrientation, c.Orientation);
        // The tag must read 1 afterwards, or a viewer that honours it would turn the picture a
        // second time. The former value stays available through TurnedFromOrientation.
        EXPECT_EQ(ExifOrientation(upright->Bytes), 1);
        EXPECT_EQ(TurnedFromOrientation(upright->Bytes), c.Orientation);
        const Bitmap32 shown = Decode(upright->Bytes);
        EXPECT_EQ(shown.Width(), 64);
        EXPECT_EQ(shown.Height(), 32);
        ExpectQuadrants(shown, kUpright);
    }
}

TEST(JpegOrientation, LosslessTurnKeepsTheCodedBlocks) {
    // Turning back with the inverse operation must give the camera's own pixels, bit for bit.
    constexpr int kInverse[9] = {0, 0, TJXOP_HFLIP, TJXOP_ROT180, TJXOP_VFLIP, TJXOP_TRANSPOSE, TJXOP_ROT270,
                                 TJXOP_TRANSVERSE, TJXOP_ROT90};
    for (const OrientationCase& c : kCases) {
        SCOPED_TRACE(c.Orientation);
        const std::vector<uint8_t> camera = CameraJpeg(c, 48, 32);
        const std::optional<UprightJpeg> upright = TurnUpright(camera);
        ASSERT_TRUE(upright && upright->Lossless);
        tjhandle tj = tjInitTransform();
        tjtransform back{};
        // Mirrors and transpositions undo themselves; only the quarter turns need the opposite
        // one. Orientation 6 was turned 90 degrees clockwise, so ROT270 takes it back.
        back.op = kInverse[c.Orientation];
        // Makes the transform fail if a partial block can't be moved exactly, instead of leaving
        // it untransformed at the edge.
        back.options = TJXOPT_PERFECT;
        unsigned char* out = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjTransform(tj, upright->Bytes.data(), upright->Bytes.size(), 1, &out, &size, &back, 0), 0);
        // The buffer was allocated by TurboJPEG, so its bytes are copied out before tjFree
        // releases it.
        const std::vector<uint8_t> returned(out, out + size);
        tjFree(out);
        tjDestroy(tj);
        const Bitmap32 a = Decode(camera), b = Decode(returned);
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        // Compares decoded pixels rather than file bytes, since the headers may differ. The size
        // checks above keep the range within both bitmaps.
        EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + a.Width() * a.Height(), b.Bits()));
    }
}

TEST(JpegOrientation, PartialEdgeBlocksAreReencodedAndKeepTheirExif) {
    for (const OrientationCase& c : kCases) {
        SCOPED_TRACE(c.Orientation);
        const std::vector<uint8_t> camera = CameraJpeg(c, 60, 36);  // not multiples of 8
        const std::optional<UprightJpeg> upright = TurnUpright(camera);
        ASSERT_TRUE(upright);
        const Bitmap32 shown = Decode(upright->Bytes);
        EXPECT_EQ(shown.Width(), 60);
        EXPECT_EQ(shown.Height(), 36);
        ExpectQuadrants(shown, kUpright);
        EXPECT_EQ(ExifOrientation(upright->Bytes), 1);
        EXPECT_EQ(TurnedFromOrientation(upright->Bytes), c.Orientation);
    }
    // Turning by 90 degrees would move the partial edge blocks into the picture.
    const std::optional<UprightJpeg> turned = TurnUpright(CameraJpeg(kCases[4], 60, 36));
    // Confirms that kCases[4] is still the entry for orientation 6; reordering the table would
    // make the next check cover another turn.
    ASSERT_EQ(turned->FromOrientation, 6);
    EXPECT_FALSE(turned->Lossless);
}

TEST(JpegOrientation, UprightOrUntaggedFilesStayAsTheyAre) {
    const std::vector<uint8_t> plain = EncodeJpeg(QuadrantPicture(16, 16, kUpright));
    EXPECT_EQ(ExifOrientation(plain), 1);
    EXPECT_FALSE(TurnUpright(plain));
    EXPECT_FALSE(TurnUpright(WithExif(plain, 1)));
    EXPECT_FALSE(TurnUpright(WithExif(plain, 9)));  // out of range: treated as untagged
    EXPECT_FALSE(TurnedFromOrientation(plain));
}

TEST(JpegOrientation, DamagedHeadersReadAsUntagged) {
    const std::vector<uint8_t> tagged = WithExif(EncodeJpeg(QuadrantPicture(16, 16, kUpright)), 6);
    const std::vector<uint8_t> cases[] = {
        {},
        {0xFF, 0xD8},
        std::vector<uint8_t>(tagged.begin(), tagged.begin() + 20),  // EXIF cut short
        [&] {  // IFD offset far outside the segment
            std::vector<uint8_t> b = tagged;
            // Skips the start marker (2), segment marker and length (4), Exif identifier (6) and
            // the first four TIFF bytes, reaching the high byte of the big-endian directory
            // offset: 8 becomes 0x7F000008.
            b[2 + 4 + 6 + 4] = 0x7F;
            return b;
        }(),
        [&] {  // the tag with a type other than SHORT
            std::vector<uint8_t> b = tagged;
            // TIFF byte 13 is the low byte of the tag's big-endian type field; 4 is LONG instead
            // of SHORT.
            b[2 + 4 + 6 + 13] = 4;
            return b;
        }(),
    };
    for (const auto& bytes : cases) EXPECT_EQ(ExifOrientation(bytes), 1) << bytes.size();
}

TEST(JpegOrientation, TaggedBytesThatAreNoPictureFail) {
    // Noise compresses poorly, so nearly the whole file is scan data and the cut below falls
    // there, not in the headers.
    std::vector<uint8_t> broken = WithExif(EncodeJpeg(test::NoiseBytes(300 * 180 * 3).data(), 300, 180, TJPF_RGB), 6);
    broken.resize(broken.size() * 2 / 3);  // the scan is cut: not decodable whole
    std::vector<uint8_t> header = ExifSegment(6, true);
    // A start marker and a tag of 6 but no image data: a turn is called for and can't be done, so
    // it has to throw rather than return empty as for an untagged file.
    header.insert(header.begin(), {0xFF, 0xD8});
    EXPECT_THROW(TurnUpright(header), PictureError);
    // A cut scan still decodes what came before the damage, as the player shows it.
    EXPECT_NO_THROW(TurnUpright(broken));
}

}  // namespace
}  // namespace qs
