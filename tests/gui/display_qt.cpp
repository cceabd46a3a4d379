// The display pipeline with the host layer's Qt parts: picture readers, caption text, and
// quillcrate render run as a program.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <filesystem>

#include "../unit/display/PictureFixtures.h"
#include "RunProcess.h"
#include "TestFiles.h"
#include "core/Raster.h"
#include "display/Caption.h"
#include "display/DisplayPipeline.h"
#include "display/PictureReader.h"
#include "display/RandomSource.h"
#include "package/PackageBuilder.h"
#include "package/Settings.h"
#include "package/Store.h"
#include "platform/QtPictureDecoder.h"
#include "platform/QtPictureScreenGrabber.h"
#include "platform/QtTextRenderer.h"

namespace qs {
namespace {

using test::TempDir;

// Shared ground for the picture tests: a picture is built in memory, encoded, written to the
// temporary folder and read back through the reader under test. The package helpers at the end
// serve the tests that need a whole show.
class QtDisplayTest : public ::testing::Test {
protected:
    // Returns the full path so that the call can be nested directly in a Read call.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        test::WriteFileBytes(dir_.File(name), bytes);
        return dir_.File(name);
    }
    static std::vector<uint8_t> Encode(const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // save returns false when Qt has no writer for the format. Throwing names that format,
        // where empty bytes would surface later as a puzzling read failure.
        if (!image.save(&buffer, format)) throw std::runtime_error(std::string("cannot write ") + format);
        return {bytes.begin(), bytes.end()};
    }
    // 4 x 2: opaque red, half-transparent green, transparent blue, opaque white; second row black.
    static QImage Sample() {
        QImage image(4, 2, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 0));
        image.setPixel(0, 0, qRgba(255, 0, 0, 255));
        image.setPixel(1, 0, qRgba(0, 255, 0, 128));
        image.setPixel(2, 0, qRgba(0, 0, 255, 0));
        image.setPixel(3, 0, qRgba(255, 255, 255, 255));
        return image;
    }

    // A show on a flat dark grey (0x404040) background whose logo has no transparent colour.
    static PackageBuilder GreyShow() {
        PackageBuilder b;
        b.Header.BackStyle = 1;
        // Package colours carry red in the low byte, while Bitmap32 pixels are 0xAARRGGBB. Grey
        // has equal channels, so it reads the same in both orders and appears as 0xFF404040 on the
        // stage.
        b.Header.BackColor1 = b.Header.BackColor2 = 0x404040;
        b.Header.LogoTransparentColor = kNoColor;
        return b;
    }
    // An opaque red picture as JPEG bytes.
    static std::vector<uint8_t> RedJpeg(int width, int height) {
        Bitmap32 red(width, height);
        FillRect(red, red.BoundsRect(), 0xFFFF0000u);
        // JPEG is lossy, so tests that look at this red later compare against limits such as 250
        // and 5 instead of an exact value.
        return test::EncodeJpeg(red);
    }

    TempDir dir_;
    QtPictureDecoder qt_;
    // The reader keeps a pointer to qt_, so qt_ must stay declared before it: it is then built
    // first and destroyed last.
    PictureReader reader_{&qt_};
};

TEST_F(QtDisplayTest, PngKeepsItsAlphaStraight) {
    const DecodedPicture p = reader_.Read(Write("a.png", Encode(Sample(), "PNG")), ".PNG");
    ASSERT_EQ(p.Pixels.Width(), 4);
    EXPECT_TRUE(p.HasAlpha);
    EXPECT_EQ(p.Pixels.Pixel(0, 0), 0xFFFF0000u);
    // Straight alpha leaves green at full 0xFF beside alpha 0x80. Premultiplied storage would have
    // halved the green to about 0x80.
    EXPECT_EQ(p.Pixels.Pixel(1, 0), 0x8000FF00u);
    // Just the alpha is compared here, as the colour under a fully transparent pixel is not part
    // of what this test fixes.
    EXPECT_EQ(p.Pixels.Pixel(2, 0) >> 24, 0u);
    EXPECT_EQ(p.Pixels.Pixel(3, 1), 0xFF000000u);
}

