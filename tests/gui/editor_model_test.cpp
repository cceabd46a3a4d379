// The show editor's document without its window: the manifest round trip (every value kept, the
// same package built), the item list's reorder by drop, multi-item edits and undo/redo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "Commands.h"
#include "FolderManifest.h"
#include "Manifest.h"
#include "ShowManifest.h"
#include "TestFiles.h"
#include "editor/ShowDocument.h"
#include "editor/ThumbnailCache.h"

namespace qs::tool {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Binary mode returns the bytes as they were written, line ends included. A path that cannot be
// opened gives an empty string, so a missing file shows up in a test as text that was not found
// rather than as an exception.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An ofstream does not create folders, so the parent folders are made first. Writing again to the
// same path replaces the old text, which lets the refusal test use one bad.toml for all its cases.
void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The complete example of docs/manifest.md, as an author would copy it.
std::string CompleteExample() {
    const std::string doc = ReadText(QS_SOURCE_DIR "/docs/manifest.md");
    // The search for the code block begins at this heading, so TOML blocks earlier in the document
    // are passed over. Renaming the heading means changing this string too.
    const size_t section = doc.find("## Complete example");
    // The 8 is the length of the opening fence with its line end (3 + 4 + 1), so the text starts
    // with the manifest's first character and ends just before the closing fence.
    const size_t start = doc.find("```toml\n", section) + 8;
    return doc.substr(start, doc.find("```", start) - start);
}

// Every file a manifest names, with distinct bytes (the manifest reader stores them, it does not
// decode them).
void MakeFilesOf(const ShowManifest& m, const std::string& folder) {
    // The seed grows by one for each file written, so the calls pass (307, 1), (314, 2), (321, 3)
    // and so on. With different bytes in each file, a manifest that swaps two of them builds
    // another package and the comparison fails.
    uint32_t seed = 1;
    auto make = [&](const std::string& file) {
        // The comma expression makes the file's folder before its path is handed to the writer, so
        // names such as sub/b.png work. Strings and sections may have no file, and those empty
        // names neither write anything nor use up a seed.
        if (!file.empty()) test::WriteFileBytes((fs::create_directories(fs::path(folder) / fs::path(file).parent_path()), folder + "/" + file), test::NoiseBytes(300 + seed * 7, seed)), ++seed;
    };
    for (const auto& s : m.Settings.Strings) make(s.File);
    for (const auto& s : m.Settings.Sections) make(s.File);
    for (const auto& s : m.Settings.Masks) make(s.File);
    for (const auto& s : m.Settings.Sounds) make(s.File);
    for (const auto& s : m.Settings.Melodies) make(s.File);
    for (const auto& s : m.Images) make(s.File);
}

// Loads the manifest from disk again, so a comparison covers what was really saved and not what
// the open document holds in memory.
std::vector<uint8_t> PackageOf(const std::string& manifest) { return LoadManifest(manifest).Build(); }

// Values in every form the manifest takes, some with no name or colour form of their own.
constexpr const char* kOddValues = R"(compress = "never"
keep_orientation = true
[header]
BackColor1 = 0xFF00000F
BackColor2 = "none"
LogoPosition = 7
SizeMode = 9
DisplayOrder = "random"
LogoExt = ".png"
EffectSpeed = 10
Mute = 2
ExitEsc = false
[strings]
Title = "Caf\u00e9 \"quoted\" \u20ac\nsecond line"
DefaultEffects = "ABC"
reserved4 = "kept"
[[sounds]]
file = "s.wav"
name = "ding"
SoundExt = ".wave"
[[masks]]
file = "m.gif"
MaskFormat = "png"
[[images]]
file = "a.jpg"
Extension = ".jpeg"
keep_orientation = false
MaskIndex = 0
CaptionText = "one"
CaptionColor = 0
CaptionStyle = 16
ImageFlags = ["mirror", "grey"]
ItemEffects = [1, 120]
ItemEffectSpeed = -1
CaptionNoBox = 1
[[images]]
file = "sub/b.png"
enter_sound = "ding"
CaptionStyle = 5
ItemSizeMode = "setting"
CaptionOffsetX = -2147483648
[[melodies]]
file = "t.mid"
Extension = ".midi"
compress = "always"
)";

