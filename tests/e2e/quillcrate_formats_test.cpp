// Photos and clips as phones, cameras and the web write them: HEIC, AVIF, WebP, JPEG XL, TIFF and
// 16-bit PNG built into shows (rendered as the player shows them), colour profiles converted to
// sRGB, a parallel build equal to a one-thread build, Ctrl-C during a build, and MP4/WebM clips
// from a folder playing in the running show under Xvfb.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "HeifBoxes.h"
#include "Player.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace e2e;
using test::Player;
using test::RunProcess;
using test::TempDir;

const std::string kQuillcrate = std::string(QS_BIN_DIR) + "/quillcrate";
const std::string kPlayer = std::string(QS_BIN_DIR) + "/quillsaver";
// The colour profile tests look for a98.icc here and skip when it is absent, while the format and
// clip tests do without this folder.
const std::string kProfiles = "/usr/share/color/icc/ghostscript/";  // Ghostscript's (libgs-common)

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
using Quadrants = std::array<QRgb, 4>;  // top-left, top-right, bottom-left, bottom-right
// Index q means column q % 2 and row q / 2, and the sampling loops rely on that. Turning
// kStoredForSix a quarter clockwise brings its bottom left (red) to the top left and its top left
// (green) to the top right, which gives kUpright again.
constexpr Quadrants kUpright = {kRed, kGreen, kBlue, kWhite};
// What a camera holding the picture turned a quarter clockwise stores for EXIF orientation 6.
constexpr Quadrants kStoredForSix = {kGreen, kWhite, kRed, kBlue};
// What a front camera stores: the upright picture with left and right exchanged.
constexpr Quadrants kStoredMirrored = {kGreen, kRed, kWhite, kBlue};
// The sides differ so that a quarter turn shows in the size too: the upright picture is 64x32, the
// one stored for orientation 6 is 32x64.
constexpr int kWidth = 64, kHeight = 32;

// ASSERT_EQ returns from Make alone. A tool that fails marks the test as failed, but the caller
// carries on with its next step.
void Make(const std::vector<std::string>& args) {
    const auto r = RunProcess(args);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
}

void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Writes a PNG of four flat colours and returns its path. PNG is lossless, so later losses come
// from the format under test and not from this source picture.
std::string Quadrant(const TempDir& dir, const std::string& name, const Quadrants& q, int w, int h) {
    EnsureQtCore();
    QImage image(w, h, QImage::Format_RGB32);
    // The row adds 0 or 2 and the column 0 or 1: in a 64x32 picture, pixel (40, 10) gives 0 + 1
    // and takes q[1], the top right colour.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, q[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)]);
    const std::string path = dir.File(name + ".png");
    image.save(QString::fromStdString(path));
    return path;
}

// One row of kFormats: a fixture together with what the build must report, store and show for it.
struct FormatCase {
    const char* Name;
    const char* File;       // the fixture's name, its extension the format's
    bool Turned;            // stored as a camera held it, with the format's own orientation tag
    // A value of .png also switches the test to checking transparency in the stored picture.
    const char* Stored;     // the extension the package records
    int Tolerance;          // lossy formats move flat colours a little at the quadrant edges
};

// The position of a row is also its item number in the show, because the manifest lists the files
// in this order. A new row needs a step in FormatFiles that writes a file of the same name.
constexpr FormatCase kFormats[] = {
    {"HEIC", "photo.heic", false, ".jpg", 24},      {"AVIF", "photo.avif", false, ".jpg", 24},
    {"WebP", "photo.webp", false, ".jpg", 24},      {"WebP lossless", "lossless.webp", false, ".jpg", 8},
    {"WebP with EXIF orientation 6", "turned.webp", true, ".jpg", 24},
    {"JPEG XL", "photo.jxl", false, ".jpg", 8},     {"TIFF", "scan.tiff", false, ".jpg", 8},
    {"TIFF orientation 6", "turned.tif", true, ".jpg", 8},
    {"HEIC with irot", "turned.heic", true, ".jpg", 24},
    {"HEIC with imir", "mirrored.heic", true, ".jpg", 24},
    // As phones write it: the turn in irot and again in EXIF, which must not turn it twice.
    {"HEIC with irot and EXIF orientation 6", "phone.heic", true, ".jpg", 24},
    {"JPEG XL with orientation 6", "turned.jxl", true, ".jpg", 24},
    {"16-bit PNG", "deep.png", false, ".jpg", 8},   {"WebP with alpha", "alpha.webp", false, ".png", 8},
};

