// Shows people make in one step: quillcrate new and build over a folder of mixed media, and
// metafile items (good, damaged, cut and hostile) in a running show under Xvfb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Metafiles.h"
#include "display/Colors.h"
#include "Player.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace e2e;
using test::Player;
using test::RunProcess;
using test::TempDir;

// Makes shows from a folder of generated media, or straight through PackageBuilder, and checks
// them through the tools' output and the player's screen. FillMixedFolder supplies the input for
// the new and build commands; the metafile test builds its own package because it needs broken
// items. Player runs the finished show, WaitForScreen takes screenshots until a condition holds or
// time runs out, and the tests then check the returned picture again. The pixel positions assume a
// 1024 x 768 screen.
const std::string kQuillcrate = std::string(QS_BIN_DIR) + "/quillcrate";
const std::string kPlayer = std::string(QS_BIN_DIR) + "/quillsaver";

void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The format name selects Qt's image writer, so one function makes the JPEG, PNG and BMP files.
// Quality 100 keeps the JPEG's colour close to the one asked for, and the screen checks compare
// with Near rather than exactly.
std::vector<uint8_t> SolidPicture(QRgb rgb, const char* format) {
    EnsureQtCore();
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(rgb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 100);
    return {bytes.begin(), bytes.end()};
}

class ShowFromFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        // Puts the pointer at a known place before a player starts, so each test begins from the
        // same input state.
        XdoTool({"mousemove", "500", "400"});
    }

    // (512, 384) is the centre of the 1024 x 768 screen. Callers test the returned picture's
    // colour themselves, since the wait can also end by its limit.
    QImage WaitForCentre(const std::string& name, QRgb colour, std::chrono::milliseconds limit = 20s) {
        return WaitForScreen(OutputDir() + "/" + name, [&](const QImage& s) { return Near(s.pixel(512, 384), colour); },
                             limit);
    }

    TempDir dir;
    TempDir config;
};

constexpr QRgb kRed = qRgb(220, 30, 30), kGreen = qRgb(30, 200, 40), kBlue = qRgb(20, 40, 230);

// A folder of three pictures, a GIF, a video and two music files, named so the order is known.
void FillMixedFolder(const std::string& folder) {
    std::filesystem::create_directories(folder);
    test::WriteFileBytes(folder + "/1 first red.jpg", SolidPicture(kRed, "JPEG"));
    test::WriteFileBytes(folder + "/2_green.png", SolidPicture(kGreen, "PNG"));
    test::WriteFileBytes(folder + "/3-blue.bmp", SolidPicture(kBlue, "BMP"));
    // The two xc: colours become the two frames of the GIF, and a delay of 50 hundredths shows
    // each for half a second.
    ASSERT_EQ(RunProcess({"convert", "-size", "320x240", "xc:rgb(30,200,40)", "xc:rgb(20,40,230)", "-set", "delay",
                          "50", folder + "/4 moving.gif"})
                  .status,
              0);
    // The clip is synthesised by ffmpeg's test source, one second at 10 frames a second, so no
    // media file has to be kept with the tests.
    ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1",
                          folder + "/5 clip.avi"})
                  .status,
              0);
    for (const char* music : {"/a tune.wav", "/b tune.ogg"})
        ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                              folder + music})
                      .status,
                  0);
    // The one file that is not media: it must be left out of the item count, and the new command
    // has to name it in its error output.
    WriteText(folder + "/notes.txt", "not media");
}