// The test framework makes a new fixture object for each test, so each one starts with its own
// temporary folder and the same names (pics, show.toml) can be used again without meeting.
class EditorModel : public ::testing::Test {
protected:
    test::TempDir dir;

    // Writes a manifest and the files it names beside it, and returns its path ready to open or
    // build. The text is parsed before those files exist, because the parse is what tells which
    // files to make.
    std::string Manifest(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        WriteText(path, text);
        MakeFilesOf(ParseShowManifest(text, path), fs::path(path).parent_path().string());
        return path;
    }

    // A folder of small pictures named in order; returns their names.
    std::vector<std::string> Pictures(const std::string& folder, int count) {
        fs::create_directories(dir.File(folder));
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            // Each picture is one pixel wider than the one before and has a hue 40 degrees further
            // on, so neighbours differ in both size and colour.
            QImage image(64 + i, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 40 % 360, 200, 200));
            // Counting from 10 keeps two digits for up to 90 pictures, so sorting by name equals
            // the order of making. Even ones are JPEG and odd ones PNG: three pictures are
            // p10.jpg, p11.png and p12.jpg, the names that the expectations below spell out.
            const std::string name = "p" + std::to_string(10 + i) + (i % 2 ? ".png" : ".jpg");
            image.save(QString::fromStdString(dir.File(folder + "/" + name)));
            names.push_back(name);
        }
        return names;
    }

    // Only the last part of each path is kept, so an item inside the show's folder and one stored
    // with an absolute path compare alike. Tests that care where a file lies look at File or
    // Resolve instead.
    static std::vector<std::string> Files(const ShowDocument& doc) {
        std::vector<std::string> files;
        for (const ManifestImage& image : doc.Manifest().Images) files.push_back(fs::path(image.File).filename().string());
        return files;
    }
};

// Works at two levels: the packages must match byte for byte, and the reopened manifest must equal
// the parsed original value for value. The second comparison points at the manifest itself when a
// value was lost or changed on the way.
TEST_F(EditorModel, ManifestsOpenedAndSavedKeepEveryValueAndBuildTheSamePackage) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {{"complete example", CompleteExample()}, {"odd values", kOddValues}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also its folder, so the files made for one example never replace
        // those of the other.
        const std::string original = Manifest(std::string(c.name) + "/show.toml", c.text);
        ShowDocument doc;
        doc.OpenManifest(original);
        // An example that yielded no items would make the comparisons below nearly empty, so this
        // stops the test first.
        ASSERT_GT(doc.rowCount(), 0);
        // Saved beside it and in a folder of its own: paths follow the manifest.
        for (const std::string& saved : {dir.File(std::string(c.name) + "/saved.toml"), dir.File(std::string(c.name) + "/elsewhere/deeper/saved.toml")}) {
            fs::create_directories(fs::path(saved).parent_path());
            doc.SaveAs(saved);
            EXPECT_FALSE(doc.Modified());
            // The saved text is printed on a mismatch, since two differing byte vectors alone
            // would not tell which key went wrong.
            EXPECT_EQ(PackageOf(saved), PackageOf(original)) << ReadText(saved);
        }
        ShowDocument again;
        again.OpenManifest(dir.File(std::string(c.name) + "/saved.toml"));
        // Reopens the copy saved in the original's own folder, where relative file names mean the
        // same as in the source text. The copy two folders deeper has to name its files
        // differently, so it is compared by package only.
        EXPECT_TRUE(again.Manifest() == ParseShowManifest(c.text, original));
    }
}