// Every fixture of kFormats, written once by ImageMagick, ffmpeg, exiftool and cjxl (libjxl-tools);
// irot and imir added by HeifBoxes.h, since no encoder at hand writes them.
const TempDir& FormatFiles() {
    // Declared before made, so the folder exists when the lambda below writes into it. Being
    // static, it outlives the tests that share the fixtures.
    static TempDir dir;
    // The initialiser of a local static runs once, so the slow encoders run on the first call and
    // later calls only return the folder.
    static const bool made = [] {
        const std::string upright = Quadrant(dir, "upright", kUpright, kWidth, kHeight);
        // Width and height are exchanged because this picture lies on its side; the turn brings it
        // back to 64x32.
        const std::string stored = Quadrant(dir, "stored6", kStoredForSix, kHeight, kWidth);
        const std::string mirrored = Quadrant(dir, "mirrored", kStoredMirrored, kWidth, kHeight);
        // ImageMagick picks the output format from the extension of the target name, so the name
        // alone decides between HEIC, AVIF, WebP and TIFF.
        const auto convert = [&](const std::string& from, std::vector<std::string> options, const std::string& to) {
            std::vector<std::string> args{"convert", from};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(dir.File(to));
            Make(args);
        };
        convert(upright, {"-quality", "90"}, "photo.heic");
        convert(upright, {"-quality", "90"}, "photo.avif");
        convert(upright, {"-quality", "90"}, "photo.webp");
        convert(upright, {"-define", "webp:lossless=true"}, "lossless.webp");
        convert(stored, {"-quality", "90"}, "turned.webp");
        // With -n the 6 is taken as the raw tag value rather than as a description, and
        // -overwrite_original keeps exiftool from leaving a backup copy beside the file.
        Make({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", dir.File("turned.webp")});
        convert(upright, {}, "scan.tiff");
        // RightTop is ImageMagick's name for orientation 6, so no exiftool step is needed here.
        convert(stored, {"-orient", "RightTop"}, "turned.tif");
        // Depth and colour type are forced to 16-bit RGB, since a picture of four flat colours
        // could otherwise be written in a smaller form and would not test 16-bit input.
        convert(upright, {"-depth", "16", "-define", "png:bit-depth=16", "-define", "png:color-type=2"}, "deep.png");
        // Columns 0 to 31 get alpha 1 and columns 32 to 63 get 0.5, which is about 128 of 255.
        // Lossless coding keeps those values exact enough for the narrow check on alpha.
        convert(upright, {"-alpha", "set", "-channel", "A", "-fx", "i < w/2 ? 1 : 0.5", "+channel",
                          "-define", "webp:lossless=true"}, "alpha.webp");
        // Distance 0 is lossless JPEG XL, which is why this row can have the small tolerance of 8.
        Make({"ffmpeg", "-v", "error", "-y", "-i", upright, "-c:v", "libjxl", "-distance", "0", dir.File("photo.jxl")});
        // irot 3 (three quarter turns anticlockwise) is the quarter clockwise of EXIF 6; imir 1
        // exchanges left and right.
        const auto withProperty = [&](const std::string& name, const std::vector<uint8_t>& box) {
            // The file is read, given the extra box and written back under the same name, so the
            // convert step for it must come first.
            const std::string path = dir.File(name);
            test::WriteFileBytes(path, test::WithPrimaryItemProperty(test::ReadFileBytes(path), box));
        };
        convert(stored, {"-quality", "90"}, "turned.heic");
        withProperty("turned.heic", test::IrotBox(3));
        convert(mirrored, {"-quality", "90"}, "mirrored.heic");
        withProperty("mirrored.heic", test::ImirBox(1));
        // This file carries the turn twice over. Applying both would leave blue at the top left
        // where red belongs, so the colour check tells one turn from two.
        convert(stored, {"-quality", "90"}, "phone.heic");
        Make({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", dir.File("phone.heic")});
        withProperty("phone.heic", test::IrotBox(3));
        // A camera JPEG turned by EXIF, transcoded losslessly: cjxl puts the turn in the header.
        convert(stored, {"-quality", "92"}, "turned.jpg");
        // The tag has to be in the JPEG before cjxl runs, because cjxl takes the turn from there.
        Make({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", dir.File("turned.jpg")});
        Make({"cjxl", "--quiet", "--lossless_jpeg=1", dir.File("turned.jpg"), dir.File("turned.jxl")});
        // The value itself means nothing; the static only needs one for its initialiser to run.
        return true;
    }();
    (void)made;
    return dir;
}

// Item numbers follow the order of files. The extra text goes ahead of [header] because in TOML a
// key written after a table header belongs to that table. Paths are put between quotes as they
// are, so they must hold no quote or backslash.
std::string Manifest(const std::vector<std::string>& files, const std::string& extra = {}) {
    std::string text = extra + "\n[header]\nSizeMode = 2\nBackColor1 = 0x00808080\n";
    for (const auto& f : files) text += "\n[[images]]\nfile = \"" + f + "\"\n";
    return text;
}

// Takes a manifest or a folder as input and returns the result unchecked, so that tests can also
// examine builds that are meant to fail. Extra options go at the end of the command line.
test::ProcessResult Build(const std::string& input, const std::string& show, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{kQuillcrate, "build", input, "-o", show, "--player", kPlayer};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProcess(args);
}

// Renders one item to a PNG beside the show and loads it. The item number is in the file name, so
// a second render of the same item replaces the first. EXPECT_EQ is used because ASSERT_EQ cannot
// stand in a function that returns a value.
QImage Render(const std::string& show, int item, int w = kWidth, int h = kHeight) {
    const std::string out = show + "-" + std::to_string(item) + ".png";
    const auto r = RunProcess({kQuillcrate, "render", show, "--item", std::to_string(item), "--size",
                               std::to_string(w) + "x" + std::to_string(h), "--defaults", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_RGB32);
}

// Gives the bytes of the item as the package holds them, which lets a test tell a file stored
// untouched from one that was encoded again. Calls may share one out path, as the bytes are read
// before returning.
std::vector<uint8_t> Extracted(const std::string& show, int item, const std::string& out) {
    const auto r = RunProcess({kQuillcrate, "extract", show, "--item", std::to_string(item), "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return test::ReadFileBytes(out);
}

// Output that is not valid JSON, or has no images, gives an empty array, so callers check the size
// before they rely on the entries.
QJsonArray ListedImages(const std::string& show) {
    const auto listed = RunProcess({kQuillcrate, "list", show, "--json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(listed.out)).object()["images"].toArray();
}

::testing::AssertionResult Close(QRgb a, QRgb b, int tolerance) {
    // Returning an AssertionResult instead of a bool puts both colours, in hexadecimal, and the
    // tolerance into the failure message.
    if (Near(a, b, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << a << " is not " << b << " (within " << std::dec << tolerance << ")";
}

// Builds all rows of kFormats into one show, then checks each item three ways: the listed
// extension, the build's report and the colour in the middle of each quadrant.
TEST(QuillcrateFormats, EachFormatRendersUprightInItsColours) {
    const TempDir& files = FormatFiles();
    TempDir dir;
    std::vector<std::string> paths;
    for (const FormatCase& c : kFormats) paths.push_back(files.File(c.File));
    WriteText(dir.File("show.toml"), Manifest(paths));
    const auto built = Build(dir.File("show.toml"), dir.File("show.bin"));
    ASSERT_EQ(built.status, 0) << built.err;
    const QJsonArray images = ListedImages(dir.File("show.bin"));
    // Fatal on purpose: the loop uses i as an index into both images and kFormats, so the two must
    // have the same length.
    ASSERT_EQ(images.size(), static_cast<int>(std::size(kFormats)));
    for (int i = 0; i < images.size(); ++i) {
        const FormatCase& c = kFormats[i];
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(images[i].toObject()["Extension"].toString().toStdString(), c.Stored);
        EXPECT_NE(built.out.find("images[" + std::to_string(i) + "]: "), std::string::npos) << built.out;
        // For a turned picture the report must go on to give the full path after the item number;
        // for the others the item number is enough.
        if (c.Turned) {
            EXPECT_NE(built.out.find("images[" + std::to_string(i) + "]: " + paths[i] + ": "), std::string::npos);
        }
        const QImage shown = Render(dir.File("show.bin"), i);
        ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
        // The samples are the quadrant centres, x 16 and 48, y 8 and 24, as far as possible from
        // the edges where lossy coding mixes neighbouring colours.
        const int xs[] = {kWidth / 4, kWidth * 3 / 4}, ys[] = {kHeight / 4, kHeight * 3 / 4};
        const bool alpha = c.Stored == std::string(".png");
        // The alpha picture: its right half half transparent, kept so in the package's PNG.
        const std::vector<uint8_t> stored = Extracted(dir.File("show.bin"), i, dir.File("item"));
        const QImage png = QImage::fromData(stored.data(), static_cast<int>(stored.size()));
        for (int q = 0; q < 4; ++q) {
            if (alpha) {
                // pixel() returns colour that is not premultiplied, so a half transparent green
                // still reads as full green and can be compared with kUpright.
                const QRgb p = png.pixel(xs[q % 2], ys[q / 2]);
                EXPECT_TRUE(Close(p, kUpright[q], c.Tolerance)) << "quadrant " << q;
                EXPECT_NEAR(qAlpha(p), q % 2 == 0 ? 255 : 128, 2) << "quadrant " << q;
                // The half transparent quadrants are checked in the stored PNG only; in the
                // rendered picture they have no colour of their own to compare with.
                if (q % 2 == 1) continue;
            }
            EXPECT_TRUE(Close(shown.pixel(xs[q % 2], ys[q / 2]), kUpright[q], c.Tolerance)) << "quadrant " << q;
        }
    }
}

// The counterpart of the upright test: with the option set, the picture must come out as it lies
// in the file.
TEST(QuillcrateFormats, KeepOrientationLeavesIrotAndTheJpegXlTurnUnapplied) {
    const TempDir& files = FormatFiles();
    TempDir dir;
    WriteText(dir.File("show.toml"), Manifest({files.File("turned.heic"), files.File("turned.jxl")}));
    const auto built = Build(dir.File("show.toml"), dir.File("show.bin"), {"--keep-orientation"});
    ASSERT_EQ(built.status, 0) << built.err;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "HEIC with irot" : "JPEG XL with orientation 6");
        // Width and height are swapped to 32x64 to match the stored picture. The first sample, at
        // (8, 16), must then be green, where an upright picture has red at its top left.
        const QImage shown = Render(dir.File("show.bin"), i, kHeight, kWidth);
        ASSERT_EQ(shown.size(), QSize(kHeight, kWidth));
        const int xs[] = {kHeight / 4, kHeight * 3 / 4}, ys[] = {kWidth / 4, kWidth * 3 / 4};
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(Close(shown.pixel(xs[q % 2], ys[q / 2]), kStoredForSix[q], 24)) << "quadrant " << q;
    }
}

TEST(QuillcrateFormats, ADamagedPictureNamesTheFileAndTheReason) {
    TempDir dir;
    const std::vector<uint8_t> heic = test::ReadFileBytes(FormatFiles().File("photo.heic"));
    // The first half keeps the start of a real HEIC file but loses the rest, so the damage differs
    // from text.webp, which is no picture from its first byte.
    test::WriteFileBytes(dir.File("cut.heic"), std::vector<uint8_t>(heic.begin(), heic.begin() + heic.size() / 2));
    WriteText(dir.File("text.webp"), "not a picture");
    for (const char* name : {"cut.heic", "text.webp"}) {
        SCOPED_TRACE(name);
        WriteText(dir.File("show.toml"), Manifest({dir.File(name)}));
        const auto built = Build(dir.File("show.toml"), dir.File("show.bin"));
        EXPECT_EQ(built.status, 1);
        // The message names the picture by its file name without the folder, for example:
        // show.toml: images[0] (cut.heic): and then the reason.
        EXPECT_NE(built.err.find("show.toml: images[0] (" + std::string(name) + "): "), std::string::npos) << built.err;
        // One newline means one line of error, with nothing from a decoder library printed around
        // it.
        EXPECT_EQ(std::count(built.err.begin(), built.err.end(), '\n'), 1) << built.err;
        // Both rounds use the same output path, so a show left by either failed build would be
        // found here.
        EXPECT_FALSE(std::filesystem::exists(dir.File("show.bin")));
    }
}

// ---- Colour profiles

struct Tagged {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // paths below call dir.File.
    TempDir dir;
    std::string adobe = dir.File("adobe.jpg"), srgb = dir.File("srgb.jpg"), plain = dir.File("plain.jpg"),
                adobePng = dir.File("adobe.png");
    Tagged() {
        const std::string colour = "xc:rgb(90,140,120)";
        // On a picture without a profile, -profile only attaches one and leaves the numbers alone.
        // All four files thus start from 90,140,120 and differ in what the numbers mean. Sampling
        // 1x1 keeps the colour channels at full resolution.
        Make({"convert", "-size", "64x32", colour, "-quality", "100", "-sampling-factor", "1x1", "-profile",
             kProfiles + "a98.icc", adobe});
        Make({"convert", "-size", "64x32", colour, "-quality", "100", "-sampling-factor", "1x1", "-profile",
             kProfiles + "srgb.icc", srgb});
        Make({"convert", "-size", "64x32", colour, "-quality", "100", "-sampling-factor", "1x1", plain});
        Make({"convert", "-size", "64x32", colour, "-profile", kProfiles + "a98.icc", adobePng});
    }
};

// The colour an independent conversion (ImageMagick's own LittleCMS path) gives the file's centre.
QRgb ConvertedByImageMagick(const std::string& file, const TempDir& dir) {
    const std::string out = dir.File("expected.png");
    // The file already has a profile, so here -profile converts from it to sRGB. -strip then
    // removes the profile, and the pixel read below is a plain sRGB number.
    Make({"convert", file, "-profile", kProfiles + "srgb.icc", "-strip", out});
    return QImage(QString::fromStdString(out)).pixel(32, 16);
}

TEST(QuillcrateFormats, ProfileTaggedPicturesAreShownAsTheirProfileSays) {
    // Has to come before Tagged is built, since its constructor already hands this profile to
    // convert.
    if (!std::filesystem::exists(kProfiles + "a98.icc")) GTEST_SKIP() << "no Adobe RGB profile (libgs-common)";
    Tagged t;
    // The order fixes the item numbers used below: 0 is the Adobe RGB JPEG, 1 the sRGB JPEG, 2 the
    // untagged JPEG and 3 the Adobe RGB PNG.
    WriteText(t.dir.File("show.toml"), Manifest({t.adobe, t.srgb, t.plain, t.adobePng}));
    const auto built = Build(t.dir.File("show.toml"), t.dir.File("show.bin"));
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.out.find("images[0]: " + t.adobe + ": colours converted to sRGB"), std::string::npos) << built.out;

    const QRgb adobe = Render(t.dir.File("show.bin"), 0).pixel(32, 16);
    EXPECT_TRUE(Close(adobe, ConvertedByImageMagick(t.adobe, t.dir), 2));
    // A fixed value beside the ImageMagick one, so the test does not rest on that tool alone. Red
    // goes from 90 to 55, far more than the tolerance of 3, so a picture left unconverted fails.
    EXPECT_TRUE(Close(adobe, qRgb(55, 141, 119), 3));
    EXPECT_TRUE(Close(Render(t.dir.File("show.bin"), 3).pixel(32, 16), ConvertedByImageMagick(t.adobePng, t.dir), 2));
    EXPECT_EQ(ListedImages(t.dir.File("show.bin"))[3].toObject()["Extension"].toString(), ".png");
    // sRGB by profile and untagged: the numbers as they are, the files byte for byte.
    for (int item : {1, 2}) {
        SCOPED_TRACE(item);
        EXPECT_TRUE(Close(Render(t.dir.File("show.bin"), item).pixel(32, 16), qRgb(90, 140, 120), 2));
        EXPECT_EQ(Extracted(t.dir.File("show.bin"), item, t.dir.File("item")),
                  test::ReadFileBytes(item == 1 ? t.srgb : t.plain));
    }
}

TEST(QuillcrateFormats, KeepColorsStoresTaggedJpegsByteForByte) {
    if (!std::filesystem::exists(kProfiles + "a98.icc")) GTEST_SKIP() << "no Adobe RGB profile (libgs-common)";
    Tagged t;
    WriteText(t.dir.File("show.toml"), Manifest({t.adobe}));
    const auto built = Build(t.dir.File("show.toml"), t.dir.File("show.bin"), {"--keep-colors"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(Extracted(t.dir.File("show.bin"), 0, t.dir.File("item")), test::ReadFileBytes(t.adobe));
    // The render shows the file's own numbers, not the 55,141,119 that conversion would give.
    EXPECT_TRUE(Close(Render(t.dir.File("show.bin"), 0).pixel(32, 16), qRgb(90, 140, 120), 2));
}

// ---- Parallel build, progress, Ctrl-C

TEST(QuillcrateFormats, ParallelBuildEqualsTheOneThreadBuildByteForByte) {
    const TempDir& files = FormatFiles();
    TempDir dir;
    const std::string folder = dir.File("photos");
    std::filesystem::create_directories(folder);
    // The first four characters of the case name go in front of the file name. They repeat, as in
    // WebP-photo.webp and WebP-lossless.webp, but the file name keeps the copies apart.
    for (const FormatCase& c : kFormats)
        std::filesystem::copy_file(files.File(c.File), folder + "/" + std::string(c.Name).substr(0, 4) + "-" + c.File);
    // Camera JPEGs to turn (lossless and re-encoded) and one to store as it is.
    for (int i = 0; i < 6; ++i) {
        // Widths run from 32 to 52 in steps of 4 with heights twice that. So 48x96 is made of
        // whole 8-pixel JPEG blocks, while 36x72 has a block cut at its right edge.
        const std::string jpeg = folder + "/camera" + std::to_string(i) + ".jpg";
        Make({"convert", files.File("stored6.png"), "-resize", std::to_string(32 + i * 4) + "x", "-quality", "92", jpeg});
        if (i > 0) Make({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", jpeg});
    }
    // quillcrate new takes every one of them as an item.
    const auto made = RunProcess({kQuillcrate, "new", folder, "-o", dir.File("show.toml")});
    ASSERT_EQ(made.status, 0) << made.err;
    // 14 formats and 6 camera pictures make 20 items; the empty error output checked next shows
    // that none drew a warning.
    EXPECT_NE(made.out.find(std::to_string(std::size(kFormats) + 6) + " items"), std::string::npos) << made.out;
    EXPECT_EQ(made.err, "");

    // The one-thread build is the reference; the folder and the player are the same for both, so
    // only the number of jobs differs.
    const auto one = Build(folder, dir.File("one.bin"), {"--jobs", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    const auto many = Build(folder, dir.File("many.bin"), {"--jobs", "4"});
    ASSERT_EQ(many.status, 0) << many.err;
    // The same report, item by item, but for the show's name on its last line.
    EXPECT_EQ(one.out.substr(0, one.out.find(dir.File("one.bin"))), many.out.substr(0, many.out.find(dir.File("many.bin"))));
    const std::vector<uint8_t> a = test::ReadFileBytes(dir.File("one.bin")), b = test::ReadFileBytes(dir.File("many.bin"));
    // A show larger than the player alone rules out two empty or missing files passing as equal.
    EXPECT_GT(a.size(), std::filesystem::file_size(kPlayer));
    EXPECT_TRUE(a == b) << "the builds differ";
    // Not on a terminal: one summary line.
    EXPECT_NE(many.err.find("items"), std::string::npos) << many.err;
    EXPECT_NE(many.err.find("4 threads"), std::string::npos) << many.err;
    EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 1) << many.err;
}

TEST(QuillcrateFormats, CtrlCWhileWritingLeavesNoShowFile) {
    TempDir dir;
    const std::string folder = dir.File("media");
    std::filesystem::create_directories(folder);
    Make({"convert", "-size", "64x32", "xc:red", folder + "/a.jpg"});
    // A big clip (sparse: no disk read) keeps the writing going long enough to interrupt it.
    const std::string clip = folder + "/b.mp4";
    // The size and type of an MP4 file's first box: 0x18 is a length of 24 bytes, followed by
    // ftyp. The rest of the clip stays zero.
    test::WriteFileBytes(clip, {0, 0, 0, 0x18, 'f', 't', 'y', 'p'});
    std::filesystem::resize_file(clip, std::uintmax_t{1} << 30);
    // The output gets a folder of its own, so that the final check for emptiness covers whatever
    // the build writes there.
    const std::string out = dir.File("out");
    std::filesystem::create_directories(out);
    // Player starts the build without waiting for it, which RunProcess would do, so the test can
    // watch it and send it a signal.
    Player build({kQuillcrate, "build", folder, "-o", out + "/show", "--player", kPlayer});
    ASSERT_TRUE(build.Started());
    bool partial = false;
    // Looks up to 2000 times with 5 ms between looks, about 10 seconds, and stops early once a
    // partial file appears or the build has ended.
    for (int i = 0; i < 2000 && !partial && build.Running(); ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(out))
            partial |= entry.path().filename().string().find(".partial-") != std::string::npos;
        if (!partial) std::this_thread::sleep_for(5ms);
    }
    // Checked before the signal is sent, so that a build which finished too soon fails here
    // instead of passing without an interruption.
    ASSERT_TRUE(partial) << "the build ended before it could be interrupted";
    ::kill(build.Pid(), SIGINT);
    ASSERT_TRUE(build.WaitForExit(10s));
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "something was left in " << out;
}

// ---- Clips from a folder in the running show

// The identity matrix of the clip's track header made the one a phone held upright writes (a
// quarter turn clockwise), so the clip must be turned to be seen as filmed.
void MarkTurnedQuarter(const std::string& clip, int storedHeight) {
    std::vector<uint8_t> bytes = test::ReadFileBytes(clip);
    // MP4 stores its integers with the highest byte first, so 0x10000 becomes 00 01 00 00 whatever
    // the byte order of the machine.
    const auto be32 = [](uint32_t v) {
        return std::array<uint8_t, 4>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    const auto matrix = [&](std::array<uint32_t, 9> m) {
        std::vector<uint8_t> out;
        for (uint32_t v : m) {
            const auto b = be32(v);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    };
    // In a track matrix 0x10000 is 1.0 in 16.16 fixed point; the last column uses 2.30, where 1.0
    // is 0x40000000.
    const std::vector<uint8_t> identity = matrix({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000});
    // Maps a stored point (x, y) to (height - y, x), so the left edge becomes the top. The shift
    // by the height keeps the result at positive coordinates: with 120, the stored corner (0, 120)
    // lands on (0, 0).
    const std::vector<uint8_t> quarter =
        matrix({0, 0x10000, 0, 0xFFFF0000u, 0, 0, static_cast<uint32_t>(storedHeight) << 16, 0, 0x40000000});
    const auto tkhd = std::search(bytes.begin(), bytes.end(), std::begin("tkhd"), std::end("tkhd") - 1);
    // The search starts at the track header because the movie header, which normally comes
    // earlier, has an identity matrix of its own that must stay as it is.
    const auto at = std::search(tkhd, bytes.end(), identity.begin(), identity.end());
    ASSERT_NE(at, bytes.end()) << "no track matrix in " << clip;
    // Both matrices take 36 bytes, so no box size or offset in the file changes.
    std::copy(quarter.begin(), quarter.end(), at);
    test::WriteFileBytes(clip, bytes);
}

// A folder of clips as a show; makes each clip with ffmpeg (lavfi graph, codec arguments, name).
class ClipShow {
public:
    // The configuration folder is pointed at an empty temporary one, which the player inherits
    // through the environment, so the user's own settings have no effect on the show.
    ClipShow() {
        ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        std::filesystem::create_directories(folder);
    }
    // The extension of name decides the container ffmpeg writes, and codec must suit it.
    void Clip(const std::string& graph, const std::vector<std::string>& codec, const std::string& name) {
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(folder + "/" + name);
        Make(args);
    }
    TempDir dir;
    // Both paths are built from dir, which therefore has to be declared above them.
    const std::string folder = dir.File("clips"), show = dir.File("show");

private:
    TempDir config_;
};

// (512, 384) is the centre of a 1024x768 screen. The tolerance of 30 leaves room for lossy video
// and the conversion from YUV.
bool CentreIs(const QImage& s, QRgb colour) { return Near(s.pixel(512, 384), colour, 30); }

// The same colours as in the ffmpeg graphs of the tests below, so the two must be changed
// together.
constexpr QRgb kClipRed = qRgb(0xDC, 0x1E, 0x1E), kClipGreen = qRgb(0x1E, 0xC8, 0x28), kClipBlue = qRgb(0x14, 0x28, 0xE6);

TEST(QuillcrateFormats, Mp4AndWebmClipsFromAFolderPlayInTheShow) {
    ClipShow clips;
    // Red lasts only 3 seconds so that the show soon moves on; green lasts 30 so that it is still
    // there when the screen is looked at. The leading digits in the names set the expected order
    // of the items.
    clips.Clip("color=c=0xDC1E1E:s=320x240:d=3,format=yuv420p", {"-c:v", "libx264"}, "1 red.mp4");
    clips.Clip("color=c=0x1EC828:s=320x240:d=30,format=yuv420p", {"-c:v", "libvpx-vp9", "-b:v", "200k"}, "2 green.webm");
    const auto built = Build(clips.folder, clips.show);
    ASSERT_EQ(built.status, 0) << built.err;
    const QJsonArray images = ListedImages(clips.show);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].toObject()["Extension"].toString(), ".mp4");
    EXPECT_EQ(images[1].toObject()["Extension"].toString(), ".webm");

    // The pointer is placed before the player starts, so that this move does not reach the running
    // show as input.
    XdoTool({"mousemove", "500", "400"});
    Player player({clips.show, "/s"});
    ASSERT_TRUE(player.Started());
    const auto red = [](const QImage& s) { return CentreIs(s, kClipRed); };
    const auto green = [](const QImage& s) { return CentreIs(s, kClipGreen); };
    // The returned picture is tested again with the same condition, so a wait that ran out without
    // a match fails here. The red clip must be awaited first, as it plays first.
    EXPECT_TRUE(red(WaitForScreen(OutputDir() + "/formats-mp4.png", red, 30s))) << "see formats-mp4.png";
    EXPECT_TRUE(green(WaitForScreen(OutputDir() + "/formats-webm.png", green, 30s))) << "see formats-webm.png";
    // Checked before Escape is sent, so that the exit below is an answer to the key and not an
    // earlier crash.
    EXPECT_TRUE(player.Running());
    XdoTool({"key", "Escape"});
    EXPECT_TRUE(player.WaitForExit(10s));
}

TEST(QuillcrateFormats, APhoneClipIsShownAsFilmed) {
    // Filmed upright on a phone: stored on its side, red left and blue right, with the turn in the
    // track header; seen as filmed, red is above blue.
    ClipShow clips;
    // Two 120x120 squares side by side make a stored picture of 240x120, which is 120x240 once
    // turned.
    clips.Clip("color=c=0xDC1E1E:s=120x120:d=30[l];color=c=0x1428E6:s=120x120:d=30[r];[l][r]hstack,format=yuv420p",
               {"-c:v", "libx264"}, "phone.mp4");
    // The 120 is the stored height from the graph above; another value would shift the turned
    // picture out of place.
    MarkTurnedQuarter(clips.folder + "/phone.mp4", 120);
    const auto built = Build(clips.folder, clips.show);
    ASSERT_EQ(built.status, 0) << built.err;

    XdoTool({"mousemove", "500", "400"});
    Player player({clips.show, "/s"});
    ASSERT_TRUE(player.Started());
    // The points lie 40 pixels above and below the centre. Left on its side, the clip would have
    // the same colour at both, and turned the wrong way it would have blue on top, so only the
    // right turn matches.
    const auto upright = [](const QImage& s) {
        return Near(s.pixel(512, 384 - 40), kClipRed, 30) && Near(s.pixel(512, 384 + 40), kClipBlue, 30);
    };
    const QImage shown = WaitForScreen(OutputDir() + "/formats-phone.png", upright, 30s);
    EXPECT_TRUE(upright(shown)) << "the phone clip is not shown as filmed (see formats-phone.png)";
    EXPECT_TRUE(player.Running()) << "the player ended while it showed a turned clip";
    XdoTool({"key", "Escape"});
    EXPECT_TRUE(player.WaitForExit(10s));
}

}  // namespace
}  // namespace qs