TEST_F(ShowFromFolder, NewWritesAManifestThatBuildsAndNeverOverwrites) {
    const std::string folder = dir.File("holiday");
    FillMixedFolder(folder);
    const std::string manifest = dir.File("show.toml");
    const auto made = RunProcess({kQuillcrate, "new", folder, "-o", manifest, "--captions"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The five items are three pictures, the GIF and the video; the WAV and OGG files are counted
    // as melodies instead.
    EXPECT_THAT(made.out, ::testing::HasSubstr("5 items, 2 melodies"));
    EXPECT_THAT(made.err, ::testing::HasSubstr("notes.txt"));
    const std::vector<uint8_t> bytes = test::ReadFileBytes(manifest);
    const std::string text(bytes.begin(), bytes.end());
    // The path is relative to the manifest, which lies beside the holiday folder. The caption
    // expected next is the file name without its leading number and extension: "1 first red.jpg"
    // gives "first red".
    EXPECT_THAT(text, ::testing::HasSubstr("file = \"holiday/1 first red.jpg\""));
    EXPECT_THAT(text, ::testing::HasSubstr("CaptionText = \"first red\""));
    EXPECT_THAT(text, ::testing::HasSubstr("Title = \"holiday\""));
    EXPECT_LT(text.find("1 first red.jpg"), text.find("2_green.png"));

    // A second run onto the same manifest must fail, point to --force and leave the file as it
    // was, byte for byte, so that edits made by hand survive.
    const auto again = RunProcess({kQuillcrate, "new", folder, "-o", manifest});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, ::testing::HasSubstr("--force"));
    EXPECT_EQ(test::ReadFileBytes(manifest), bytes);

    const auto built = RunProcess({kQuillcrate, "build", manifest, "-o", dir.File("show")});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_THAT(built.out, ::testing::HasSubstr("5 images, 0 masks, 0 sounds, 2 melodies"));
}

TEST_F(ShowFromFolder, BuildFromAFolderGivesAShowThatRuns) {
    const std::string folder = dir.File("media");
    FillMixedFolder(folder);
    const std::string show = dir.File("show");
    const auto built = RunProcess({kQuillcrate, "build", folder, "-o", show});
    ASSERT_EQ(built.status, 0) << built.err;

    const auto listed = RunProcess({kQuillcrate, "list", show, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(listed.out)).object();
    const QJsonArray images = root["images"].toArray();
    ASSERT_EQ(images.size(), 5);
    // Items follow the numbered file names, so index 0 is the JPEG, 3 the GIF and 4 the AVI.
    EXPECT_EQ(images[0].toObject()["Extension"].toString(), ".jpg");
    EXPECT_EQ(images[3].toObject()["Extension"].toString(), ".gif");
    EXPECT_EQ(images[4].toObject()["Extension"].toString(), ".avi");
    EXPECT_EQ(root["melodies"].toArray().size(), 2);
    // Nothing in the folder asks for this setting, so it is the value the build chooses by itself.
    EXPECT_EQ(root["header"].toObject()["ExitKeyboard"].toInt(), 1);

    Player player({show, "/s"});
    ASSERT_TRUE(player.Started());
    EXPECT_TRUE(Near(WaitForCentre("folder-first.png", kRed).pixel(512, 384), kRed));
    // The limit is longer than for the first picture because that item's display time and the
    // transition have to pass before green fills the centre.
    EXPECT_TRUE(Near(WaitForCentre("folder-second.png", kGreen, 30s).pixel(512, 384), kGreen));
    EXPECT_TRUE(player.Running());
    XdoTool({"key", "Escape"});
    EXPECT_TRUE(player.WaitForExit(10s));
}

TEST_F(ShowFromFolder, MetafileItemsShowAndBadOnesLetTheShowGoOn) {
    test::MetafileShapes wmf, emf;
    // In a COLORREF red is the lowest byte, so 0x00C800 has only green, 0xC8 = 200, and is
    // expected on the screen as qRgb(0, 200, 0). The WMF keeps the default colours, a red
    // rectangle and a blue ellipse.
    emf.RectColor = 0x00C800;      // green (COLORREF 0x00BBGGRR)
    emf.EllipseColor = 0x00FFFF;   // yellow
    std::vector<uint8_t> damaged = test::MakeWmf(wmf);
    // The first 40 bytes stay as they were made; from there every third byte, at 40, 43, 46 and so
    // on, is overwritten.
    for (size_t i = 40; i < damaged.size(); i += 3) damaged[i] = 0xFF;
    const std::vector<uint8_t> good = test::MakeEmf(emf);
    // quillcrate build refuses a picture it cannot decode, so the damaged ones go in through the
    // package builder, as a damaged or hostile package would bring them.
    PackageBuilder b;
    b.Header.DisplaySeconds = 2;
    b.Header.SizeMode = 2;
    // 0x40 is 64 in each channel, the grey that the screen check expects at (100, 100), outside
    // the picture. Both background colours are equal, so the background is one flat colour.
    b.Header.BackColor1 = 0x00404040;
    b.Header.BackColor2 = 0x00404040;
    b.Header.ExitEsc = 1;
    b.Header.Mute = 1;
    b.Header.DisableTwoMonitors = 1;
    b.Header.LogoTransparentColor = kNoColor;
    // The order carries the test: a good WMF, then a damaged WMF, an EMF cut to its first 90 bytes
    // and the EMF bomb, then a good EMF. The last can only appear once the player has got past the
    // three between.
    for (const auto& [ext, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {".wmf", test::MakeWmf(wmf)},
             {".wmf", damaged},
             {".emf", std::vector<uint8_t>(good.begin(), good.begin() + 90)},
             {".emf", test::MakeEmfBomb()},
             {".emf", good}}) {
        ItemEntry item;
        item.Extension = ext;
        b.AddImage(item, bytes);
    }
    b.WriteShow(dir.File("show"), std::string(QS_BIN_DIR) + "/quillsaver");
    // The metafile renderer comes from beside the show, as from beside an installed player.
    std::filesystem::create_symlink(std::string(QS_BIN_DIR) + "/quillsaver-metafile.so",
                                    dir.File("quillsaver-metafile.so"));

    Player player({dir.File("show"), "/s"});
    ASSERT_TRUE(player.Started());
    // 100 x 50 centred on 1024 x 768: the picture's (0, 0) is the screen's (462, 359).
    auto shows = [](const QImage& s, QRgb rect, QRgb ellipse) {
        // The offsets are (1024 - 100) / 2 = 462 and (768 - 50) / 2 = 359. The four points lie in
        // the rectangle, in the ellipse, on the white page at (5, 45) and on the background, so a
        // picture that is misplaced or only partly drawn does not match.
        return Near(s.pixel(462 + 25, 359 + 25), rect) && Near(s.pixel(462 + 75, 359 + 25), ellipse) &&
               Near(s.pixel(462 + 5, 359 + 45), qRgb(255, 255, 255)) && Near(s.pixel(100, 100), qRgb(64, 64, 64));
    };
    const QImage first = WaitForScreen(OutputDir() + "/metafile-wmf.png",
                                       [&](const QImage& s) { return shows(s, qRgb(255, 0, 0), qRgb(0, 0, 255)); }, 20s);
    EXPECT_TRUE(shows(first, qRgb(255, 0, 0), qRgb(0, 0, 255)));
    // The three bad items fail one after another; the show carries on to the EMF.
    const QImage last = WaitForScreen(OutputDir() + "/metafile-emf.png",
                                      [&](const QImage& s) { return shows(s, qRgb(0, 200, 0), qRgb(255, 255, 0)); }, 40s);
    EXPECT_TRUE(shows(last, qRgb(0, 200, 0), qRgb(255, 255, 0)));
    // Seeing the EMF shows that the items went by; this also requires the player process to be
    // alive afterwards, before the test ends it.
    EXPECT_TRUE(player.Running());
    player.Terminate();
    EXPECT_TRUE(player.WaitForExit(10s));
}

}  // namespace
}  // namespace qs