TEST_F(EditorModel, WrittenManifestsUseColoursAndNames) {
    const std::string original = Manifest("show.toml", CompleteExample());
    ShowDocument doc;
    doc.OpenManifest(original);
    doc.SaveAs(dir.File("saved.toml"));
    const std::string text = ReadText(dir.File("saved.toml"));
    for (const char* line : {"BackColor2 = \"#C0E0FF\"", "BackPictureMode = \"tile\"", "BackStyle = \"ellipses\"",
                             "LogoTransparentColor = \"#FF00FF\"", "CaptionStyle = [\"bold\", \"italic\"]",
                             "ImageFlags = \"mirror\"", "ItemSizeMode = \"fit\"", "AboutText = { file = \"about.txt\" }",
                             "DefaultEffects = [1, 2, 3, 57, 120]", "file = \"pictures/intro.jpg\""})
        EXPECT_THAT(text, HasSubstr(line));
    // The substring checks above prove that the readable forms are present. This one proves that
    // no colour was left as a padded hexadecimal number beside them.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("0x00")));
}

TEST_F(EditorModel, WhatNewWritesUsesColoursAndNamesToo) {
    Pictures("pics", 2);
    // Both settings of the option run, because the caption colour and position are expected only
    // when captions are asked for.
    for (const bool captions : {false, true}) {
        const std::string text = MakeFolderManifest(dir.File("pics"), dir.File("pics"), {captions}).Text;
        for (const char* line : {"BackColor1 = \"#000000\"", "DisplayOrder = \"sequential\"", "SizeMode = \"fit\""})
            EXPECT_THAT(text, HasSubstr(line));
        if (captions) {
            EXPECT_THAT(text, HasSubstr("CaptionColor = \"#FFFFFF\"\n"));
            EXPECT_THAT(text, HasSubstr("CaptionPosition = \"bottom\"\n"));
        }
        EXPECT_THAT(text, ::testing::Not(::testing::ContainsRegex("= 0x")));
    }
}

// Opening has to be all or nothing: whatever is wrong with the new manifest or folder, the two
// pictures already open must still be there afterwards. Each message must also lead the author to
// the place, by key path, item index or file and line.
TEST_F(EditorModel, BadManifestsAreRefusedAndTheOpenShowStays) {
    Pictures("pics", 2);
    ShowDocument doc;
    doc.OpenFolder(dir.File("pics"));
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[header]\nSizeMod = 1\n", "header.SizeMod: unknown key"},
        {"[header]\nSizeMode = \"huge\"\n", "header.SizeMode"},
        {"[[images]]\nCaptionText = \"x\"\n", "images[0].file: missing"},
        {"[header\n", "bad.toml:1"},
        {"[header]\nImageCount = 3\n", "header.ImageCount: is computed"},
        {"[strings]\nDefaultEffects = [1, 300]\n", "strings.DefaultEffects"},
    };
    // The same file name is written anew for each case. The syntax error case expects bad.toml:1
    // in its message, so the name used here is part of what is checked.
    for (const auto& c : cases) {
        WriteText(dir.File("bad.toml"), c.text);
        try {
            doc.OpenManifest(dir.File("bad.toml"));
            // Adds a failure without leaving the test, so one manifest wrongly accepted does not
            // hide the results of the cases after it.
            ADD_FAILURE() << c.text << " opened";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_EQ(doc.rowCount(), 2);
    }
    fs::create_directories(dir.File("empty"));
    EXPECT_THROW(doc.OpenFolder(dir.File("empty")), InputError);
    EXPECT_EQ(doc.rowCount(), 2);
}

