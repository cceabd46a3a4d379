// quillcrate transition as scripts use it: the real binary, its PNG frames and GIF, exit statuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <filesystem>

#include "RunProcess.h"

namespace qs::test {
namespace {

// Runs the transition command as a separate process and checks its exit status, the frame count it
// prints and the pictures it writes. Run adds the program and subcommand, and Path places each
// output in a folder that SetUp empties before each test. The frames are then read back with Qt
// and compared at points where the effect's geometry is known. Expected counts depend on the
// effect as well as on --steps.
const std::string kTool = std::string(QS_BIN_DIR) + "/quillcrate";

class QuillcrateTransition : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so tests cannot mix their outputs. It is
        // emptied at the start rather than the end: old frames cannot satisfy or upset a check,
        // and the last run's pictures stay on disk.
        dir = std::filesystem::path(QS_TEST_OUTPUT_DIR) / "quillcrate_transition" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ProcessResult Run(std::vector<std::string> args) {
        // The vector is taken by value, so inserting at the front leaves the caller's list alone:
        // {"--effect", "10"} becomes quillcrate transition --effect 10.
        args.insert(args.begin(), {kTool, "transition"});
        return RunProcess(args);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

// Only red, green and blue count; alpha is masked off on both sides.
bool AllPixels(const QImage& image, QRgb rgb) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (rgb & 0xFFFFFF)) return false;
    return true;
}

TEST_F(QuillcrateTransition, FramesThenFinalAsPng) {
    ProcessResult r = Run({"--effect", "10", "--size", "80x40", "--steps", "4", "--out", Path("frames")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "frames: 5\n");  // "Door Open" draws s + 1 frames
    QDir frames(QString::fromStdString(Path("frames")));
    // The whole list is compared, so a sixth frame would fail as well as a missing one.
    // Zero-padded numbers make name order the drawing order, and final.png falls outside the
    // pattern.
    EXPECT_EQ(frames.entryList({"frame-*.png"}, QDir::Files, QDir::Name),
              (QStringList{"frame-0001.png", "frame-0002.png", "frame-0003.png", "frame-0004.png", "frame-0005.png"}));
    QImage first(frames.filePath("frame-0001.png"));
    ASSERT_EQ(first.size(), QSize(80, 40));
    // Frame 1: the old (black) halves at home and a band of the new (white) picture at the centre.
    EXPECT_EQ(first.pixel(0, 20) & 0xFFFFFF, 0u);
    EXPECT_EQ(first.pixel(40, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(AllPixels(QImage(frames.filePath("final.png")), qRgb(255, 255, 255)));
}

TEST_F(QuillcrateTransition, OldAndNewPicturesFromFiles) {
    QImage red(32, 16, QImage::Format_RGB32), blue(32, 16, QImage::Format_RGB32);
    red.fill(qRgb(200, 0, 0));
    blue.fill(qRgb(0, 0, 200));
    ASSERT_TRUE(red.save(QString::fromStdString(Path("old.png"))));
    ASSERT_TRUE(blue.save(QString::fromStdString(Path("new.png"))));
    ProcessResult r = Run({"--effect", "5", "--size", "32x16", "--steps", "4", "--old", Path("old.png"), "--new",
                           Path("new.png"), "--out", Path("f")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "frames: 4\n");
    // "Slide From Left" at W = 32, s = 4: after frame 1 the new picture covers 8 columns.
    QImage first(QString::fromStdString(Path("f/frame-0001.png")));
    // Columns 0 to 7 are new and 8 onwards old, so these two pixels sit on either side of the
    // edge. PNG is lossless, which allows exact comparison.
    EXPECT_EQ(first.pixel(7, 8), qRgb(0, 0, 200));
    EXPECT_EQ(first.pixel(8, 8), qRgb(200, 0, 0));
    EXPECT_TRUE(AllPixels(QImage(QString::fromStdString(Path("f/final.png"))), qRgb(0, 0, 200)));
}

TEST_F(QuillcrateTransition, PlainCopyDrawsNoFrames) {
    // Effect 0 must ignore the 40 steps and still write the final picture.
    ProcessResult r = Run({"--effect", "0", "--size", "16x16", "--steps", "40", "--out", Path("f")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "frames: 0\n");
    EXPECT_TRUE(std::filesystem::exists(Path("f/final.png")));
    EXPECT_FALSE(std::filesystem::exists(Path("f/frame-0001.png")));
}

TEST_F(QuillcrateTransition, AnimatedGif) {
    ProcessResult r = Run({"--effect", "14", "--size", "40x30", "--steps", "4", "--gif", Path("a.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "frames: 13\n");
    QImageReader reader(QString::fromStdString(Path("a.gif")));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    // The start, 13 frames and the final picture.
    EXPECT_EQ(reader.imageCount(), 15);
    EXPECT_EQ(reader.size(), QSize(40, 30));
}

TEST_F(QuillcrateTransition, BadInputAndUsage) {
    // Status 2 stands for a command that cannot be carried out as written: a size without a
    // height, a zero width, no output at all, and both outputs at once.
    EXPECT_EQ(Run({"--effect", "1", "--size", "40x", "--steps", "4", "--out", Path("f")}).status, 2);
    EXPECT_EQ(Run({"--effect", "1", "--size", "0x10", "--steps", "4", "--out", Path("f")}).status, 2);
    EXPECT_EQ(Run({"--effect", "1", "--size", "40x30", "--steps", "4"}).status, 2);
    EXPECT_EQ(Run({"--effect", "1", "--size", "40x30", "--steps", "4", "--out", Path("f"), "--gif", Path("g")}).status,
              2);
    // This command is well formed but its old picture does not exist, so the status is 1 instead
    // of 2 and the message has to name the file.
    ProcessResult missing =
        Run({"--effect", "1", "--size", "40x30", "--steps", "4", "--old", Path("none.png"), "--out", Path("f")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.png"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace qs::test
