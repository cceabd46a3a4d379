/*
 * Runs the display pipeline on a small 200 x 100 stage and checks the stage pixels, the state
 * handed back with each item, and which temporary files remain. The fixture collects a show in
 * builder_, and Start() writes it to disk, reads it back as a package and starts the pipeline over
 * it. Header, items, sections, screen_ and usersTempFolder_ therefore have to be set before
 * Start(), while settings_ goes in with each LoadImage call and may change between calls. The
 * closing test calls the background drawing directly, without a show.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "PictureFixtures.h"
#include "TestBitmaps.h"
#include "EnvGuard.h"
#include "TestFiles.h"
#include "core/Raster.h"
#include "display/Background.h"
#include "display/DisplayPipeline.h"
#include "display/PictureReader.h"
#include "display/RandomSource.h"
#include "display/ScreenGrabber.h"
#include "package/PackageBuilder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using test::Near;
using test::Solid;
using test::TempDir;

constexpr int kW = 200, kH = 100;
// The three channels are equal, so this header colour and the ARGB pixel below agree whichever end
// holds the red byte.
constexpr int32_t kGreyValue = 0x404040;
constexpr uint32_t kGrey = 0xFF404040u;
constexpr uint32_t kRed = 0xFFFF0000u;

// A size mode of -1 gives the item no mode of its own, so the mode in the load settings applies.
ItemEntry Item(const std::string& ext, int32_t sizeMode = 2) {
    ItemEntry e;
    e.Extension = ext;
    e.ItemSizeMode = sizeMode;
    return e;
}

// A w x h GIF whose left half is palette colour 0 and right half colour 1, that one transparent
// if asked.
std::vector<uint8_t> HalvesGif(int w, int h, uint32_t left, uint32_t right, bool rightTransparent) {
    // Indices are filled row by row from the top. The split is at w / 2, so in an 8-pixel row
    // columns 0 to 3 take colour 0 and columns 4 to 7 take colour 1.
    test::GifSpec desc;
    desc.ScreenWidth = w;
    desc.ScreenHeight = h;
    desc.Palette = {left, right};
    desc.Width = w;
    desc.Height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) desc.Indices.push_back(x < w / 2 ? 0 : 1);
    if (rightTransparent) desc.TransparentIndex = 1;
    return test::EncodeGif(desc);
}

// 8 x 4: left half red, right half transparent (green in the palette).
std::vector<uint8_t> HalfTransparentGif() { return HalvesGif(8, 4, 0xFF0000, 0x00FF00, true); }

// A mask: left half white, right half black.
std::vector<uint8_t> HalfWhiteGif(int w, int h) { return HalvesGif(w, h, 0xFFFFFF, 0x000000, false); }

// The screen is 300 x 300, larger than the stage, so a snapshot that equals a 200 x 100 bitmap
// must have been brought to the stage size. The single colour leaves open how that is done.
class BlueScreen final : public ScreenGrabber {
public:
    Bitmap32 GrabScreen() override { return Solid(300, 300, 0xFF0000FFu); }
};

class PipelineTest : public ::testing::Test {
protected:
    // Both background colours are the same grey, so tests can compare background pixels exactly
    // with kGrey. The logo starts without a transparent colour, and a test that wants one sets it.
    PipelineTest() {
        builder_.Header.BackStyle = 1;
        builder_.Header.BackColor1 = kGreyValue;
        builder_.Header.BackColor2 = kGreyValue;
        builder_.Header.LogoTransparentColor = kNoColor;
        fs::create_directory(dir_.File("tmp"));
    }

    // Writes the show and makes the pipeline over it.
    DisplayPipeline& Start() {
        // The show goes through a real file because the pipeline takes its data from ExePath, and
        // the package read from it has to describe that same file.
        builder_.WriteShow(dir_.File("show.bin"));
        auto read = ReadPackage(dir_.File("show.bin"));
        // Start() returns a reference and so cannot use a fatal gtest assertion; throwing ends the
        // test before the pipeline is made over an empty package.
        if (!read) throw std::runtime_error(read.error().Message());
        package_ = std::move(*read);
        // The services point at members of this fixture, so package_ must be filled and stay in
        // place for as long as the pipeline is used.
        services_.Show = &package_;
        services_.ExePath = dir_.File("show.bin");
        services_.TempFolder = usersTempFolder_ ? std::string() : dir_.File("tmp") + "/";
        services_.Reader = &reader_;
        services_.Random = &random_;
        services_.Screen = screen_;
        pipeline_ = std::make_unique<DisplayPipeline>(services_);
        pipeline_->StartRun(kW, kH);
        return *pipeline_;
    }

    bool TempFileExists(const std::string& name) const { return fs::exists(dir_.File("tmp/" + name)); }

    TempDir dir_;
    PackageBuilder builder_;
    Package package_;
    // No separate decoder is plugged in; the JPEG and GIF pictures of these tests are read without
    // one.
    PictureReader reader_{nullptr};
    // The fixed seed makes random colours and styles the same in every run, which the checks for a
    // changed background rely on.
    SeededRandom random_{3};
    ScreenGrabber* screen_ = nullptr;
    bool usersTempFolder_ = false;  // extract into TempFolder() rather than a fixed folder
    DisplayServices services_;
    // Declared after the package, reader, random source and services, so it is destroyed before
    // them.
    std::unique_ptr<DisplayPipeline> pipeline_;
    ItemLoadSettings settings_;
};

// Mode 2 centres the picture: (200 - 64) / 2 = 68 and (100 - 48) / 2 = 26, giving right = 132 and
// bottom = 74. Those two edges are exclusive, so (131, 73) is the last picture pixel and x = 132
// is background again. Picture pixels are compared with Near because JPEG is lossy; the background
// has to match exactly.
TEST_F(PipelineTest, PictureIsPlacedByItsSizeModeOverTheBackground) {
    builder_.AddImage(Item(".jpg", 2), test::EncodeJpeg(Solid(64, 48, kRed)));
    DisplayPipeline& p = Start();
    const LoadedItem item = p.LoadImage(0, false, settings_);
    ASSERT_EQ(item.Status, ItemLoadStatus::Composed) << item.Error;
    EXPECT_EQ(p.LastPlacement(), (Rect{68, 26, 132, 74}));
    EXPECT_TRUE(Near(item.Stage.Pixel(68, 26), kRed));
    EXPECT_TRUE(Near(item.Stage.Pixel(131, 73), kRed));
    EXPECT_EQ(item.Stage.Pixel(67, 26), kGrey);
    EXPECT_EQ(item.Stage.Pixel(132, 73), kGrey);
    EXPECT_EQ(item.CurrentPicture, 0);
    EXPECT_EQ(item.CurrentItem, 0);
    EXPECT_EQ(item.UsePrimaryMonitor, true);
    EXPECT_TRUE(item.StopGifAndFlash);
    EXPECT_FALSE(item.IsGif);
    EXPECT_FALSE(TempFileExists("SSIMG.jpg"));  // deleted once loaded
}

TEST_F(PipelineTest, TheUsersTemporaryFolderRemovedDuringARunIsMadeAgain) {
    const std::string runtime = dir_.File("runtime");
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // Has to be in force before Start(), and stays so until the test ends, because the folder is
    // needed again for the second load.
    test::EnvGuard env("XDG_RUNTIME_DIR", runtime);
    builder_.AddImage(Item(".jpg", 2), test::EncodeJpeg(Solid(64, 48, kRed)));
    usersTempFolder_ = true;
    DisplayPipeline& p = Start();
    ASSERT_EQ(p.LoadImage(0, false, settings_).Status, ItemLoadStatus::Composed);
    // Fatal on purpose: had the first load used some other folder, the removal below would delete
    // nothing and the second load would prove nothing.
    ASSERT_TRUE(fs::is_directory(runtime + "/lumoquill"));
    fs::remove_all(runtime + "/lumoquill");
    const LoadedItem again = p.LoadImage(0, false, settings_);
    EXPECT_EQ(again.Status, ItemLoadStatus::Composed) << again.Error;
    EXPECT_TRUE(fs::is_directory(runtime + "/lumoquill"));
}

TEST_F(PipelineTest, UserSizeModeAppliesWhenTheItemHasNone) {
    builder_.AddImage(Item(".jpg", -1), test::EncodeJpeg(Solid(64, 48, kRed)));
    DisplayPipeline& p = Start();
    // Mode 1 stretches to the whole stage, so the placement tells it apart from the centred (68,
    // 26, 132, 74) of mode 2.
    settings_.Stretch = 1;
    EXPECT_EQ(p.LoadImage(0, false, settings_).Status, ItemLoadStatus::Composed);
    EXPECT_EQ(p.LastPlacement(), (Rect{0, 0, kW, kH}));
}

TEST_F(PipelineTest, GifTransparencyShowsTheBackground) {
    // The extension is in capitals, yet the item must still be recognised as a GIF. Mode 1
    // stretches 8 x 4 to 200 x 100, a factor of 25, so x = 10 shows source column 0 (red) and x =
    // 190 column 7 (transparent).
    ItemEntry gif = Item(".GIF", 1);
    builder_.AddImage(gif, HalfTransparentGif());
    DisplayPipeline& p = Start();
    const LoadedItem item = p.LoadImage(0, false, settings_);
    ASSERT_EQ(item.Status, ItemLoadStatus::Composed) << item.Error;
    EXPECT_TRUE(item.IsGif);
    EXPECT_EQ(item.Stage.Pixel(10, 50), kRed);
    EXPECT_EQ(item.Stage.Pixel(190, 50), kGrey);
    // The cut-out pixels carry the background colour's RGB with alpha 0.
    EXPECT_EQ(p.ItemBitmap().Pixel(7, 0), 0x00404040u);
    // The stage is red at this corner, so grey here shows that the backdrop holds the background
    // without the picture.
    EXPECT_EQ(p.GifBackdrop().Pixel(0, 0), kGrey);
}

TEST_F(PipelineTest, MaskHidesWhereItIsBlack) {
    ItemEntry e = Item(".jpg", 1);
    e.MaskIndex = 0;
    builder_.AddImage(e, test::EncodeJpeg(Solid(64, 48, kRed)));
    // MaskIndex 0 refers to this first mask, and type 2 is extracted with the extension .gif. The
    // mask is 16 x 16 while the picture fills the stage, so its halves have to be scaled: x = 20
    // falls in the white half and x = 180 in the black one.
    builder_.AddMask(2, HalfWhiteGif(16, 16));
    DisplayPipeline& p = Start();
    const LoadedItem item = p.LoadImage(0, false, settings_);
    ASSERT_EQ(item.Status, ItemLoadStatus::Composed) << item.Error;
    EXPECT_TRUE(Near(item.Stage.Pixel(20, 50), kRed));
    EXPECT_EQ(item.Stage.Pixel(180, 50), kGrey);
    EXPECT_FALSE(TempFileExists("SSMASK.gif"));
}

TEST_F(PipelineTest, AMaskThatCannotLoadHidesThePicture) {
    ItemEntry e = Item(".jpg", 1);
    e.MaskIndex = 0;
    builder_.AddImage(e, test::EncodeJpeg(Solid(64, 48, kRed)));
    builder_.AddMask(1, std::vector<uint8_t>{1, 2, 3, 4});  // a "PNG" no decoder reads here
    DisplayPipeline& p = Start();
    const LoadedItem item = p.LoadImage(0, false, settings_);
    ASSERT_EQ(item.Status, ItemLoadStatus::Composed) << item.Error;
    // An unreadable mask does not fail the item. It counts as hiding everything, so the stage is
    // pure background, and the mask's temporary file is deleted as after a good load.
    EXPECT_EQ(item.Stage, Solid(kW, kH, kGrey));
    EXPECT_FALSE(TempFileExists("SSMASK.png"));
}

TEST_F(PipelineTest, LogoWithItsTransparentColourAndPosition) {
    builder_.Header.LogoPosition = 4;
    builder_.Header.LogoOffsetX = 0;
    builder_.Header.LogoOffsetY = 0;
    builder_.Header.LogoTransparentColor = 0x00FF00;  // green (red in the low byte)
    builder_.SetSection(Section::Logo, HalfTransparentGif(), ".gif");
    // An 8 x 8 picture is centred at (96, 46), well away from the corner, so the pixels checked
    // below come from the logo or the background alone.
    builder_.AddImage(Item(".jpg", 2), test::EncodeJpeg(Solid(8, 8, 0xFF0000FFu)));
    DisplayPipeline& p = Start();
    // The logo is already loaded by Start(), before any item is asked for.
    ASSERT_NE(p.LogoBitmap(), nullptr);
    const LoadedItem item = p.LoadImage(0, false, settings_);
    ASSERT_EQ(item.Status, ItemLoadStatus::Composed) << item.Error;
    // The logo (8 x 4) lies in the bottom-right corner; its green half is cut out.
    EXPECT_EQ(item.Stage.Pixel(192, 96), kRed);
    // The corner starts at (200 - 8, 100 - 4) = (192, 96). This pixel is the logo's last column,
    // in the green half, while (191, 96) lies just outside the logo.
    EXPECT_EQ(item.Stage.Pixel(199, 99), kGrey);
    EXPECT_EQ(item.Stage.Pixel(191, 96), kGrey);
    EXPECT_TRUE(TempFileExists("SSLG.gif"));  // the logo's file stays
}

TEST_F(PipelineTest, LogoWithoutTransparentColourIsOpaqueWhiteWhereTransparent) {
    // LogoTransparentColor is still kNoColor from the fixture, so nothing is cut out and the GIF's
    // own transparent half comes out as opaque white instead of the palette's green.
    builder_.Header.LogoPosition = 0;
    builder_.SetSection(Section::Logo, HalfTransparentGif(), ".gif");
    DisplayPipeline& p = Start();
    ASSERT_NE(p.LogoBitmap(), nullptr);
    EXPECT_EQ(p.LogoBitmap()->Pixel(0, 0), kRed);
    EXPECT_EQ(p.LogoBitmap()->Pixel(7, 0), 0xFFFFFFFFu);
}

// The clip's file stays for its player, which deletes it when the clip ends.
TEST_F(PipelineTest, VideoAndFlashItemsShowBackgroundAndLogoAndHandOverTheirFile) {
    builder_.SetSection(Section::Logo, HalfTransparentGif(), ".gif");
    // The contents are filler, not a real clip, so the load can only succeed if the pipeline hands
    // the file over without decoding it.
    builder_.AddImage(Item(".avi", 3), std::vector<uint8_t>(100, 7));
    builder_.AddImage(Item(".swf", -1), std::vector<uint8_t>(100, 7));
    DisplayPipeline& p = Start();
    settings_.Stretch = 4;
    const struct {
        ItemKind kind;
        const char* file;
        // The first clip keeps its own mode 3, although the settings say 4; the second has -1 and
        // takes the 4.
        int32_t mode;
    } expected[] = {{ItemKind::Video, "SSIMG.avi", 3}, {ItemKind::Flash, "SSIMG.swf", 4}};
    for (int i : {0, 1}) {
        const LoadedItem item = p.LoadImage(i, false, settings_);
        EXPECT_EQ(item.Status, ItemLoadStatus::Media);
        EXPECT_EQ(item.Kind, expected[i].kind);
        EXPECT_EQ(item.MediaFile, dir_.File(std::string("tmp/") + expected[i].file));
        EXPECT_EQ(item.MediaMode, expected[i].mode);
        EXPECT_TRUE(TempFileExists(expected[i].file));
        EXPECT_EQ(item.Stage.Pixel(0, 0), kRed);  // the logo, top-left
        EXPECT_EQ(item.Stage.Pixel(100, 50), kGrey);
        // Empty optionals mean that the caller leaves its current picture and monitor as they are,
        // since no picture was composed.
        EXPECT_FALSE(item.CurrentPicture.has_value());
        EXPECT_FALSE(item.UsePrimaryMonitor.has_value());
    }
}

TEST_F(PipelineTest, DamagedPictureFailsWithItsReasonAndKeepsTheState) {
    builder_.AddImage(Item(".jpg"), test::EncodeJpeg(Solid(64, 48, kRed)));
    builder_.AddImage(Item(".jpg"), std::vector<uint8_t>{0xFF, 0xD8, 0x00});
    builder_.AddImage(Item(".xyz"), std::vector<uint8_t>{1, 2, 3});
    DisplayPipeline& p = Start();
    ASSERT_EQ(p.LoadImage(0, false, settings_).Status, ItemLoadStatus::Composed);
    // Item 1 is a JPEG cut off after its first bytes, item 2 has an extension with no known
    // format, and 3 is past the end of the three items. Each must come back as Failed rather than
    // throw.
    for (int i : {1, 2, 3}) {
        const LoadedItem item = p.LoadImage(i, false, settings_);
        EXPECT_EQ(item.Status, ItemLoadStatus::Failed) << i;
        EXPECT_FALSE(item.Error.empty());
        EXPECT_TRUE(item.Stage.IsEmpty());
        EXPECT_FALSE(item.CurrentPicture.has_value());
    }
    // The successful load of item 0 deleted its own copy under this name, so the file found here
    // was left by the damaged item 1.
    EXPECT_TRUE(TempFileExists("SSIMG.jpg"));  // a failed item's file is not deleted
}

TEST_F(PipelineTest, NoItemComposesNothing) {
    DisplayPipeline& p = Start();
    // Index -1 stands for no item. With the second argument false no snapshot is taken either, so
    // nothing is there to show and a running GIF or Flash item is not stopped.
    const LoadedItem item = p.LoadImage(-1, false, settings_);
    EXPECT_EQ(item.Status, ItemLoadStatus::NoItem);
    EXPECT_FALSE(item.DesktopSnapshot.has_value());
    EXPECT_FALSE(item.StopGifAndFlash);
}

TEST_F(PipelineTest, DesktopStartShowsTheSnapshotAndDecodesNothing) {
    builder_.AddImage(Item(".jpg"), test::EncodeJpeg(Solid(64, 48, kRed)));
    BlueScreen blue;
    // Set before Start(), which passes the pointer on to the services.
    screen_ = &blue;
    DisplayPipeline& p = Start();
    const LoadedItem item = p.LoadImage(0, true, settings_);
    ASSERT_EQ(item.Status, ItemLoadStatus::Composed) << item.Error;
    ASSERT_TRUE(item.DesktopSnapshot.has_value());
    EXPECT_EQ(*item.DesktopSnapshot, Solid(kW, kH, 0xFF0000FFu));
    EXPECT_EQ(item.Stage, *item.DesktopSnapshot);
    EXPECT_FALSE(item.CurrentPicture.has_value());
    EXPECT_FALSE(p.ItemBitmapValid());
    // The item is not even extracted: at a desktop start the stage is the snapshot alone, and the
    // picture state stays unset.
    EXPECT_FALSE(TempFileExists("SSIMG.jpg"));
    // Without an item the snapshot is still shown.
    const LoadedItem none = p.LoadImage(-1, true, settings_);
    EXPECT_EQ(none.Status, ItemLoadStatus::NoItem);
    EXPECT_TRUE(none.DesktopSnapshot.has_value());
}

TEST_F(PipelineTest, DualMonitorsAlternateFromThePrimary) {
    builder_.AddImage(Item(".jpg"), test::EncodeJpeg(Solid(16, 16, kRed)));
    DisplayPipeline& p = Start();
    settings_.DualMonitor = true;
    EXPECT_EQ(p.LoadImage(0, false, settings_).UsePrimaryMonitor, true);
    EXPECT_EQ(p.LoadImage(0, false, settings_).UsePrimaryMonitor, false);
    EXPECT_EQ(p.LoadImage(0, false, settings_).UsePrimaryMonitor, true);
    // After three loads the next turn would be the second monitor. With dual monitors off the
    // primary is used at once, and on each further load.
    settings_.DualMonitor = false;
    EXPECT_EQ(p.LoadImage(0, false, settings_).UsePrimaryMonitor, true);
    EXPECT_EQ(p.LoadImage(0, false, settings_).UsePrimaryMonitor, true);
}

TEST_F(PipelineTest, EffectsSpeedAndEnterSound) {
    ItemEntry own = Item(".jpg");
    own.ItemEffects = std::string("\x05\x06", 2);
    own.ItemEffectSpeed = 3;
    own.EnterSoundIndex = 0;
    ItemEntry selectionOnly = Item(".jpg");
    selectionOnly.ItemEffects = "\x07";
    // A speed of -1 switches off the item's own effects altogether: its selection \x07 is ignored
    // as well, not combined with the user's speed.
    selectionOnly.ItemEffectSpeed = -1;
    const std::vector<uint8_t> jpeg = test::EncodeJpeg(Solid(16, 16, kRed));
    builder_.AddImage(own, jpeg);
    builder_.AddImage(selectionOnly, jpeg);
    DisplayPipeline& p = Start();
    settings_.Effect = "\x01";
    settings_.EffectSpeed = 9;
    const LoadedItem first = p.LoadImage(0, false, settings_);
    EXPECT_EQ(first.EffectSelection, std::string("\x05\x06", 2));
    EXPECT_EQ(first.EffectSpeed, 3);
    EXPECT_EQ(first.EnterSoundIndex, 0);
    const LoadedItem second = p.LoadImage(1, false, settings_);
    EXPECT_EQ(second.EffectSelection, "\x01");  // speed -1: the user's selection and speed
    EXPECT_EQ(second.EffectSpeed, 9);
    EXPECT_EQ(second.EnterSoundIndex, -1);
    // Item 0 has enter sound 0, as checked above; muting turns that into -1, the same value as for
    // an item without a sound.
    settings_.Mute = true;
    EXPECT_EQ(p.LoadImage(0, false, settings_).EnterSoundIndex, -1);
}

TEST_F(PipelineTest, RandomBackgroundIsRenewedPerItemOnlyWhenAsked) {
    builder_.Header.RandomBackColors = 1;
    builder_.Header.RandomBackStyle = 1;
    builder_.Header.RenewBackPerItem = 1;
    builder_.AddImage(Item(".jpg"), test::EncodeJpeg(Solid(8, 8, kRed)));
    DisplayPipeline& p = Start();
    const int32_t firstColour = p.BackgroundState().BackColor1();
    // Copied by value, because the load below renews the pipeline's own bitmap and a reference
    // would compare it with itself.
    const Bitmap32 firstBackground = p.BackgroundBitmap();
    p.LoadImage(0, false, settings_);
    EXPECT_NE(p.BackgroundState().BackColor1(), firstColour);
    EXPECT_NE(p.BackgroundBitmap(), firstBackground);
    // A random style has to lie in the range 1 to 8; which one is drawn does not matter here.
    EXPECT_GE(p.BackgroundState().BackStyle(), 1);
    EXPECT_LE(p.BackgroundState().BackStyle(), 8);
}

TEST_F(PipelineTest, NoRenewalWhenTheBackgroundIsTheDesktop) {
    builder_.Header.BackFromDesktop = 1;
    // Random colours and renewal per item are both asked for, yet the desktop image wins and must
    // survive the load unchanged.
    builder_.Header.RandomBackColors = 1;
    builder_.Header.RenewBackPerItem = 1;
    builder_.AddImage(Item(".jpg"), test::EncodeJpeg(Solid(8, 8, kRed)));
    BlueScreen blue;
    screen_ = &blue;
    DisplayPipeline& p = Start();
    EXPECT_EQ(p.BackgroundBitmap(), Solid(kW, kH, 0xFF0000FFu));
    p.LoadImage(0, false, settings_);
    EXPECT_EQ(p.BackgroundBitmap(), Solid(kW, kH, 0xFF0000FFu));
}

TEST_F(PipelineTest, BackgroundPictureThatCannotBeReadStopsTheStart) {
    builder_.SetSection(Section::BackPicture, {1, 2, 3, 4, 5}, ".jpg");
    // Unlike a damaged item, which only gives a Failed status, a damaged background picture is
    // thrown out of Start() as a PictureError.
    EXPECT_THROW(Start(), PictureError);
}

TEST_F(PipelineTest, BackgroundPictureIsDrawnAndKeptForRenewals) {
    builder_.Header.BackPictureMode = 2;
    builder_.Header.RenewBackPerItem = 1;
    builder_.SetSection(Section::BackPicture, test::EncodeJpeg(Solid(16, 16, kRed)), ".jpg");
    // This item cannot be decoded, which does not matter: only the background is looked at after
    // the load.
    builder_.AddImage(Item(".xyz"), {1});
    DisplayPipeline& p = Start();
    EXPECT_TRUE(p.BackgroundState().HasPicture());
    // The 16 x 16 picture is centred at ((200 - 16) / 2, (100 - 16) / 2) = (92, 42), so x = 91 is
    // still grey and (107, 57) is its last pixel.
    EXPECT_TRUE(Near(p.BackgroundBitmap().Pixel(92, 42), kRed));
    EXPECT_EQ(p.BackgroundBitmap().Pixel(91, 42), kGrey);
    p.LoadImage(0, false, settings_);
    EXPECT_TRUE(Near(p.BackgroundBitmap().Pixel(107, 57), kRed));
    // In contrast to an item's temporary file, the background's file stays after loading.
    EXPECT_TRUE(TempFileExists("SSBG.jpg"));
}

// The alpha flag is separate from the alpha in argb, so a test can pass transparent pixels and say
// whether the picture counts as having transparency.
DecodedPicture Picture(int w, int h, uint32_t argb, bool alpha = false) {
    DecodedPicture p;
    p.Pixels = Solid(w, h, argb);
    p.Natural = {w, h};
    p.HasAlpha = alpha;
    return p;
}

TEST(DrawBackgroundPicture, Modes) {
    // Tiled from (0, 0); a picture larger than the area is drawn once, cropped.
    DecodedPicture tile = Picture(3, 2, kRed);
    // One green corner marks where each copy starts. With 3 x 2 tiles on 7 x 5, copies start at x
    // = 0, 3, 6 and y = 0, 2, 4, so (3, 2) and (6, 4) are green while (5, 3) is the red last pixel
    // of a copy.
    tile.Pixels.SetPixel(0, 0, 0xFF00FF00u);
    Bitmap32 tiled = Solid(7, 5, kGrey);
    DrawBackgroundPicture(tiled, 7, 5, 0, tile);
    EXPECT_EQ(tiled.Pixel(3, 2), 0xFF00FF00u);
    EXPECT_EQ(tiled.Pixel(6, 4), 0xFF00FF00u);
    EXPECT_EQ(tiled.Pixel(5, 3), kRed);

    // Centred at natural size when it fits; one pixel wider is drawn unscaled at x = 0.
    Bitmap32 centred = Solid(10, 10, kGrey);
    // Integer division rounds towards zero, so (10 - 11) / 2 is 0 and the picture still counts as
    // fitting. Its top is (10 - 4) / 2 = 3, so it covers rows 3 to 6 and row 7 is background.
    DrawBackgroundPicture(centred, 10, 10, 2, Picture(11, 4, kRed));
    EXPECT_EQ(centred.Pixel(0, 3), kRed);
    EXPECT_EQ(centred.Pixel(9, 6), kRed);
    EXPECT_EQ(centred.Pixel(9, 7), kGrey);
    // Two pixels wider: x = -1, so it is fitted: (0, 3, 10, 7) keeps the background around it.
    Bitmap32 fitted = Solid(10, 10, kGrey);
    DrawBackgroundPicture(fitted, 10, 10, 5, Picture(12, 4, kRed));
    EXPECT_EQ(fitted.Pixel(0, 3), kRed);
    EXPECT_EQ(fitted.Pixel(0, 2), kGrey);
    EXPECT_EQ(fitted.Pixel(9, 7), kGrey);

    // Mode 1 fits even a small picture; its transparency is not kept (black).
    Bitmap32 one = Solid(10, 10, kGrey);
    DrawBackgroundPicture(one, 10, 10, 1, Picture(2, 2, 0x00FF0000u, true));
    EXPECT_EQ(one.Pixel(5, 5), 0xFF000000u);
    // A transparent picture drawn at natural size shows the background through.
    Bitmap32 natural = Solid(10, 10, kGrey);
    DrawBackgroundPicture(natural, 10, 10, 2, Picture(2, 2, 0x00FF0000u, true));
    // The 2 x 2 picture covers (4, 4) to (5, 5), so this pixel lies inside it and the grey comes
    // through its transparency.
    EXPECT_EQ(natural.Pixel(5, 5), kGrey);
}

}  // namespace
}  // namespace qs