TEST_F(EditorModel, AFolderOpensInNameOrderAsNewTakesIt) {
    const std::vector<std::string> names = Pictures("pics", 4);
    // The folder now holds five files but only four pictures, so the comparison with names also
    // shows that a file of another kind is passed over.
    WriteText(dir.File("pics/notes.txt"), "not media");
    ShowDocument doc;
    doc.OpenFolder(dir.File("pics"));
    EXPECT_EQ(Files(doc), names);
    // A show opened from a folder belongs to no manifest file yet, so it has no path until it is
    // first saved.
    EXPECT_TRUE(doc.Path().empty());
    EXPECT_EQ(doc.Manifest().Settings.HeaderInt("ExitKeyboard"), 1);
    // Saved, it builds as `quillcrate build` builds the folder.
    doc.SaveAs(dir.File("pics/show.toml"));
    EXPECT_THAT(ReadText(dir.File("pics/show.toml")), HasSubstr("file = \"p10.jpg\""));
    // By now show.toml lies in the same folder, so this generated manifest also depends on a
    // manifest not being taken for a picture.
    const FolderManifest made = MakeFolderManifest(dir.File("pics"), dir.File("pics"), {});
    EXPECT_EQ(PackageOf(dir.File("pics/show.toml")), LoadManifestText(made.Text, "folder", dir.File("pics")).Build());
}

// The drop row counts rows as they were before the move. Dropping row 0 at 3 puts it before old
// row 3, which gives 1, 2, 0, 3, 4, 5. Rows 4 and 1 dropped at 0 arrive as 1, 4: the moved items
// keep their order in the show, not the order of selection.
TEST_F(EditorModel, ItemsDraggedInTheGridMoveAndUndoPutsThemBack) {
    const std::vector<std::string> n = Pictures("pics", 6);
    ShowDocument doc;
    doc.OpenFolder(dir.File("pics"));
    struct Move {
        std::vector<int> rows;
        int dropRow;
        std::vector<int> order;  // old rows in their new order
    } moves[] = {
        {{0}, 3, {1, 2, 0, 3, 4, 5}},
        {{4, 1}, 0, {1, 4, 0, 2, 3, 5}},
        {{0, 2}, -1, {1, 3, 4, 5, 0, 2}},  // dropped after the last item
        {{5}, 5, {0, 1, 2, 3, 4, 5}},       // onto its own place: nothing moves
    };
    for (const Move& m : moves) {
        QModelIndexList indexes;
        for (int r : m.rows) indexes.append(doc.index(r));
        // Qt leaves the object returned by mimeData to the caller, so the unique_ptr frees it
        // after each case.
        std::unique_ptr<QMimeData> data(doc.mimeData(indexes));
        const int stepsBefore = doc.UndoStack().count();
        ASSERT_TRUE(doc.dropMimeData(data.get(), Qt::MoveAction, m.dropRow, 0, {}));
        std::vector<std::string> expected;
        for (int r : m.order) expected.push_back(n[static_cast<size_t>(r)]);
        EXPECT_EQ(Files(doc), expected);
        // A drop that changes nothing must not leave a step the user would have to undo, and with
        // no step made there is nothing for the undo below to take back.
        if (m.order == std::vector<int>{0, 1, 2, 3, 4, 5}) {
            EXPECT_EQ(doc.UndoStack().count(), stepsBefore);
            continue;
        }
        doc.UndoStack().undo();
        EXPECT_EQ(Files(doc), n);
        doc.UndoStack().redo();
        EXPECT_EQ(Files(doc), expected);
        // The last undo restores the opening order, so every case in the table can be written
        // against the same six rows.
        doc.UndoStack().undo();
    }
}

