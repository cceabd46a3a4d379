// quillcrate build / list / extract as separate processes: manifests, JSON listing, extraction,
// error messages and exit statuses.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>

#include "RunProcess.h"
#include "TestFiles.h"
#include "package/Package.h"

namespace qs {
namespace {

using test::RunProcess;
using test::TempDir;

// The tests run quillcrate as a child process and compare what it prints and writes with the data
// that ShowFolder keeps in memory. Some also open the finished show with ReadPackage, as a second
// view that does not depend on the tool's own listing.
const std::string kQuillcrate = std::string(QS_BIN_DIR) + "/quillcrate";
const std::string kQuillsaver = std::string(QS_BIN_DIR) + "/quillsaver";

// No newline conversion takes place, so the CR LF pair in about.txt reaches the disk as two bytes.
void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A show folder with generated media and a manifest using every kind of entry.
struct ShowFolder {
    TempDir dir;
    // Its length is where the package must begin in a built show, and its bytes must come back
    // unchanged at the front of the file.
    std::vector<uint8_t> player = test::ReadFileBytes(kQuillsaver);
    // These vectors are filled before the constructor's body runs, which writes them to disk. They
    // stay in memory afterwards as the expected result of each extraction.
    std::vector<uint8_t> picture = test::SolidBmp(32, 16, 0x2080C0);
    std::vector<uint8_t> clip = test::NoiseBytes(5000, 22);
    std::vector<uint8_t> mask = test::SolidBmp(8, 8, 0xFFFFFF);
    std::vector<uint8_t> sound = test::NoiseBytes(300, 23);
    // This content has to compress: the damaged item test depends on the melody being stored
    // packed.
    std::vector<uint8_t> melody = test::PatternBytes(9000);
    std::vector<uint8_t> logo = test::SolidBmp(4, 4, 0x00FF00);
    std::vector<uint8_t> preview = test::SolidBmp(2, 2, 0x0000FF);

    ShowFolder() {
        // The folder must be there before the media files are written into it.
        std::filesystem::create_directories(dir.File("media"));
        test::WriteFileBytes(dir.File("media/picture.bmp"), picture);
        test::WriteFileBytes(dir.File("media/clip.avi"), clip);
        test::WriteFileBytes(dir.File("media/mask.bmp"), mask);
        test::WriteFileBytes(dir.File("media/ding.wav"), sound);
        test::WriteFileBytes(dir.File("media/theme.mid"), melody);
        test::WriteFileBytes(dir.File("media/logo.bmp"), logo);
        test::WriteFileBytes(dir.File("media/preview.bmp"), preview);
        WriteText(dir.File("about.txt"), "About\r\nthis show");
        WriteText(dir.File("show.toml"), R"(
[header]
DisplaySeconds = 7
DisplayOrder = 2
EffectSpeed = 4
BackColor1 = 0x00112233
LogoTransparentColor = 0xFF00000F
Loop = true
AllowPresentation = 1

[strings]
Title = "Caf\u00e9 \u20ac"
AboutText = { file = "about.txt" }
DefaultEffects = [1, 60, 120]

[sections]
Logo = "media/logo.bmp"
PreviewPicture = "media/preview.bmp"

[[masks]]
name = "square"
file = "media/mask.bmp"

[[sounds]]
name = "ding"
file = "media/ding.wav"

[[melodies]]
file = "media/theme.mid"

[[images]]
file = "media/picture.bmp"
CaptionText = "First \"one\""
ItemSeconds = 3
mask = "square"
enter_sound = "ding"
ItemEffects = [5, 6]
ItemEffectSpeed = 9

[[images]]
file = "media/clip.avi"
compress = "never"
)");
    }

