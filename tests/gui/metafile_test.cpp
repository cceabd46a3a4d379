// WMF and EMF pictures through the player's picture reader: each is decoded in a child process
// (quillcrate started as the metafile helper), drawn at its natural size or the size asked for.
#include <gtest/gtest.h>

#include <filesystem>

#include "../unit/display/PictureFixtures.h"
#include "EnvGuard.h"
#include "Metafiles.h"
#include "TestFiles.h"
#include "display/PictureReader.h"
#include "platform/MetafileChild.h"
#include "platform/QtPictureDecoder.h"

namespace qs {
namespace {

using test::Near;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

class MetafileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetMetafileHelper(std::string(QS_BIN_DIR) + "/quillcrate"); }

    DecodedPicture Read(const std::string& name, const std::vector<uint8_t>& bytes, const DecodeSizeHint& hint = {}) {
        test::WriteFileBytes(dir_.File(name), bytes);
        return reader_.Read(dir_.File(name), name.substr(name.rfind('.')), hint);
    }

    test::TempDir dir_;
    QtPictureDecoder qt_;
    PictureReader reader_{&qt_};
};

// Inside the rectangle, inside the ellipse, and white around and between them.
void ExpectShapes(const Bitmap32& p, int scale = 1) {
    auto at = [&](int x, int y) { return p.Pixel(x / scale, y / scale); };
    EXPECT_TRUE(Near(at(25, 25), kRed, 8));
    EXPECT_TRUE(Near(at(12, 38), kRed, 8));
    EXPECT_TRUE(Near(at(75, 25), kBlue, 8));
    EXPECT_TRUE(Near(at(75, 8), kBlue, 8));
    EXPECT_TRUE(Near(at(5, 45), kWhite, 8));
    EXPECT_TRUE(Near(at(48, 25), kWhite, 8));
    EXPECT_TRUE(Near(at(58, 8), kWhite, 8));  // the ellipse's bounding-box corner stays empty
}

TEST_F(MetafileTest, WmfAndEmfDrawTheirShapesAtTheirNaturalSize) {
    for (const auto& [name, bytes] : {std::pair{std::string("shapes.wmf"), test::MakeWmf()},
                                      std::pair{std::string("shapes.EMF"), test::MakeEmf()}}) {
        SCOPED_TRACE(name);
        const DecodedPicture p = Read(name, bytes);
        EXPECT_EQ(p.Natural.Width, 100);
        EXPECT_EQ(p.Natural.Height, 50);
        ASSERT_EQ(p.Pixels.Width(), 100);
        ASSERT_EQ(p.Pixels.Height(), 50);
        EXPECT_FALSE(p.HasAlpha);
        ExpectShapes(p.Pixels);
    }
}

TEST_F(MetafileTest, DrawsAtTheSizeTheCallerCanUse) {
    for (const auto& [name, bytes] : {std::pair{std::string("half.wmf"), test::MakeWmf()},
                                      std::pair{std::string("half.emf"), test::MakeEmf()}}) {
        SCOPED_TRACE(name);
        const DecodedPicture p = Read(name, bytes, [](PictureSize n) { return PictureSize{n.Width / 2, n.Height / 2}; });
        EXPECT_EQ(p.Natural.Width, 100);
        ASSERT_EQ(p.Pixels.Width(), 50);
        ASSERT_EQ(p.Pixels.Height(), 25);
        ExpectShapes(p.Pixels, 2);
    }
}

TEST_F(MetafileTest, DamagedTruncatedAndBombFilesFailTheirPicture) {
    const std::vector<uint8_t> wmf = test::MakeWmf(), emf = test::MakeEmf();
    std::vector<uint8_t> damagedWmf = wmf;
    for (size_t i = 40; i < damagedWmf.size(); i += 3) damagedWmf[i] = 0xFF;
    std::vector<uint8_t> damagedEmf = emf;
    damagedEmf[4] = 0xFF;  // header longer than the file
    const std::pair<std::string, std::vector<uint8_t>> cases[] = {
        {"noise.wmf", test::NoiseBytes(3000, 5)},
        {"noise.emf", test::NoiseBytes(3000, 6)},
        {"damaged.wmf", damagedWmf},
        {"damaged.emf", damagedEmf},
        {"cut.wmf", std::vector<uint8_t>(wmf.begin(), wmf.begin() + 30)},
        {"cut.emf", std::vector<uint8_t>(emf.begin(), emf.begin() + 90)},
        {"bomb.emf", test::MakeEmfBomb()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        try {
            const DecodedPicture p = Read(name, bytes);
            // Some damage still leaves a drawable picture; it is then an ordinary picture.
            EXPECT_GT(p.Pixels.Width(), 0);
            EXPECT_NE(name, "bomb.emf");
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    // The reader is still fine afterwards.
    ExpectShapes(Read("after.wmf", wmf).Pixels);
}

// The renderer is a module beside the program (or installed): a helper without one fails the
// picture with a message that says where it looked, and nothing else goes wrong.
TEST_F(MetafileTest, WithoutTheRendererModuleThePictureFailsAndSaysWhy) {
    for (const char* installed :
         {"/usr/libexec/quillsaver/quillsaver-metafile.so", "/usr/local/libexec/quillsaver/quillsaver-metafile.so"})
        if (std::filesystem::exists(installed)) GTEST_SKIP() << installed << " is installed";
    const std::string lonely = dir_.File("alone/quillcrate");
    std::filesystem::create_directories(dir_.File("alone"));
    std::filesystem::copy_file(std::string(QS_BIN_DIR) + "/quillcrate", lonely);
    std::filesystem::permissions(lonely, std::filesystem::perms::owner_all);
    SetMetafileHelper(lonely);
    // Not the build's bin folder or an installed decoder either.
    const test::EnvGuard noInstalled("QS_NO_INSTALLED_PLACES", "1");
    QtPictureDecoder decoder;  // takes the helper when it is made
    PictureReader reader(&decoder);
    test::WriteFileBytes(dir_.File("shapes.wmf"), test::MakeWmf());
    try {
        reader.Read(dir_.File("shapes.wmf"), ".wmf");
        ADD_FAILURE() << "decoded without the renderer";
    } catch (const PictureError& e) {
        EXPECT_NE(std::string(e.what()).find("no metafile decoder on this system: quillsaver-metafile.so is not in " +
                                             dir_.File("alone/quillsaver-metafile.so")),
                  std::string::npos)
            << e.what();
    }
    SetMetafileHelper(std::string(QS_BIN_DIR) + "/quillcrate");
}

}  // namespace
}  // namespace qs
