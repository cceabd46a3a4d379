// quillcrate build with pictures as people have them: phone photos with an EXIF orientation,
// rendered with quillcrate render as the player shows them.
#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>
#include <array>
#include <filesystem>

#include "Metafiles.h"
#include "RunProcess.h"
#include "TestFiles.h"

namespace qs {
namespace {

using test::RunProcess;
using test::TempDir;

// Builds shows from generated camera-style JPEGs with the real quillcrate binary, then checks what
// it renders, extracts and lists. CameraJpeg writes the source files, Manifest names them, Built
// runs the build, and Render turns one item back into a QImage that is compared with the kUpright
// colours. Item n of a Built show is the file with orientation n + 1, because both follow the
// order of kCases. The eight camera files are shared through CameraFiles, so a test must not
// change them, while each Built keeps its manifest and show in its own temporary folder.
const std::string kQuillcrate = std::string(QS_BIN_DIR) + "/quillcrate";

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
using Quadrants = std::array<QRgb, 4>;  // top-left, top-right, bottom-left, bottom-right
constexpr Quadrants kUpright = {kRed, kGreen, kBlue, kWhite};
constexpr int kWidth = 64, kHeight = 32;

// Orientation 6 as an example: the viewer turns the stored picture a quarter clockwise, so the
// stored bottom-left lands top-left. Stored {green, white, red, blue} therefore shows red, green,
// blue, white, which is kUpright.
struct OrientationCase {
    int Orientation;
    Quadrants Stored;  // what the camera wrote so that the orientation shows kUpright
};

// Worked out by hand from the EXIF definitions of the eight orientations.
constexpr OrientationCase kCases[] = {
    {1, kUpright},
    {2, {kGreen, kRed, kWhite, kBlue}},
    {3, {kWhite, kBlue, kGreen, kRed}},
    {4, {kBlue, kWhite, kRed, kGreen}},
    {5, {kRed, kBlue, kGreen, kWhite}},
    {6, {kGreen, kWhite, kRed, kBlue}},
    {7, {kWhite, kGreen, kBlue, kRed}},
    {8, {kBlue, kRed, kWhite, kGreen}},
};

void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// ASSERT_EQ returns only from this function, so a helper that calls it carries on after a failed
// tool; the failure is still recorded against the running test.
void Run(const std::vector<std::string>& args) {
    const auto r = RunProcess(args);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
}

// A camera's JPEG: the stored quadrants written by ImageMagick (4:4:4), the tag set by exiftool.
std::string CameraJpeg(const TempDir& dir, const OrientationCase& c, int uprightW = kWidth, int uprightH = kHeight) {
    // Orientations 5 to 8 exchange the axes, so the stored picture has the upright sides swapped:
    // 64 x 32 upright is stored as 32 x 64.
    const bool swap = c.Orientation >= 5;
    const int w = swap ? uprightH : uprightW, h = swap ? uprightW : uprightH;
    QImage stored(w, h, QImage::Format_RGB32);
    // The row half adds 0 or 2 and the column half 0 or 1, matching the order of Quadrants: in a
    // 32 x 64 picture, (20, 10) gives 0 + 1, the top-right colour.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) stored.setPixel(x, y, c.Stored[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)]);
    // The name holds the orientation and the upright width but not the height, so two files that
    // differ only in height would overwrite each other in one folder.
    const std::string name = "camera-" + std::to_string(c.Orientation) + "-" + std::to_string(uprightW);
    const std::string png = dir.File(name + ".png"), jpeg = dir.File(name + ".jpg");
    stored.save(QString::fromStdString(png));
    Run({"convert", png, "-quality", "95", "-sampling-factor", "1x1", jpeg});
    // With -n exiftool takes the orientation as a number instead of its descriptive text, and
    // -overwrite_original leaves no backup copy beside the JPEG.
    Run({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=" + std::to_string(c.Orientation), jpeg});
    return jpeg;
}

// The place of each part matters in TOML: extra comes before [header], so its keys belong to the
// root table, and the text ends inside the last [[images]] table, so keys a caller appends belong
// to that image.
std::string Manifest(const std::vector<std::string>& files, const std::string& extra = {}) {
    std::string text = extra + "\n[header]\nSizeMode = 2\nBackColor1 = 0x00808080\n";
    for (const auto& f : files) text += "\n[[images]]\nfile = \"" + f + "\"\n";
    return text;
}

// The PNG is written beside the show and named after the item, so rendering the same item again
// replaces it. A failed run is recorded without stopping the test, since ASSERT macros cannot be
// used in a function that returns a value; callers check the size before reading pixels.
QImage Render(const std::string& show, int item, int w = kWidth, int h = kHeight) {
    const std::string out = show + "-" + std::to_string(item) + ".png";
    const auto r = RunProcess({kQuillcrate, "render", show, "--item", std::to_string(item), "--size",
                               std::to_string(w) + "x" + std::to_string(h), "--defaults", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return QImage(QString::fromStdString(out));
}

::testing::AssertionResult Near(QRgb a, QRgb b, int tolerance) {
    // Each colour channel is compared on its own and alpha is left out. The limit is inclusive: at
    // tolerance 16 a difference of 16 passes and 17 fails.
    if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
        std::abs(qBlue(a) - qBlue(b)) > tolerance)
        return ::testing::AssertionFailure() << std::hex << a << " is not " << b;
    return ::testing::AssertionSuccess();
}

void ExpectUpright(const QImage& shown) {
    ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
    // These are the quadrant centres, x 16 or 48 and y 8 or 24, well away from the colour edges
    // where JPEG blurs. Below, i % 2 picks the column and i / 2 the row, so i = 2 reads (16, 24),
    // which must be blue.
    const int xs[] = {kWidth / 4, kWidth * 3 / 4}, ys[] = {kHeight / 4, kHeight * 3 / 4};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(shown.pixel(xs[i % 2], ys[i / 2]), kUpright[i], 16)) << "quadrant " << i;
}

// The eight camera files, made once (ImageMagick and exiftool take a while to start).
const std::vector<std::string>& CameraFiles() {
    // The folder is declared before the list because the list's initialiser writes into it, and
    // being static it outlives every test that reads the files.
    static TempDir dir;
    static const std::vector<std::string> files = [] {
        std::vector<std::string> made;
        for (const OrientationCase& c : kCases) made.push_back(CameraJpeg(dir, c));
        return made;
    }();
    return files;
}

// Members are initialised in the order declared, so dir must stay above show, which takes its path
// from it. The constructor only stores the outcome of the build; each test has to check
// result.status before it uses show.
struct Built {
    TempDir dir;
    std::vector<std::string> files = CameraFiles();
    test::ProcessResult result;
    std::string show = dir.File("show.bin");

    explicit Built(const std::vector<std::string>& extraArgs = {}, const std::string& manifestExtra = {}) {
        WriteText(dir.File("show.toml"), Manifest(files, manifestExtra));
        std::vector<std::string> args{kQuillcrate, "build", dir.File("show.toml"), "-o", show, "--player", std::string(QS_BIN_DIR) + "/quillsaver"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        result = RunProcess(args);
    }

    std::vector<uint8_t> Extracted(int item) {
        const std::string out = dir.File("item" + std::to_string(item));
        const auto r = RunProcess({kQuillcrate, "extract", show, "--item", std::to_string(item), "-o", out});
        EXPECT_EQ(r.status, 0) << r.err;
        return test::ReadFileBytes(out);
    }
};

TEST(QuillcratePictures, EveryExifOrientationRendersUpright) {
    Built built;
    ASSERT_EQ(built.result.status, 0) << built.result.err;
    for (const OrientationCase& c : kCases) {
        SCOPED_TRACE(c.Orientation);
        ExpectUpright(Render(built.show, c.Orientation - 1));
        // The comparison works both ways: a turned picture must have its images[n] line in the
        // build output, and the one already upright must have none.
        const bool turned = c.Orientation != 1;
        EXPECT_EQ(built.result.out.find("images[" + std::to_string(c.Orientation - 1) + "]: ") != std::string::npos,
                  turned);
    }
    EXPECT_EQ(built.Extracted(0), test::ReadFileBytes(built.files[0]));  // upright already: as it was

    // The list command is given only the finished show, so the original orientation has to be
    // readable from the package itself, as text and as JSON.
    const auto listed = RunProcess({kQuillcrate, "list", built.show});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("turned upright from EXIF orientation 6"), std::string::npos) << listed.out;
    const auto json = RunProcess({kQuillcrate, "list", built.show, "--json"});
    EXPECT_NE(json.out.find("\"turned_from_orientation\": 8"), std::string::npos) << json.out;
}

TEST(QuillcratePictures, LosslessTurnKeepsEveryPixel) {
    // Whole 8 x 8 blocks and no chroma subsampling: the turned file decodes to exactly the camera's
    // pixels moved into place.
    Built built;
    ASSERT_EQ(built.result.status, 0) << built.result.err;
    // QTransform turns clockwise for positive angles in image coordinates, so these are the turns
    // a viewer makes for orientations 3, 6 and 8.
    const std::pair<int, QTransform> turns[] = {{3, QTransform().rotate(180)}, {6, QTransform().rotate(90)},
                                                {8, QTransform().rotate(270)}};
    for (const auto& [orientation, transform] : turns) {
        SCOPED_TRACE(orientation);
        EXPECT_NE(built.result.out.find("orientation " + std::to_string(orientation) + " (lossless)"), std::string::npos);
        const std::vector<uint8_t> bytes = built.Extracted(orientation - 1);
        const QImage turned = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG");
        // QImage loads the stored pixels without applying the EXIF tag, so the transform does the
        // whole turn here. Item and file share the index orientation - 1.
        const QImage camera = QImage(QString::fromStdString(built.files[orientation - 1])).transformed(transform);
        ASSERT_EQ(turned.size(), camera.size());
        EXPECT_EQ(turned.convertToFormat(QImage::Format_RGB32), camera.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(QuillcratePictures, KeepOrientationLeavesFilesByteExact) {
    // The same outcome is asked for in two ways: by the command-line flag, and by a key that
    // Manifest puts in the root table.
    for (const auto& [args, manifestExtra] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{{{"--keep-orientation"}, ""},
                                                                       {{}, "keep_orientation = true"}}) {
        Built built(args, manifestExtra);
        ASSERT_EQ(built.result.status, 0) << built.result.err;
        EXPECT_EQ(built.result.out.find("turned upright"), std::string::npos);
        for (size_t i = 0; i < built.files.size(); ++i)
            EXPECT_EQ(built.Extracted(static_cast<int>(i)), test::ReadFileBytes(built.files[i])) << i;
    }
}

TEST(QuillcratePictures, PartialBlocksAreReencodedUpright) {
    TempDir dir;
    // Upright 60 x 36 is stored as 36 x 60, and neither side divides by 8: 36 leaves 4 over and so
    // does 60.
    const std::string file = CameraJpeg(dir, kCases[5], 60, 36);  // orientation 6, not whole blocks
    WriteText(dir.File("show.toml"), Manifest({file}));
    const auto r = RunProcess({kQuillcrate, "build", dir.File("show.toml"), "-o", dir.File("show.bin"), "--player",
                               std::string(QS_BIN_DIR) + "/quillsaver"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("orientation 6 (re-encoded)"), std::string::npos) << r.out;
    const QImage shown = Render(dir.File("show.bin"), 0, 60, 36);
    ASSERT_EQ(shown.size(), QSize(60, 36));
    // The quadrant centres again, for this size: 60 / 4 = 15 and 45 across, 36 / 4 = 9 and 27
    // down.
    EXPECT_TRUE(Near(shown.pixel(15, 9), kRed, 16));
    EXPECT_TRUE(Near(shown.pixel(45, 9), kGreen, 16));
    EXPECT_TRUE(Near(shown.pixel(15, 27), kBlue, 16));
    EXPECT_TRUE(Near(shown.pixel(45, 27), kWhite, 16));
}

TEST(QuillcratePictures, MetafileMaskIsDrawnIntoThePackage) {
    // Black shapes on the mask's white page hide the picture there.
    TempDir dir;
    test::MetafileShapes shapes;
    shapes.RectColor = shapes.EllipseColor = 0x000000;
    test::WriteFileBytes(dir.File("mask.wmf"), test::MakeWmf(shapes));
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(kRed);
    red.save(QString::fromStdString(dir.File("red.png")));
    // The mask key continues the image table with which Manifest ends, and must therefore come
    // before [[masks]] opens a new one. Its value has to match the mask's name.
    WriteText(dir.File("show.toml"), Manifest({"red.png"}) + "mask = \"m\"\n[[masks]]\nname = \"m\"\nfile = \"mask.wmf\"\n");
    const auto r = RunProcess({kQuillcrate, "build", dir.File("show.toml"), "-o", dir.File("show.bin"), "--player",
                               std::string(QS_BIN_DIR) + "/quillsaver"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage shown = Render(dir.File("show.bin"), 0, 100, 50);
    ASSERT_EQ(shown.size(), QSize(100, 50));
    // This point lies on the mask's white page outside both shapes, so the red picture stays. The
    // grey expected at the next two is the manifest's BackColor1, 0x80 = 128 in each channel.
    EXPECT_TRUE(Near(shown.pixel(5, 45), kRed, 8));
    EXPECT_TRUE(Near(shown.pixel(25, 25), qRgb(128, 128, 128), 8));  // background through the rectangle
    EXPECT_TRUE(Near(shown.pixel(75, 25), qRgb(128, 128, 128), 8));  // and through the ellipse
    const auto listed = RunProcess({kQuillcrate, "list", dir.File("show.bin")});
    EXPECT_NE(listed.out.find("MaskFormat=1"), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace qs