    // Takes a manifest by its name within the folder, so a test can put a bad one beside the good
    // one. It does not delete an earlier show.bin; tests that check for its absence start with a
    // fresh ShowFolder.
    test::ProcessResult Build(const std::string& manifest = "show.toml") {
        return RunProcess({kQuillcrate, "build", dir.File(manifest), "-o", dir.File("show.bin"), "--player",
                           kQuillsaver});
    }
};

TEST(QuillcrateCli, BuildThenListJsonGivesEveryPart) {
    ShowFolder show;
    const auto built = show.Build();
    ASSERT_EQ(built.status, 0) << built.err;
    const auto listed = RunProcess({kQuillcrate, "list", show.dir.File("show.bin"), "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(listed.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << listed.out;
    const QJsonObject root = doc.object();
    // The package follows the player directly, with no padding, so its start equals the player's
    // size.
    EXPECT_EQ(root["package_start"].toInteger(), static_cast<qint64>(show.player.size()));
    const QJsonObject header = root["header"].toObject();
    EXPECT_EQ(header["DisplaySeconds"].toInt(), 7);
    EXPECT_EQ(header["DisplayOrder"].toInt(), 2);
    // Counted by the build from the two image entries. A manifest that sets this key itself is
    // refused, as the BadManifests test shows.
    EXPECT_EQ(header["ImageCount"].toInt(), 2);
    EXPECT_EQ(header["BackColor1"].toInt(), 0x00112233);
    // The field is a signed 32-bit number, so 0xFF00000F is listed as -16777201; the cast gives
    // the same value on this side.
    EXPECT_EQ(header["LogoTransparentColor"].toInt(), int32_t(0xFF00000F));
    // The manifest has no key for this; the build takes it from the name of the logo file.
    EXPECT_EQ(header["LogoExt"].toString(), ".bmp");
    EXPECT_EQ(header["AllowPresentation"].toInt(), 1);
    EXPECT_FALSE(header.contains("reserved"));
    // An exact count, so a field added to the listing or lost from it fails here and has to be
    // dealt with on purpose.
    EXPECT_EQ(header.size(), 57);
    const QJsonObject strings = root["strings"].toObject();
    // The title's bytes are E9 and 80 (Windows-1252), listed as escapes of those byte values.
    EXPECT_EQ(strings["Title"].toString(), QString::fromUtf8("Caf\u00e9 \u0080"));
    // Searches the raw output, because the JSON parser has already turned the escapes into
    // characters by the time the strings are compared. The doubled backslashes stand for single
    // ones in the listing.
    EXPECT_NE(listed.out.find("\"Caf\\u00e9 \\u0080\""), std::string::npos);
    EXPECT_EQ(strings["AboutText"].toString(), "About\r\nthis show");
    // Control characters are written in the four-digit form, not as the short \r and \n.
    EXPECT_NE(listed.out.find("\"About\\u000d\\u000athis show\""), std::string::npos);
    EXPECT_EQ(strings["reserved4"].toString(), "");
    EXPECT_EQ(strings.size(), 19);  // 18 strings and DefaultEffectsBytes
    // Effect numbers are kept as the bytes of a string, so the listing repeats them as an array of
    // numbers that can be read.
    EXPECT_EQ(strings["DefaultEffectsBytes"].toArray(), (QJsonArray{1, 60, 120}));
    const QJsonArray images = root["images"].toArray();
    ASSERT_EQ(images.size(), 2);
    const QJsonObject first = images[0].toObject();
    EXPECT_EQ(first["CaptionText"].toString(), "First \"one\"");
    EXPECT_EQ(first["ItemSeconds"].toInt(), 3);
    // The manifest said "square", and the only mask has index 0; "ding" is resolved in the same
    // way just below.
    EXPECT_EQ(first["MaskIndex"].toInt(), 0);
    EXPECT_EQ(first["EnterSoundIndex"].toInt(), 0);
    EXPECT_EQ(first["ItemEffectSpeed"].toInt(), 9);
    EXPECT_EQ(first["ItemEffectsBytes"].toArray(), (QJsonArray{5, 6}));
    EXPECT_EQ(first["Extension"].toString(), ".bmp");
    // A packed size of 0 marks data stored as it is, which compress = "never" asked for. The
    // unpacked size still gives the full 5000 bytes.
    EXPECT_EQ(images[1].toObject()["PackedSize"].toInt(), 0);
    EXPECT_EQ(images[1].toObject()["UnpackedSize"].toInt(), 5000);
    EXPECT_EQ(root["masks"].toArray()[0].toObject()["MaskFormat"].toInt(), 0);
    EXPECT_EQ(root["sounds"].toArray()[0].toObject()["SoundExt"].toString(), ".wav");
    EXPECT_EQ(root["melodies"].toArray()[0].toObject()["DataOffset"].toInt(), 840);

    const auto text = RunProcess({kQuillcrate, "list", show.dir.File("show.bin")});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("DisplaySeconds = 7"), std::string::npos);
}

TEST(QuillcrateCli, ExtractGivesBackEveryFile) {
    ShowFolder show;
    ASSERT_EQ(show.Build().status, 0);
    struct Case {
        std::vector<std::string> selector;
        // Points into the ShowFolder above, which outlives the table.
        const std::vector<uint8_t>* expected;
    };
    // Covers both ways of storing data: the clip is kept uncompressed and the melody packed, and
    // both must come back as the original bytes.
    const Case cases[] = {
        {{"--item", "0"}, &show.picture},     {{"--item", "1"}, &show.clip},
        {{"--mask", "0"}, &show.mask},        {{"--sound", "0"}, &show.sound},
        {{"--melody", "0"}, &show.melody},    {{"--section", "Logo"}, &show.logo},
        {{"--section", "PreviewPicture"}, &show.preview},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{kQuillcrate, "extract", show.dir.File("show.bin")};
        args.insert(args.end(), c.selector.begin(), c.selector.end());
        // The rows share one output file, so from the second row on the extraction also has to
        // replace an existing file.
        args.insert(args.end(), {"-o", show.dir.File("out")});
        const auto r = RunProcess(args);
        // Stops at the first failure, since the file could still hold the previous row's bytes.
        ASSERT_EQ(r.status, 0) << c.selector[0] << ": " << r.err;
        EXPECT_EQ(test::ReadFileBytes(show.dir.File("out")), *c.expected) << c.selector[0] << " " << c.selector[1];
    }
}

TEST(QuillcrateCli, TheShowIsThePlayerFollowedByThePackage) {
    ShowFolder show;
    ASSERT_EQ(show.Build().status, 0);
    const auto bytes = test::ReadFileBytes(show.dir.File("show.bin"));
    // Must come before the comparison: std::equal reads as many bytes from the show as the player
    // has and would run past the end of a shorter file.
    ASSERT_GT(bytes.size(), show.player.size());
    EXPECT_TRUE(std::equal(show.player.begin(), show.player.end(), bytes.begin()));
    auto package = ReadPackage(show.dir.File("show.bin"));
    ASSERT_TRUE(package) << package.error().Message();
    EXPECT_EQ(package->PackageStart, static_cast<int64_t>(show.player.size()));
    // The show is itself a program, so the build has to leave it executable for its owner.
    EXPECT_EQ(std::filesystem::status(show.dir.File("show.bin")).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
}

struct BadManifest {
    const char* name;
    std::string toml;
    const char* message;  // part of the one line on standard error
};

TEST(QuillcrateCli, BadManifestsNameTheKey) {
    // Each expected message begins with the full key, or with file and line where the text is not
    // valid TOML. Limits are tried just outside: 256 for a one-byte field. The /dev/zero rows need
    // the check for a regular file, because reading that device never reaches an end.
    const BadManifest cases[] = {
        {"unknown header key", "[header]\nDisplaySecondz = 3\n", "header.DisplaySecondz: unknown key"},
        {"wrong type", "[header]\nDisplaySeconds = \"7\"\n", "header.DisplaySeconds: expected an integer"},
        {"byte out of range", "[header]\nLoop = 256\n", "header.Loop: 256 is outside 0 .. 255"},
        {"computed field", "[header]\nImageCount = 3\n", "header.ImageCount: is computed"},
        {"missing file", "[[images]]\nfile = \"nowhere.jpg\"\n", "images[0].file: cannot read"},
        {"no file", "[[images]]\nCaptionText = \"x\"\n", "images[0].file: missing"},
        {"bad compress", "compress = \"maybe\"\n", "compress: expected \"auto\""},
        {"unknown mask name", "[[images]]\nfile = \"p.bmp\"\nmask = \"round\"\n", "images[0].mask: no entry is named"},
        {"mask index out of range", "[[images]]\nfile = \"p.bmp\"\nMaskIndex = 2\n", "images[0].MaskIndex"},
        {"caption too long", "[[images]]\nfile = \"p.bmp\"\nCaptionText = \"" + std::string(252, 'x') + "\"\n",
         "images[0].CaptionText: is 252 bytes"},
        {"extension with separator", "[[images]]\nfile = \"p.bmp\"\nExtension = \"/x\"\n",
         "images[0].Extension: extension holds a path separator"},
        {"text outside the code page", "[strings]\nTitle = \"\u4e2d\"\n", "strings.Title: holds a character"},
        {"unknown section", "[sections]\nImageSection = \"p.bmp\"\n", "sections.ImageSection: unknown section"},
        {"text from a device", "[strings]\nAboutText = { file = \"/dev/zero\" }\n",
         "strings.AboutText.file: cannot read /dev/zero: not a regular file"},
        {"item from a device", "[[images]]\nfile = \"/dev/zero\"\n", "images[0].file: cannot read /dev/zero: not a regular file"},
        {"unknown top-level key", "title = \"x\"\n", "title: unknown key"},
        {"syntax error", "[header\n", "bad.toml:1:"},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so that a show.bin found afterwards can only come from this
        // build.
        ShowFolder show;
        // Gives the rows that name p.bmp a valid picture, so that they fail for the reason under
        // test and not for a missing file.
        test::WriteFileBytes(show.dir.File("p.bmp"), test::SolidBmp(1, 1, 0));
        WriteText(show.dir.File("bad.toml"), c.toml);
        const auto r = show.Build("bad.toml");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos)
            << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(show.dir.File("show.bin"))) << c.name;
    }
}

struct ExitCase {
    const char* name;
    // The paths are known only once the temporary folder exists, so the table uses words in
    // capitals. OUT, NOTASHOW and MISSING are replaced in the same way as SHOW.
    std::vector<std::string> args;  // after quillcrate; "SHOW" is replaced by a built show
    int status;
    const char* message;
};

TEST(QuillcrateCli, ExitStatuses) {
    ShowFolder show;
    ASSERT_EQ(show.Build().status, 0);
    // The magic is looked for in the last 10 bytes, so in a file of 1000 bytes the message must
    // name offset 990.
    test::WriteFileBytes(show.dir.File("notashow"), test::NoiseBytes(1000));
    // Status 2 means the command line itself is wrong, 1 that the command was understood but
    // failed on its data. The two section rows show the border: "Bogus" is no section name at all
    // and gives 2, while BackPicture is a real section that this show lacks and gives 1. Item 2 is
    // just out of range, as the two images are 0 and 1.
    const ExitCase cases[] = {
        {"no subcommand", {}, 2, ""},
        {"unknown subcommand", {"frobnicate"}, 2, ""},
        {"list without a show", {"list"}, 2, ""},
        {"two selectors", {"extract", "SHOW", "--item", "0", "--mask", "0", "-o", "OUT"}, 2, ""},
        {"no selector", {"extract", "SHOW", "-o", "OUT"}, 2, "needs one of"},
        {"unknown section name", {"extract", "SHOW", "--section", "Bogus", "-o", "OUT"}, 2, ""},
        {"not a show", {"list", "NOTASHOW"}, 1, "magic at offset 990"},
        {"missing show", {"list", "MISSING"}, 1, "cannot open"},
        {"item out of range", {"extract", "SHOW", "--item", "2", "-o", "OUT"}, 1, "--item 2: the package has 2 images"},
        {"absent section", {"extract", "SHOW", "--section", "BackPicture", "-o", "OUT"}, 1, "absent"},
        {"help", {"--help"}, 0, ""},
        {"list", {"list", "SHOW"}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{kQuillcrate};
        for (const auto& a : c.args) {
            if (a == "SHOW") args.push_back(show.dir.File("show.bin"));
            else if (a == "OUT") args.push_back(show.dir.File("out"));
            else if (a == "NOTASHOW") args.push_back(show.dir.File("notashow"));
            else if (a == "MISSING") args.push_back(show.dir.File("missing"));
            else args.push_back(a);
        }
        const auto r = RunProcess(args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // An empty message is found in whatever was printed, so those rows check the status alone.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

TEST(QuillcrateCli, DamagedItemFailsAndLeavesNoOutput) {
    ShowFolder show;
    ASSERT_EQ(show.Build().status, 0);
    auto package = ReadPackage(show.dir.File("show.bin"));
    ASSERT_TRUE(package);
    const DataLocation at = LocateMelody(*package, package->Melodies[0]);
    // The test makes sense only for packed data: changed bytes in an uncompressed melody would
    // give zlib nothing to object to.
    ASSERT_TRUE(at.Compressed);
    auto bytes = test::ReadFileBytes(show.dir.File("show.bin"));
    // Spares the 2-byte zlib header and the 4-byte checksum at the end, so the damage lies in the
    // compressed stream itself. With an offset of 1000 and a packed size of 100, bytes 1002 to
    // 1095 change. XOR with a nonzero value is sure to alter each of them.
    for (int64_t i = at.Offset + 2; i < at.Offset + at.PackedSize - 4; ++i) bytes[i] ^= 0xA5;
    test::WriteFileBytes(show.dir.File("show.bin"), bytes);
    // Puts a known byte in the output file first, so the last check can tell that a failed
    // extraction neither empties nor overwrites what was there.
    test::WriteFileBytes(show.dir.File("out"), {42});
    const auto r = RunProcess({kQuillcrate, "extract", show.dir.File("show.bin"), "--melody", "0", "-o",
                               show.dir.File("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zlib"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFileBytes(show.dir.File("out")), std::vector<uint8_t>{42});
}

TEST(QuillcrateCli, DefaultPlayerIsTheQuillsaverNextToQuillcrate) {
    const std::string player = std::string(QS_BIN_DIR) + "/quillsaver";
    // Comes before the ShowFolder is made, because that reads the player's bytes as it is
    // constructed.
    if (!std::filesystem::exists(player)) GTEST_SKIP() << "quillsaver is not built";
    ShowFolder show;
    // Runs quillcrate directly, since the Build helper passes --player and the point here is to
    // leave it out.
    const auto r = RunProcess({kQuillcrate, "build", show.dir.File("show.toml"), "-o", show.dir.File("show.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto package = ReadPackage(show.dir.File("show.bin"));
    ASSERT_TRUE(package);
    // The size of the player in front of the package shows which program was picked.
    EXPECT_EQ(package->PackageStart, static_cast<int64_t>(std::filesystem::file_size(player)));
}

}  // namespace
}  // namespace qs
