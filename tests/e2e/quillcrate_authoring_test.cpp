// What a new author meets in quillcrate: names and "#RRGGBB" colours in the manifest, readable
// caption defaults, pictures checked before the show is written, only the real player accepted,
// help and version, and error messages that name the author's files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>

#include "RunProcess.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"
#include "show_support.h"

namespace qs {
namespace {

using test::RunProcess;

// Both paths point into the build's output folder. The tests start these binaries as child
// processes, so what they can check is the exit status, the two output streams and the files left
// on disk.
const std::string kQuillcrate = std::string(QS_BIN_DIR) + "/quillcrate";
const std::string kQuillsaver = std::string(QS_BIN_DIR) + "/quillsaver";

// Copies the characters byte for byte and adds no newline, so an empty text gives a file of zero
// bytes, which the "empty file" cases rely on.
void WriteText(const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A BMP header that claims width x height with no pixels behind it: big without being big.
std::vector<uint8_t> BmpHeaderOnly(int32_t width, int32_t height) {
    // Starts from a valid 1 x 1 bitmap, so that apart from the two sizes patched below the header
    // stays well formed.
    std::vector<uint8_t> b = test::SolidBmp(1, 1, 0);
    // Stores a value in little-endian order, as BMP does: 20000 is 0x4E20 and becomes the bytes 20
    // 4E 00 00. The cast to unsigned comes before the shift so that a negative size would be split
    // into its plain bit pattern.
    auto put = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    // In a BMP file the width lies at byte 18 and the height at byte 22, after the 14-byte file
    // header and the info header's own 4-byte length.
    put(18, width);
    put(22, height);
    return b;
}

// A folder with one good picture and a manifest around it.
struct Authoring {
    test::TempDir dir;
    // Manifests name their files relative to this folder, so "good.bmp" works in them without a
    // path.
    Authoring() { test::WriteFileBytes(dir.File("good.bmp"), test::SolidBmp(8, 8, 0x336699)); }

    // Writes the manifest, runs quillcrate on it and hands back the result unchecked, so that the
    // same helper serves builds that should pass and builds that should fail. The player can be
    // swapped for the tests that offer a wrong one.
    test::ProcessResult Build(const std::string& toml, const std::string& player = kQuillsaver) {
        WriteText(dir.File("show.toml"), toml);
        // Drops the show of an earlier Build in the same folder. Without this, a check that a
        // refused build leaves no show could trip over the old file. Removing a file that does not
        // exist is no error here.
        std::filesystem::remove(dir.File("show.bin"));
        return RunProcess({kQuillcrate, "build", dir.File("show.toml"), "-o", dir.File("show.bin"), "--player", player});
    }

    // Needs a successful Build first. A failed listing is not reported here: the text then does
    // not parse, the object comes back empty and its numbers read as 0, so the tests notice
    // through the nonzero values they expect.
    QJsonObject ListJson() {
        const auto listed = RunProcess({kQuillcrate, "list", dir.File("show.bin"), "--json"});
        return QJsonDocument::fromJson(QByteArray::fromStdString(listed.out)).object();
    }
};

TEST(QuillcrateAuthoring, NamesAndColoursAreStoredAsTheirNumbers) {
    Authoring a;
    // The manifest mixes names, "#RRGGBB" colours and one plain number. "Shuffle" is capitalised
    // while the other names are in lower case, and it has to be accepted as well.
    const auto r = a.Build(R"(
[header]
SizeMode = "shrink-random"
DisplayOrder = "Shuffle"
BackStyle = "fans"
BackPictureMode = "centre"
LogoPosition = "top-right"
BackColor1 = "#FF8000"
BackColor2 = 0x00112233
LogoTransparentColor = "none"

[[images]]
file = "good.bmp"
CaptionText = "x"
CaptionPosition = "bottom"
CaptionStyle = ["bold", "italic"]
CaptionColor = "#102030"
CaptionBoxColor = "#ffffff"
CaptionSize = 10
ImageFlags = ["mirror", "grey"]
ItemSizeMode = "setting"
)");
    // Stops here on failure, because the listing below would have no show to read.
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject root = a.ListJson();
    const QJsonObject h = root["header"].toObject();
    EXPECT_EQ(h["SizeMode"].toInt(), 5);
    EXPECT_EQ(h["DisplayOrder"].toInt(), 2);
    EXPECT_EQ(h["BackStyle"].toInt(), 7);
    EXPECT_EQ(h["BackPictureMode"].toInt(), 2);
    EXPECT_EQ(h["LogoPosition"].toInt(), 1);
    EXPECT_EQ(h["BackColor1"].toInt(), 0x000080FF);  // red in the lowest byte
    // A number is taken as it stands, without the swap of red and blue that a "#RRGGBB" text goes
    // through.
    EXPECT_EQ(h["BackColor2"].toInt(), 0x00112233);
    // "none" is stored as a marker above the 24 bits of a real colour, so no "#RRGGBB" value can
    // collide with it.
    EXPECT_EQ(h["LogoTransparentColor"].toInt(), 0x1FFFFFFF);
    const QJsonObject item = root["images"].toArray()[0].toObject();
    EXPECT_EQ(item["CaptionPosition"].toInt(), 5);
    // A list of names ends up as one number with their bits combined: two styles give 6, which is
    // 2 + 4, and the two image flags below give 5, which is 1 + 4.
    EXPECT_EQ(item["CaptionStyle"].toInt(), 6);
    // The bytes change places on the way in: red 10, green 20 and blue 30 are stored as
    // 0x00302010.
    EXPECT_EQ(item["CaptionColor"].toInt(), 0x00302010);
    EXPECT_EQ(item["CaptionBoxColor"].toInt(), 0x00FFFFFF);
    EXPECT_EQ(item["ImageFlags"].toInt(), 5);
    EXPECT_EQ(item["ItemSizeMode"].toInt(), -1);
    EXPECT_EQ(r.out.find("caption defaults"), std::string::npos) << "all caption values were given";

    // The plain listing has to translate the numbers back for the reader: 33023 is 0x80FF, which
    // is red FF, green 80 and blue 00. Header fields are printed with spaces around the equals
    // sign, item fields without.
    const auto text = RunProcess({kQuillcrate, "list", a.dir.File("show.bin")});
    EXPECT_NE(text.out.find("BackColor1 = 33023 (#FF8000)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("SizeMode = 5 (shrink-random)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("CaptionPosition=5 (bottom)"), std::string::npos) << text.out;
}

TEST(QuillcrateAuthoring, CaptionsWithoutColoursOrSizeGetReadableOnes) {
    struct Case {
        const char* name;
        std::string fields;  // caption fields besides the text
        // What the listing must show for the captioned item. The colours are in stored order, so
        // the box #202030 appears as 0x00302020.
        int32_t color, box, size;
        const char* note;  // part of build's note; empty: no note
    };
    // Only keys missing from the manifest are filled in, and a colour that was given decides its
    // partner: a light box gets black text, dark text gets a light box. The last row shows that a
    // written 0 counts as given, so the default has to depend on whether the key is present and
    // not on its value.
    const Case cases[] = {
        {"nothing given", "", 0x00FFFFFF, 0x00302020, 24, "CaptionColor=#FFFFFF CaptionBoxColor=#202030 CaptionSize=24"},
        {"size given", "CaptionSize = 12\n", 0x00FFFFFF, 0x00302020, 12, "CaptionColor=#FFFFFF CaptionBoxColor=#202030"},
        {"light box given", "CaptionBoxColor = \"#F0F0F0\"\n", 0x00000000, 0x00F0F0F0, 24, "CaptionColor=#000000 CaptionSize"},
        {"dark text given", "CaptionColor = 0\n", 0, 0x00F0F0F0, 24, "CaptionBoxColor=#F0F0F0"},
        {"everything given as 0", "CaptionColor = 0\nCaptionBoxColor = 0\nCaptionSize = 0\n", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Authoring a;
        // The second picture has no caption text. It checks that the defaults stay with captioned
        // items, both in the stored values and in the note.
        const auto r = a.Build("[[images]]\nfile = \"good.bmp\"\nCaptionText = \"Hello\"\n" + c.fields +
                               "[[images]]\nfile = \"good.bmp\"\n");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const QJsonArray images = a.ListJson()["images"].toArray();
        const QJsonObject item = images[0].toObject();
        EXPECT_EQ(item["CaptionColor"].toInt(), c.color) << c.name;
        EXPECT_EQ(item["CaptionBoxColor"].toInt(), c.box) << c.name;
        EXPECT_EQ(item["CaptionSize"].toInt(), c.size) << c.name;
        // An item without a caption keeps 0 everywhere.
        EXPECT_EQ(images[1].toObject()["CaptionColor"].toInt(), 0) << c.name;
        // The note lists just the fields that were filled, in the order text colour, box colour,
        // size. A row may give only the start of it, as the light box row does by stopping at
        // "CaptionSize".
        if (*c.note) EXPECT_NE(r.out.find(std::string("images[0]: caption defaults filled: ") + c.note), std::string::npos)
            << c.name << ": " << r.out;
        else EXPECT_EQ(r.out.find("caption defaults"), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.out.find("images[1]"), std::string::npos) << c.name;
    }
}

// One row of a build that must fail. In the player test the toml member carries the path of the
// player to try, not a manifest.
struct Refusal {
    const char* name;
    std::string toml;
    const char* message;
};

TEST(QuillcrateAuthoring, BadNamesAndColoursAreRefusedWithTheChoices) {
    // Each message starts with the path of the key, and list positions count from 0: "blur" is the
    // second flag of the first picture, hence images[0].ImageFlags[1]. A field that has no names,
    // such as DisplaySeconds, asks for an integer and offers no choices.
    const Refusal cases[] = {
        {"unknown size mode", "[header]\nSizeMode = \"huge\"\n",
         "header.SizeMode: \"huge\" is not one of \"fit\", \"stretch\""},
        {"short colour", "[header]\nBackColor1 = \"#12345\"\n", "header.BackColor1: \"#12345\" is not a colour"},
        {"colour name", "[header]\nBackColor1 = \"red\"\n", "header.BackColor1: \"red\" is not a colour"},
        {"list for a single code", "[header]\nLogoPosition = [\"top\"]\n", "header.LogoPosition: expected a number or one of"},
        {"bad bit name", "[[images]]\nfile = \"good.bmp\"\nImageFlags = [\"mirror\", \"blur\"]\n",
         "images[0].ImageFlags[1]: \"blur\" is not one of \"mirror\""},
        {"name for a plain number", "[header]\nDisplaySeconds = \"five\"\n", "header.DisplaySeconds: expected an integer"},
    };
    for (const Refusal& c : cases) {
        Authoring a;
        const auto r = a.Build(c.toml);
        // Status 1 stands for input that was refused; a wrong command line gives 2, as the
        // HelpAndVersion test shows.
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(a.dir.File("show.bin"))) << c.name;
    }
}

TEST(QuillcrateAuthoring, PicturesAreCheckedBeforeTheShowIsWritten) {
    // The first row puts a good picture before the bad one, so the check must go past the first
    // item and report index 1. Paths are expected as the manifest spells them, so that authors
    // recognise their own files. The mask row leaves the reason after the colon open.
    const Refusal cases[] = {
        {"text named .jpg", "[[images]]\nfile = \"good.bmp\"\n[[images]]\nfile = \"pictures/beach.jpg\"\n",
         "show.toml: images[1] (pictures/beach.jpg): not a JPEG file"},
        {"empty picture", "[[images]]\nfile = \"empty.png\"\n", "images[0] (empty.png): empty file"},
        {"too large", "[[images]]\nfile = \"huge.bmp\"\n", "images[0] (huge.bmp): picture of 20000 x 10000 pixels is too large"},
        {"bad mask", "[[masks]]\nname = \"m\"\nfile = \"text.png\"\n[[images]]\nfile = \"good.bmp\"\nmask = \"m\"\n",
         "masks[0] (text.png): "},
        {"bad logo", "[sections]\nLogo = \"pictures/beach.jpg\"\n[[images]]\nfile = \"good.bmp\"\n",
         "sections.Logo (pictures/beach.jpg): not a JPEG file"},
        {"bad background", "[sections]\nBackPicture = \"empty.png\"\n[[images]]\nfile = \"good.bmp\"\n",
         "sections.BackPicture (empty.png): empty file"},
        {"no items", "[strings]\nTitle = \"Empty\"\n", "images: the show has no items"},
    };
    for (const Refusal& c : cases) {
        Authoring a;
        // The folder has to exist before beach.jpg is written into it.
        std::filesystem::create_directories(a.dir.File("pictures"));
        WriteText(a.dir.File("pictures/beach.jpg"), "title = \"not a picture\"\n");
        WriteText(a.dir.File("text.png"), "not a picture either");
        WriteText(a.dir.File("empty.png"), "");
        // The file itself is tiny, so the refusal has to come from the claimed size, 200 million
        // pixels, and not from the length of the file.
        test::WriteFileBytes(a.dir.File("huge.bmp"), BmpHeaderOnly(20000, 10000));
        const auto r = a.Build(c.toml);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // The name of a TurboJPEG function would mean nothing to an author, so the decoder's own
        // error text must not come through.
        EXPECT_EQ(r.err.find("tjDecompress"), std::string::npos) << c.name << ": " << r.err;
        // One newline means one line of error: the build reports a single problem, with no
        // warnings around it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(a.dir.File("show.bin"))) << c.name;
    }
}

// A broken banner and an empty clip do not stop the build. They are reported on standard error,
// while the status stays 0 and the show is written.
TEST(QuillcrateAuthoring, PicturesTheShowRunsWithoutOnlyWarn) {
    Authoring a;
    WriteText(a.dir.File("banner.bmp"), "not a picture");
    test::WriteFileBytes(a.dir.File("clip.avi"), {});
    const auto r = a.Build("[sections]\nBannerPicture = \"banner.bmp\"\n[[images]]\nfile = \"good.bmp\"\n"
                           "[[images]]\nfile = \"clip.avi\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The warning starts with the manifest's full path because that is how Build passes it on the
    // command line.
    EXPECT_NE(r.err.find("warning: " + a.dir.File("show.toml") + ": sections.BannerPicture (banner.bmp): "),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("images[1] (clip.avi): empty file"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(a.dir.File("show.bin")));
}

TEST(QuillcrateAuthoring, OnlyTheRealPlayerIsAccepted) {
    Authoring a;
    const std::string manifest = "[[images]]\nfile = \"good.bmp\"\n";
    // This build also supplies the finished show that the next line copies, so it must succeed
    // before the table makes sense.
    ASSERT_EQ(a.Build(manifest).status, 0);
    // The copy needs a name of its own, since each later Build deletes show.bin before it runs.
    std::filesystem::copy_file(a.dir.File("show.bin"), a.dir.File("built-show"));
    WriteText(a.dir.File("show-player.toml"), "title = \"x\"\n");
    // With the execute bit set, the file mode is no reason to refuse this text file, so the
    // refusal has to come from its content.
    std::filesystem::permissions(a.dir.File("show-player.toml"), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::filesystem::copy_file(kQuillsaver, a.dir.File("not-executable"));
    // The reverse case: the content is the real player, and only the execute permission is
    // missing. The call replaces the whole mode, leaving read and write for the owner.
    std::filesystem::permissions(a.dir.File("not-executable"), std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::owner_write);
    // The rows go from wrong content to wrong kind of file. The built show is the subtle one: it
    // begins with the complete player, so looking for the player in it is not enough to refuse it.
    const Refusal cases[] = {
        {"a TOML file", a.dir.File("show-player.toml"), "not a program (an ELF executable)"},
        {"another program", kQuillcrate, "not the quillsaver player"},
        {"a built show", a.dir.File("built-show"), "is a built show, not the bare player"},
        {"not executable", a.dir.File("not-executable"), "not an executable file"},
        {"a folder", a.dir.Path(), "not a regular file"},
        {"missing", a.dir.File("nowhere"), "cannot be read"},
    };
    for (const Refusal& c : cases) {
        // The manifest stays good throughout; only the player changes, so a failure can be put
        // down to the player alone.
        const auto r = a.Build(manifest, c.toml);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find("player " + c.toml + ": " + c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(a.dir.File("show.bin"))) << c.name;
    }
}

TEST(QuillcrateAuthoring, HelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool onStdout;      // usage and version on standard output, else on standard error
        const char* usage;  // part of the usage
    };
    // Usage that was asked for goes to standard output with status 0. A missing or unknown
    // subcommand puts it on standard error with status 2, so that scripts can tell the two apart.
    // The --version rows have no usage text to look for, and an empty text is found in whatever
    // was printed, so for them the version check below is the one that counts.
    const Case cases[] = {
        {{kQuillcrate, "--help"}, 0, true, "build"},
        {{kQuillcrate, "help"}, 0, true, "transition"},
        {{kQuillcrate, "--version"}, 0, true, ""},
        {{kQuillcrate, "frobnicate"}, 2, false, "unknown subcommand \"frobnicate\""},
        {{kQuillcrate}, 2, false, "render"},
        {{kQuillsaver, "--help"}, 0, true, "/s"},
        {{kQuillsaver, "--version"}, 0, true, ""},
    };
    for (const Case& c : cases) {
        const auto r = RunProcess(c.args);
        // Labels a failure with the first argument, or with the program's path when it was started
        // without arguments.
        const std::string what = c.args.size() > 1 ? c.args[1] : c.args[0];
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        const std::string& out = c.onStdout ? r.out : r.err;
        // The version is required in error output too. The leading space keeps a longer number
        // that merely ends in the same digits from matching.
        EXPECT_NE(out.find(" " QS_VERSION), std::string::npos) << what << ": " << out;
        EXPECT_NE(out.find(c.usage), std::string::npos) << what << ": " << out;
    }
}

TEST(QuillcrateAuthoring, RenderNamesTheItemNotItsTemporaryFile) {
    test::TempDir dir;
    // The package is written directly through the library because quillcrate build would refuse
    // this picture before writing a show.
    PackageBuilder b;
    ItemEntry entry;
    // The extension makes the item count as a JPEG, although its bytes are plain text.
    entry.Extension = ".jpg";
    const std::string text = "not a JPEG at all";
    b.AddImage(entry, std::vector<uint8_t>(text.begin(), text.end()));
    b.WriteShow(dir.File("show.bin"), kQuillsaver);
    const auto r = RunProcess({kQuillcrate, "render", dir.File("show.bin"), "--item", "0", "--size", "64x48", "-o",
                               dir.File("out.png"), "--defaults"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("item 0 (.jpg): not a JPEG file"), std::string::npos) << r.err;
    // The prefix belongs to a temporary file name, which would tell the author nothing about which
    // item is broken.
    EXPECT_EQ(r.err.find("quillcrate-render-"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qs