// Both documents open the same folder, so row 2 is valid in either, and only the origin of the
// data tells a move from an addition. The target therefore ends up with p12.jpg twice, which is
// allowed, and the source keeps its three rows although a move was asked for.
TEST_F(EditorModel, RowsFromAnotherDocumentAreAddedAsFilesNotMoved) {
    Pictures("pics", 3);
    ShowDocument a, b;
    a.OpenFolder(dir.File("pics"));
    b.OpenFolder(dir.File("pics"));
    std::unique_ptr<QMimeData> data(a.mimeData({a.index(2)}));
    ASSERT_TRUE(b.dropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_THAT(Files(b), ElementsAre("p12.jpg", "p10.jpg", "p11.png", "p12.jpg"));
    EXPECT_EQ(a.rowCount(), 3);
}

TEST_F(EditorModel, EditsOfSeveralItemsAreOneStepAndMergeWhileTheSameFieldChanges) {
    Pictures("pics", 4);
    ShowDocument doc;
    doc.OpenFolder(dir.File("pics"));
    const ShowManifest before = doc.Manifest();
    // The rows are passed out of order on purpose; the edit has to reach items 1 and 3 and leave
    // the others alone.
    doc.EditImages({3, 1}, "caption", [](ManifestImage& i) { i.SetText("CaptionText", "Harbour"); });
    EXPECT_EQ(doc.Manifest().Images[1].Entry.CaptionText, "Harbour");
    EXPECT_EQ(doc.Manifest().Images[3].Entry.CaptionText, "Harbour");
    EXPECT_EQ(doc.Manifest().Images[0].Entry.CaptionText, "");
    // The value alone is not enough: Given must also list the key as one that was set.
    EXPECT_TRUE(doc.Manifest().Images[1].Given.count("CaptionText"));
    EXPECT_TRUE(doc.Modified());
    // A spin box turning: one step for the whole turn.
    for (int seconds = 1; seconds <= 5; ++seconds)
        doc.EditImages({1, 3}, "time", [&](ManifestImage& i) { i.SetInt("ItemSeconds", seconds); }, 7);
    // Five edits of the time with the same last argument, 7, count as one step, which with the
    // caption makes two. The caption edit passed no such argument.
    EXPECT_EQ(doc.UndoStack().count(), 2);
    EXPECT_EQ(doc.Manifest().Images[3].Entry.ItemSeconds, 5);
    doc.UndoStack().undo();
    // One undo goes from 5 straight back to 0, not to 4, so the merged step has kept the values
    // from before its first edit.
    EXPECT_EQ(doc.Manifest().Images[3].Entry.ItemSeconds, 0);
    EXPECT_EQ(doc.Manifest().Images[3].Entry.CaptionText, "Harbour");
    doc.UndoStack().undo();
    EXPECT_TRUE(doc.Manifest() == before);
    EXPECT_FALSE(doc.Modified());
    // An edit that changes nothing is no step.
    doc.EditImages({0}, "nothing", [](ManifestImage&) {});
    // The index is checked rather than the count, because the steps undone above may still be in
    // the stack waiting for redo.
    EXPECT_EQ(doc.UndoStack().index(), 0);
}

TEST_F(EditorModel, RemoveAddAndSettingsEditsUndoAndRedo) {
    Pictures("pics", 5);
    Pictures("more", 2);
    WriteText(dir.File("more/theme.mp3"), "ID3 not really");
    WriteText(dir.File("loose/readme.txt"), "words");
    ShowDocument doc;
    doc.OpenFolder(dir.File("pics"));
    const ShowManifest before = doc.Manifest();
    // The rows all refer to the list before the call. If they shifted as items were taken out, the
    // wrong pictures would go; from p10 to p14, rows 0, 2 and 3 leave p11 and p14.
    doc.RemoveImages({0, 2, 3});
    EXPECT_THAT(Files(doc), ElementsAre("p11.png", "p14.jpg"));
    QStringList skipped;
    // A dropped folder and a loose picture, before the second item; the text file is named.
    EXPECT_EQ(doc.AddFiles({QString::fromStdString(dir.File("more")), QString::fromStdString(dir.File("pics/p12.jpg")),
                            QString::fromStdString(dir.File("loose/readme.txt"))},
                           1, &skipped),
              3);
    // The three counted files are the two pictures of the folder and the loose one. The music file
    // joins the melodies and is not part of that count, and the new items stand together before
    // old row 1 in the order given.
    EXPECT_THAT(Files(doc), ElementsAre("p11.png", "p10.jpg", "p11.png", "p12.jpg", "p14.jpg"));
    EXPECT_EQ(doc.Manifest().Images[3].File, "p12.jpg");           // inside the show's folder: relative
    EXPECT_TRUE(fs::path(doc.Manifest().Images[1].File).is_absolute());  // outside it
    ASSERT_EQ(doc.Manifest().Settings.Melodies.size(), 1u);
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_THAT(skipped[0].toStdString(), HasSubstr("readme.txt"));
    doc.EditSettings("order", [](ManifestSettings& s) { s.SetHeaderInt("DisplayOrder", 2); });
    doc.EditSettings("title", [](ManifestSettings& s) { s.SetString("Title", "Boats"); });
    EXPECT_EQ(doc.Manifest().Settings.String("Title")->Text, "Boats");
    while (doc.UndoStack().canUndo()) doc.UndoStack().undo();
    EXPECT_TRUE(doc.Manifest() == before);
    while (doc.UndoStack().canRedo()) doc.UndoStack().redo();
    // Five rows are also what the show began with (5 - 3 + 3), so the display order on the next
    // line is what proves that the redo ran.
    EXPECT_EQ(doc.rowCount(), 5);
    EXPECT_EQ(doc.Manifest().Settings.HeaderInt("DisplayOrder"), 2);
}

// Items hold names relative to the show's folder, so the same short name means another file once
// the show is saved elsewhere. The steps already on the undo stack hold such names too and have to
// follow the change, or undo would bring back names that point into the new folder.
TEST_F(EditorModel, StepsBeforeASaveInAnotherFolderUndoToTheSameFiles) {
    const std::vector<std::string> names = Pictures("pics", 3);
    QImage paper(32, 32, QImage::Format_RGB32);
    paper.fill(Qt::gray);
    paper.save(QString::fromStdString(dir.File("pics/paper.png")));
    ShowDocument doc;
    doc.OpenFolder(dir.File("pics"));
    // The paper picture lies in the folder as well, so the show opens with four items and p10.jpg,
    // the first by name, is the one removed.
    doc.RemoveImages({0});
    doc.EditSettings("background", [](ManifestSettings& s) { s.SetSectionFile("BackPicture", "paper.png"); });
    fs::create_directories(dir.File("elsewhere"));
    doc.SaveAs(dir.File("elsewhere/show.toml"));
    EXPECT_EQ(doc.Folder(), dir.File("elsewhere"));
    EXPECT_THAT(ReadText(dir.File("elsewhere/show.toml")), HasSubstr("file = \"" + dir.File("pics/p11.png") + "\""));
    // Undone after the save, the first picture and the background are the files they were.
    doc.UndoStack().undo();
    EXPECT_EQ(doc.Manifest().Settings.SectionFile("BackPicture"), "");
    doc.UndoStack().undo();
    // The stored name may now be relative or absolute, so the comparison goes through Resolve and
    // asks only which file is meant.
    EXPECT_EQ(doc.Resolve(doc.Manifest().Images[0].File), dir.File("pics/" + names[0]));
    doc.UndoStack().redo();
    doc.UndoStack().redo();
    EXPECT_EQ(doc.Resolve(doc.Manifest().Settings.SectionFile("BackPicture")), dir.File("pics/paper.png"));
    EXPECT_EQ(doc.Resolve(doc.Manifest().Images[0].File), dir.File("pics/" + names[1]));
    doc.UndoStack().undo();
    doc.UndoStack().undo();
    // With both steps undone the show is the whole folder again, so saved from elsewhere it must
    // build the same package as the folder itself.
    doc.SaveAs(dir.File("elsewhere/show.toml"));
    const FolderManifest made = MakeFolderManifest(dir.File("pics"), dir.File("pics"), {});
    EXPECT_EQ(PackageOf(dir.File("elsewhere/show.toml")), LoadManifestText(made.Text, "folder", dir.File("pics")).Build());
}

TEST_F(EditorModel, AMaskOrSoundFileBecomesAnEntryOfTheShowInOneStep) {
    Pictures("pics", 3);
    QImage oval(64, 48, QImage::Format_ARGB32);
    oval.fill(Qt::white);
    fs::create_directories(dir.File("masks"));
    ASSERT_TRUE(oval.save(QString::fromStdString(dir.File("masks/oval.png"))));
    WriteText(dir.File("pics/chime.wav"), "RIFF not really a wave");
    ShowDocument doc;
    doc.OpenFolder(dir.File("pics"));
    const ShowManifest before = doc.Manifest();
    // The last argument chooses the kind, false for a mask and true for a sound. The result is the
    // entry's name, here the file name without its extension, and adding the entry and pointing
    // both items at it is a single undo step.
    EXPECT_EQ(doc.UseFileFor({0, 2}, dir.File("masks/oval.png"), false), "oval");
    EXPECT_EQ(doc.UndoStack().count(), 1);
    // The same file chosen for another item finds the existing entry, which is why the show still
    // has one mask further down.
    EXPECT_EQ(doc.UseFileFor({1}, dir.File("masks/oval.png"), false), "oval");  // the entry it has
    EXPECT_EQ(doc.UseFileFor({1}, dir.File("pics/chime.wav"), true), "chime");
    ASSERT_EQ(doc.Manifest().Settings.Masks.size(), 1u);
    ASSERT_EQ(doc.Manifest().Settings.Sounds.size(), 1u);
    EXPECT_EQ(doc.Manifest().Settings.Sounds[0].File, "chime.wav");
    for (int row = 0; row < 3; ++row) EXPECT_EQ(doc.Manifest().Images[static_cast<size_t>(row)].Mask, "oval");
    EXPECT_EQ(doc.Manifest().Images[1].EnterSound, "chime");
    // Another file of the same name gets a name of its own.
    WriteText(dir.File("chime.wav"), "RIFF another");
    // Entries are told apart by file, not by name: chime already belongs to the wave in pics, so
    // this one gets a number added.
    EXPECT_EQ(doc.UseFileFor({2}, dir.File("chime.wav"), true), "chime-2");
    doc.UndoStack().undo();
    // Saved, the items point at their entries in the package.
    doc.SaveAs(dir.File("pics/show.toml"));
    const std::vector<uint8_t> package = PackageOf(dir.File("pics/show.toml"));
    EXPECT_FALSE(package.empty());
    const ShowManifest saved = ReadShowManifest(dir.File("pics/show.toml"));
    EXPECT_EQ(saved.Images[2].Mask, "oval");
    EXPECT_EQ(saved.Images[1].EnterSound, "chime");
    while (doc.UndoStack().canUndo()) doc.UndoStack().undo();
    EXPECT_TRUE(doc.Manifest() == before);
}

TEST_F(EditorModel, ThumbnailsAreSmallAndTheBuildsCheckMarksWhatCannotGoIn) {
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(QString::fromStdString(dir.File("big.jpg"))));
    ASSERT_TRUE(photo.save(QString::fromStdString(dir.File("big.png"))));
    WriteText(dir.File("text.jpg"), "this is no picture");
    WriteText(dir.File("empty.png"), "");
    for (const char* name : {"big.jpg", "big.png"}) {
        const QImage thumb = ThumbnailCache::MakeThumbnail(QString::fromStdString(dir.File(name)), 128);
        // The longer side is brought to 128 and the shape is kept: 1200 * 128 / 1600 = 96.
        EXPECT_EQ(thumb.size(), QSize(128, 96)) << name;
        EXPECT_EQ(ThumbnailCache::CheckPicture(QString::fromStdString(dir.File(name))), "") << name;
    }
    EXPECT_TRUE(ThumbnailCache::MakeThumbnail(QString::fromStdString(dir.File("text.jpg")), 128).isNull());
    // The message speaks of JPEG although the file holds plain words, so the expected format
    // follows from the file name.
    EXPECT_THAT(ThumbnailCache::CheckPicture(QString::fromStdString(dir.File("text.jpg"))).toStdString(), HasSubstr("JPEG"));
    EXPECT_THAT(ThumbnailCache::CheckPicture(QString::fromStdString(dir.File("empty.png"))).toStdString(), HasSubstr("empty"));

    // The cache makes them on its workers and tells when all are made.
    ThumbnailCache cache(64, 2);
    // The spy is set up before the request, so a signal sent early cannot be missed.
    QSignalSpy done(&cache, &ThumbnailCache::AllMade);
    cache.Want({QString::fromStdString(dir.File("big.jpg")), QString::fromStdString(dir.File("text.jpg"))});
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(cache.Thumbnail(QString::fromStdString(dir.File("big.jpg"))).width(), 64);
    // The check of a file may finish after its thumbnail, so this polls for up to 4 seconds (200
    // times 20 ms) while events keep being handled.
    for (int i = 0; i < 200 && !cache.Checked(QString::fromStdString(dir.File("text.jpg"))); ++i) QTest::qWait(20);
    EXPECT_FALSE(cache.Fault(QString::fromStdString(dir.File("text.jpg"))).isEmpty());
    EXPECT_TRUE(cache.Fault(QString::fromStdString(dir.File("big.jpg"))).isEmpty());
}