TEST_F(QtDisplayTest, BmpRleAndDibAreOpaque) {
    const std::vector<uint8_t> bmp = test::MakeBmp(3, 2, [](int x, int y) { return x == 0 && y == 0 ? 0xFF0000u : 0x0000FFu; });
    // The mixed case is deliberate input: the extension has to be recognised in either case.
    for (const char* ext : {".bmp", ".RLE", ".dib"}) {
        const DecodedPicture p = reader_.Read(Write(std::string("b") + ext, bmp), ext);
        EXPECT_FALSE(p.HasAlpha) << ext;
        EXPECT_EQ(p.Pixels.Pixel(0, 0), 0xFFFF0000u) << ext;
        EXPECT_EQ(p.Pixels.Pixel(2, 1), 0xFF0000FFu) << ext;
    }
}

// Alpha depends on the column and colour on the row, so the two can be told apart: (0, 0) is
// 0x00FFFFFF, (1, 0) is 0xFFFFFFFF and (1, 1) is 0xFF000000.
uint32_t MaskPixel(int x, int y) { return (x == 0 ? 0x00u : 0xFFu) << 24 | (y == 0 ? 0xFFFFFFu : 0x000000u); }

TEST_F(QtDisplayTest, ThirtyTwoBitBmpKeepsItsAlphaByte) {
    const DecodedPicture p = reader_.Read(Write("m.bmp", test::MakeBmp32(2, 2, MaskPixel)), ".bmp");
    EXPECT_FALSE(p.HasAlpha);  // drawing it copies the colours
    EXPECT_EQ(p.Pixels.Pixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(p.Pixels.Pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(p.Pixels.Pixel(1, 1), 0xFF000000u);
}

TEST_F(QtDisplayTest, IconAndTiff) {
    // scaled uses fast transformation by default, which repeats pixels without blending. Each
    // source pixel becomes a block 4 wide and 8 high, so (0, 0) is still pure red.
    const QImage sample = Sample().scaled(16, 16);
    const DecodedPicture ico = reader_.Read(Write("i.ico", Encode(sample, "ICO")), ".ico");
    EXPECT_EQ(ico.Pixels.Width(), 16);
    EXPECT_EQ(ico.Pixels.Pixel(0, 0), 0xFFFF0000u);
    const DecodedPicture tif = reader_.Read(Write("t.tif", Encode(sample, "TIFF")), ".TIF");
    EXPECT_EQ(tif.Pixels.Width(), 16);
    EXPECT_EQ(tif.Pixels.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(reader_.Read(Write("t.fax", Encode(sample, "TIFF")), ".fax").Pixels.Height(), 16);
}

TEST_F(QtDisplayTest, DamagedAndUnreadableFormatsFail) {
    // These inputs begin like their format and then break off, so the reader gets past the first
    // bytes before it must give up. It has to throw a PictureError, not return an empty picture.
    EXPECT_THROW(reader_.Read(Write("d.png", {0x89, 'P', 'N', 'G', 1, 2}), ".png"), PictureError);
    EXPECT_THROW(reader_.Read(Write("d.bmp", {'B', 'M', 0}), ".bmp"), PictureError);
    EXPECT_THROW(reader_.Read(Write("d.wmf", {0xD7, 0xCD, 0xC6, 0x9A}), ".wmf"), PictureError);
    // The format comes from the extension: a PNG named .bmp is not read.
    EXPECT_THROW(reader_.Read(Write("p.bmp", Encode(Sample(), "PNG")), ".bmp"), PictureError);
}

TEST_F(QtDisplayTest, TextIsMeasuredAndRenderedByLines) {
    QtTextRenderer text;
    const FontSpec font = CaptionFont("", 12, 0);
    const TextExtent one = text.Measure(font, "Quill");
    const TextExtent two = text.Measure(font, "Quill\r\nQuill");
    const TextExtent a = text.Measure(font, "A");
    EXPECT_GT(one.Width, a.Width);
    EXPECT_EQ(two.Width, one.Width);
    // Two lines must be at least twice as high as one, with one pixel allowed for rounding. Equal
    // widths above show that the line break itself adds nothing to the width.
    EXPECT_GE(two.Height, 2 * a.Height - 1);
    EXPECT_EQ(text.Measure(font, "").Width, 0);

    const TextMask smooth = text.Render(font, "Quill", true, Rect{0, 0, one.Width, one.Height});
    ASSERT_EQ(smooth.Width, one.Width);
    ASSERT_EQ(smooth.Height, one.Height);
    // Counts the two kinds of covered pixel: partial ones come from smoothed edges, full ones from
    // the inside of the strokes. Smoothed text must have both, while unsmoothed text may hold only
    // 0 and 255.
    int partial = 0, full = 0;
    for (uint8_t c : smooth.Coverage) {
        partial += c > 0 && c < 255;
        full += c == 255;
    }
    EXPECT_GT(partial, 0);
    EXPECT_GT(full, 0);
    const TextMask sharp = text.Render(font, "Quill", false, Rect{0, 0, one.Width, one.Height});
    for (uint8_t c : sharp.Coverage) ASSERT_TRUE(c == 0 || c == 255);
}

TEST_F(QtDisplayTest, CaptionBoxSurroundsTheMeasuredText) {
    QtTextRenderer text;
    Bitmap32 stage(300, 100);
    FillRect(stage, stage.BoundsRect(), 0xFF000000u);
    TextLabel label;
    label.Text = "Caption";
    label.FontSize = 14;
    label.TextColor = 0x00FFFF;  // yellow
    label.BoxColor = 0x0000FF;   // red
    label.Code = 0;
    // The text starts at (10, 10) and the box reaches 5 pixels beyond it on each side. Its first
    // column is therefore 5, and its last is 10 + width + 4, with the stage's black beginning one
    // pixel further on.
    label.OffsetX = 10;
    label.OffsetY = 10;
    DrawTextLabel(stage, label, text);
    // Measured with the same font size and style as the label, since the expected right and bottom
    // edges are derived from this extent.
    const TextExtent e = text.Measure(CaptionFont("", 14, 0), "Caption");
    EXPECT_EQ(stage.Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(stage.Pixel(4, 5), 0xFF000000u);
    EXPECT_EQ(stage.Pixel(10 + e.Width + 4, 10 + e.Height + 4), 0xFFFF0000u);
    EXPECT_EQ(stage.Pixel(10 + e.Width + 5, 10 + e.Height + 4), 0xFF000000u);
    // Smoothed edge pixels are blends of yellow and red and do not match, so this counts only
    // fully covered ones and asks for a modest number of them.
    int yellow = 0;
    for (int y = 10; y < 10 + e.Height; ++y)
        for (int x = 10; x < 10 + e.Width; ++x) yellow += stage.Pixel(x, y) == 0xFFFFFF00u;
    EXPECT_GT(yellow, 10);
}

TEST_F(QtDisplayTest, ScreenGrabSeesWhatTheScreenShows) {
    // Widgets need a QApplication; a plain window with its own painting is enough here.
    class Painted final : public QRasterWindow {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.fillRect(QRect(0, 0, width(), height()), QColor(0, 0, 255));
            // The red corner is painted over the blue fill, so the order of the two calls matters.
            // It lets the test tell the top left of the grab from the rest.
            p.fillRect(QRect(0, 0, 10, 10), QColor(255, 0, 0));
        }
    };
    Painted window;
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    // Exposure arrives as an event, so events are processed until it comes. The count limits the
    // loop, so a platform that never exposes the window cannot hang the test.
    for (int i = 0; i < 20 && !window.isExposed(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // This only schedules a repaint. The event rounds that follow deliver it before the grab is
    // taken.
    window.requestUpdate();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QtPictureScreenGrabber grabber;
    const Bitmap32 grab = grabber.GrabScreen();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ASSERT_EQ(grab.Width(), screen.width());
    ASSERT_EQ(grab.Height(), screen.height());
    // The offscreen platform may place the window a pixel off and repaint between grabs: the
    // colours are what counts.
    bool redNearTopLeft = false;
    // Looks through 12 x 12 pixels, two more than the red square each way, so a small shift of the
    // window still leaves red inside the searched area.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) redNearTopLeft |= grab.Pixel(x, y) == 0xFFFF0000u;
    EXPECT_TRUE(redNearTopLeft);
    EXPECT_EQ(grab.Pixel(grab.Width() - 1, grab.Height() - 1), 0xFF0000FFu);
    // The grab must be opaque throughout; a single pixel with lower alpha fails the test and is
    // named by its position.
    for (int y = 0; y < grab.Height(); ++y)
        for (int x = 0; x < grab.Width(); ++x) ASSERT_EQ(grab.Pixel(x, y) >> 24, 0xFFu) << x << "," << y;
}

uint32_t HalfWhite24(int x, int) { return x < 4 ? 0xFFFFFFu : 0x000000u; }
// Every pixel is white and only the alpha differs: the left half is 0xFFFFFFFF, the right half
// 0x00FFFFFF. Any hiding on the right must therefore come from the alpha byte.
uint32_t WhiteHalfOpaque32(int x, int) { return (x < 4 ? 0xFF000000u : 0x00000000u) | 0xFFFFFFu; }

// Masks of every format hide the picture where they are black or (32-bit BMP) transparent.
TEST_F(QtDisplayTest, MasksOfEveryFormat) {
    PackageBuilder b = GreyShow();
    QImage pngMask(8, 8, QImage::Format_ARGB32);
    pngMask.fill(Qt::black);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) pngMask.setPixel(x, y, qRgba(255, 255, 255, 255));
    // Masks are numbered in the order they are added, and MaskIndex below relies on it: 0 is the
    // 24-bit BMP, 1 the 32-bit BMP and 2 the PNG.
    b.AddMask(0, test::MakeBmp(8, 8, [](int x, int y) { return HalfWhite24(x, y); }));
    b.AddMask(0, test::MakeBmp32(8, 8, WhiteHalfOpaque32));
    b.AddMask(1, Encode(pngMask, "PNG"));
    for (int mask = 0; mask < 3; ++mask) {
        ItemEntry item;
        item.Extension = ".jpg";
        // In this mode the 8 x 8 picture fills the 80 x 40 stage, ten stage pixels to a column. x
        // = 5 then falls in column 0, which the mask shows, and x = 75 in column 7, which it
        // hides.
        item.ItemSizeMode = 1;
        item.MaskIndex = mask;
        b.AddImage(item, RedJpeg(8, 8));
    }
    b.WriteShow(dir_.File("masks.bin"));
    auto package = ReadPackage(dir_.File("masks.bin"));
    ASSERT_TRUE(package);
    std::filesystem::create_directory(dir_.File("tmp"));
    SeededRandom random(1);
    // The services hold plain pointers to the package, reader and random source, so those objects
    // must outlive the pipeline.
    DisplayServices services;
    services.Show = &*package;
    services.ExePath = dir_.File("masks.bin");
    services.TempFolder = dir_.File("tmp") + "/";
    services.Reader = &reader_;
    services.Random = &random;
    DisplayPipeline pipeline(services);
    // Gives the pipeline its stage size, so it comes before the first LoadImage.
    pipeline.StartRun(80, 40);
    for (int i = 0; i < 3; ++i) {
        const LoadedItem item = pipeline.LoadImage(i, false, ItemLoadSettings{});
        ASSERT_EQ(item.Status, ItemLoadStatus::Composed) << item.Error;
        // Shifting by 16 picks out the red channel. The limit of 250 leaves room for JPEG loss and
        // scaling, while the hidden side must be exactly the background grey.
        EXPECT_GE(item.Stage.Pixel(5, 20) >> 16 & 0xFF, 250u) << "mask " << i << " shows the left";
        EXPECT_EQ(item.Stage.Pixel(75, 20), 0xFF404040u) << "mask " << i << " hides the right";
    }
}

// quillcrate render as a program, on a show built here.
class RenderCommandTest : public QtDisplayTest {
protected:
    // The order of the items matters to the callers: 0 is a captioned JPEG at natural size, 1 a
    // PNG that fills the screen, and 2 three bytes that cannot be decoded. The item count of 3 is
    // also checked in an error message.
    std::string BuildShow() {
        PackageBuilder b = GreyShow();
        b.Header.LogoPosition = 0;
        ItemEntry picture;
        picture.Extension = ".jpg";
        picture.ItemSizeMode = 2;
        picture.CaptionText = "Render";
        picture.CaptionPosition = 5;
        picture.CaptionBoxColor = 0xFF0000;  // blue
        b.AddImage(picture, RedJpeg(64, 48));
        ItemEntry png;
        png.Extension = ".png";
        png.ItemSizeMode = 1;
        b.AddImage(png, Encode(Sample(), "PNG"));
        ItemEntry broken;
        broken.Extension = ".jpg";
        b.AddImage(broken, std::vector<uint8_t>{1, 2, 3});
        b.SetSection(Section::Logo, Encode(Sample(), "PNG"), ".png");
        b.WriteShow(dir_.File("show.bin"));
        return dir_.File("show.bin");
    }
    // quillcrate with the test's own settings folder; its exit status.
    int Run(const QStringList& args, QString* err = nullptr) {
        std::vector<std::string> all{std::string(QS_BIN_DIR) + "/quillcrate"};
        for (const QString& a : args) all.push_back(a.toStdString());
        // Pointing XDG_CONFIG_HOME into the temporary folder keeps the user's real settings out of
        // the result and lets a test place its own settings there.
        const test::ProcessResult r = test::RunProcess(all, {"XDG_CONFIG_HOME=" + dir_.File("config")});
        if (err) *err = QString::fromStdString(r.err);
        return r.status;
    }
};

TEST_F(RenderCommandTest, ComposesTheItemAsTheSaverDoes) {
    const QString show = QString::fromStdString(BuildShow());
    std::filesystem::create_directories(QS_TEST_OUTPUT_DIR);
    const QString out = QString(QS_TEST_OUTPUT_DIR) + "/display-render-item0.png";
    QString err;
    // A fixed seed makes any random choice repeatable, and the defaults option keeps stored
    // settings from changing the picture.
    ASSERT_EQ(Run({"render", show, "--item", "0", "--size", "320x200", "-o", out, "--seed", "1", "--defaults"}, &err),
              0)
        << err.toStdString();
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(320, 200));
    // Centred 64 x 48 at (128, 76); the logo (4 x 2) at the top-left; the caption box at the bottom.
    EXPECT_EQ(QColor(image.pixel(130, 80)).red() > 250 && QColor(image.pixel(130, 80)).green() < 5, true);
    // One pixel left of the picture's first column, 128, so it must still be background. It pins
    // the centring to the pixel.
    EXPECT_EQ(image.pixel(127, 80), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(255, 255, 255));  // without a transparent colour: white
    EXPECT_EQ(image.pixel(3, 1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(160, 196), qRgb(0, 0, 255));

    const QString png = QString(QS_TEST_OUTPUT_DIR) + "/display-render-item1.png";
    ASSERT_EQ(Run({"render", show, "--item", "1", "--size", "40x20", "-o", png, "--defaults"}), 0);
    // A PNG item is made opaque: its transparent pixel is not the background.
    EXPECT_EQ(QImage(png).pixel(25, 15), qRgb(0, 0, 0));
}

TEST_F(RenderCommandTest, StoredSettingsApplyUnlessDefaultsIsGiven) {
    PackageBuilder b = GreyShow();
    b.Strings.Title = "Stored Render";
    b.Header.SizeMode = 2;  // packaged default: natural size, centred
    ItemEntry picture;
    picture.Extension = ".jpg";
    // An item size mode of -1 defers to the show-wide setting, so the stored choice can change
    // this item. A fixed mode such as 1 or 2 would hide the difference the test looks for.
    picture.ItemSizeMode = -1;  // the user's "Stretch"
    b.AddImage(picture, RedJpeg(16, 16));
    b.WriteShow(dir_.File("stored.bin"));
    auto package = ReadPackage(dir_.File("stored.bin"));
    ASSERT_TRUE(package);
    // Starting from the packaged defaults means that the stored settings differ from them in the
    // stretch choice alone.
    UserSettings settings = PackagedDefaults(package->Header, package->Strings);
    settings.Stretch = 1;  // the user chose "stretch"
    // The program reads its settings from the lumoquill folder below XDG_CONFIG_HOME, which Run
    // sets to this same config folder. The title passed below must also equal the package's title,
    // or the program would not find the settings.
    FileStore store(dir_.File("config") + "/lumoquill");
    WriteUserSettings(store, "Stored Render", settings);

    const QString show = dir_.File("stored.bin").c_str();
    const QString out = dir_.File("stored.png").c_str();
    ASSERT_EQ(Run({"render", show, "--item", "0", "--size", "64x32", "-o", out}), 0);
    // At natural size the 16 x 16 picture would be centred at (24, 8), leaving (1, 1) grey. Red
    // there proves that it was stretched.
    const QColor stretched = QImage(out).pixel(1, 1);  // stretched over the whole screen
    EXPECT_GE(stretched.red(), 250);
    EXPECT_LE(stretched.green(), 5);
    // The same command with the defaults option added, and the stored settings still in place, so
    // a change in the pixel can come only from the option.
    ASSERT_EQ(Run({"render", show, "--item", "0", "--size", "64x32", "-o", out, "--defaults"}), 0);
    EXPECT_EQ(QImage(out).pixel(1, 1), qRgb(0x40, 0x40, 0x40));
}

TEST_F(RenderCommandTest, BadInputAndUsage) {
    const QString show = QString::fromStdString(BuildShow());
    const QString out = dir_.File("x.png").c_str();
    QString err;
    // Item 2 exists but its bytes cannot be decoded, while item 3 below is past the end. Both exit
    // with 1, and the message tells them apart: the first names the item, the second gives the
    // number of images.
    EXPECT_EQ(Run({"render", show, "--item", "2", "--size", "64x64", "-o", out, "--defaults"}, &err), 1);
    EXPECT_TRUE(err.contains("item 2")) << err.toStdString();
    EXPECT_EQ(Run({"render", show, "--item", "3", "--size", "64x64", "-o", out, "--defaults"}, &err), 1);
    EXPECT_TRUE(err.contains("3 images")) << err.toStdString();
    // A size that cannot be parsed, or one with a zero side, is a usage error and exits with 2,
    // unlike the failures of valid commands above.
    EXPECT_EQ(Run({"render", show, "--item", "0", "--size", "64by64", "-o", out, "--defaults"}), 2);
    EXPECT_EQ(Run({"render", show, "--item", "0", "--size", "0x64", "-o", out, "--defaults"}), 2);
    EXPECT_EQ(Run({"render", dir_.File("missing.bin").c_str(), "--item", "0", "--size", "64x64", "-o", out}), 1);
    // All the runs above share this output path, so one check covers them: a failed run must not
    // leave a picture behind.
    EXPECT_FALSE(std::filesystem::exists(out.toStdString()));
}

}  // namespace
}  // namespace qs

// The application lives on main's stack so that it ends before Qt's own statics do. Offscreen
// unless told otherwise, so that listing the tests works without a display too.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication is enough for images, fonts and raster windows. A test that creates a widget
    // here would need QApplication instead.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