// Trying a show from an item: the player shows item 0 first (the intro item, or the sequential
// start) and then goes on through the items its order takes, which must be all the show's own.
TEST(EditorTryFrom, TheSelectedItemComesFirstAndEveryItemStaysInPlay) {
    struct Case {
        const char* order;
        bool intro;
        int row;
        std::vector<std::string> firstThenPlayed;  // item 0, then what the order plays after it
    };
    // Sequential from row 2 turns the list round to c, d, a, b. Random from row 2 needs c both as
    // the opening and in the draw, so c stands in front of all four. Where the show already had an
    // intro, c takes the place of a and the list stays at four.
    const Case cases[] = {
        {"sequential", false, 2, {"c", "c", "d", "a", "b"}},
        {"sequential", true, 2, {"c", "c", "d", "a", "b"}},
        {"random", false, 2, {"c", "a", "b", "c", "d"}},
        {"shuffle", false, 0, {"a", "a", "b", "c", "d"}},
        {"random", true, 2, {"c", "b", "c", "d"}},  // the show's intro "a" is not shown when trying "c"
        {"shuffle", true, 0, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        // The path only gives the parser a name to work with; neither it nor the pictures a to d
        // have to exist, because nothing is built here.
        ShowManifest m = ParseShowManifest(std::string("[header]\nDisplayOrder = \"") + c.order + "\"\nIntroItem = " +
                                               (c.intro ? "1" : "0") + "\n" +
                                               "[[images]]\nfile = \"a\"\n[[images]]\nfile = \"b\"\n"
                                               "[[images]]\nfile = \"c\"\n[[images]]\nfile = \"d\"\n",
                                           "/tmp/show.toml");
        StartShowAtItem(m, c.row);
        const bool intro = m.Settings.HeaderInt("IntroItem").value_or(0) != 0;
        // An intro item is shown once and then left out, so the later items start at 1. Without
        // one, item 0 opens the show and is also part of the order, so the list starts again at 0:
        // c, d, a, b is recorded as c, c, d, a, b.
        std::vector<std::string> got{m.Images.front().File};
        for (size_t i = intro ? 1 : 0; i < m.Images.size(); ++i) got.push_back(m.Images[i].File);
        EXPECT_EQ(got, c.firstThenPlayed) << c.order << (c.intro ? " with intro" : "") << " from " << c.row;
        // An intro item is only ever shown first, so a sequential try must not make one.
        if (std::string(c.order) == "sequential") {
            EXPECT_FALSE(intro);
        }
    }
}

}  // namespace
}  // namespace qs::tool
