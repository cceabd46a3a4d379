/*
 * Runs TSSWindow through its launch modes against a view and a slide show that only record what
 * they are asked to do. The fixture builds a package in a temporary folder, turns command line
 * arguments into a launch with DecideLaunch, and hands over a window that tests drive with
 * FormCreate and FormClose before they compare the records. Windows made in one test share the
 * same view, so a test resets it where records of an earlier window would mislead. Settings sit in
 * a FileStore under the same temporary folder, so keys can be prepared before the window reads
 * them and inspected after it closes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "EnvGuard.h"
#include "TestFiles.h"
#include "host/TSSWindow.h"
#include "package/PackageBuilder.h"

namespace fs = std::filesystem;

namespace qs {
namespace {

// Records what the window logic asked of its window.
class RecordingView : public SaverView {
public:
    // One flag stands for all three arguments, so a call that leaves out any of them reads as not
    // full screen.
    void MakeFullScreen(bool maximize, bool borderless, bool onTop) override {
        fullScreen = maximize && borderless && onTop;
    }
    // A refused embedding leaves embeddedInto empty and returns false, which is how a test plays a
    // window id that no longer exists.
    bool EmbedInto(uint64_t windowId) override {
        if (!windowExists) return false;
        embeddedInto = windowId;
        return true;
    }
    void SizeToScreen() override {}
    // A running sum, not a flag: an extra or missing show or hide stays visible in the total.
    void ShowCursorCounted(bool show) override { cursorCount += show ? 1 : -1; }
    void ShowConfigPanel() override { configPanel = true; }
    void ShowInfoMessage(const std::string&) override {}
    void RequestTermination() override { terminated = true; }
    void SetTitle(const std::string& t) override { title = t; }
    void ShowErrorMessage(const std::string& caption, const std::string& text) override {
        errorCaption = caption;
        errorText = text;
    }
    void ShowMessageInWindow(const std::string& text) override { windowText = text; }
    void SetBlack() override { black = true; }
    void ShowPreviewPicture(const std::string& path) override {
        previewPath = path;
        // The bytes are read during the call because the picture file is deleted before FormCreate
        // returns; afterwards only the path would be left to check.
        if (fs::exists(path)) previewBytes = test::ReadFileBytes(path);
    }
    void RenameFormControls(const std::optional<CaptionTable>& table) override {
        renamedClose = LookupCaption(table, "Close");
    }
    // filled keeps what the window asked to display, while dialog is the copy a test edits in the
    // user's place. DialogState returns dialog, so edits made there are what FormClose stores.
    void FillDialog(const CfgBoxState& s, const PackageHeader&) override {
        filled = s;
        dialog = s;
    }
    CfgBoxState DialogState() const override { return dialog; }
    void HideWindow() override { hidden = true; }

    bool windowExists = true;
    std::string windowText;
    bool fullScreen = false, configPanel = false, terminated = false, black = false, hidden = false;
    // Empty means no embedding took place, which a plain number could not tell from a window id of
    // 0.
    std::optional<uint64_t> embeddedInto;
    int cursorCount = 0;
    std::string title, errorCaption, errorText, previewPath, renamedClose;
    std::vector<uint8_t> previewBytes;
    std::optional<CfgBoxState> filled;
    CfgBoxState dialog;
};

// Stands in for the real show. seen stays empty until the window passes its settings on, so it
// also tells whether that step was reached.
class RecordingShow : public SlideShow {
public:
    void ReadShowData(Package&, UserSettings& settings) override { seen = settings; }
    void Start() override { started = true; }
    std::optional<UserSettings> seen;
    bool started = false;
};

// Members are initialised in the order they are declared: dir_ must come before runtime_, and
// runtime_ before the guard that puts it into the environment. Windows are locals of the tests, so
// they are gone before view_ is destroyed.
class TSSWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The XDG specification wants the runtime folder open to its owner only. The mode is set
        // explicitly because a newly created folder gets whatever the umask leaves.
        fs::create_directory(runtime_);
        ::chmod(runtime_.c_str(), 0700);
        // The title is also the name of the settings key the tests read and write, so changing it
        // here means changing it there.
        builder_.Strings.Title = "Autumn Walk";
        // With no stored value this is the Seconds the show and the dialog receive, hence the 5
        // expected below.
        builder_.Header.DisplaySeconds = 5;
        builder_.Header.EffectSpeed = 4;
        builder_.Header.ExitMouseMove = 1;
        builder_.Header.AllowPresentation = 1;
    }
    std::string WriteShow() {
        std::string path = dir_.File("show");
        builder_.WriteShow(path);
        return path;
    }
    // exe is the package path, invoked the program name given to DecideLaunch. Without a store
    // argument the window uses the config folder that Store also opens. Each call points show_ at
    // the newest window's show, so an earlier show can no longer be checked through it.
    std::unique_ptr<TSSWindow> Make(const std::string& exe, std::vector<std::string> args,
                                    const std::string& invoked = "show", std::optional<FileStore> store = {}) {
        auto w = std::make_unique<TSSWindow>(view_, DecideLaunch(invoked, exe, args, nullptr), exe,
                                             store ? *store : FileStore(dir_.File("config")));
        auto show = std::make_unique<RecordingShow>();
        // Taken before the move, which empties show. The window owns the object from then on, so
        // show_ is valid only while that window lives.
        show_ = show.get();
        w->SetSlideShow(std::move(show));
        return w;
    }
    FileStore Store() { return FileStore(dir_.File("config")); }

    test::TempDir dir_;
    std::string runtime_ = dir_.File("runtime");
    test::EnvGuard runtimeEnv_{"XDG_RUNTIME_DIR", runtime_};
    PackageBuilder builder_;
    RecordingView view_;
    RecordingShow* show_ = nullptr;
};

TEST_F(TSSWindowTest, SaverCoversScreenHidesCursorAndStartsShow) {
    auto w = Make(WriteShow(), {"/s"});
    w->FormCreate();
    EXPECT_TRUE(w->SaverActive);
    EXPECT_FALSE(w->PreviewMode || w->PresentationMode);
    EXPECT_TRUE(view_.fullScreen);
    EXPECT_EQ(view_.cursorCount, -1);
    EXPECT_EQ(view_.title, "Autumn Walk");
    ASSERT_TRUE(show_->seen);
    EXPECT_EQ(show_->seen->Seconds, 5);
    EXPECT_TRUE(show_->started);
    EXPECT_FALSE(view_.terminated);
    w->FormClose();
    // Worked through: FormCreate hides once for -1, then the two shows during FormClose give 0 and
    // 1.
    EXPECT_EQ(view_.cursorCount, 1) << "close shows the cursor, the host's release shows it once more";
    EXPECT_FALSE(fs::exists(dir_.File("config"))) << "the show never writes settings";
}

TEST_F(TSSWindowTest, DamagedPackageShowsTheMessageAndEnds) {
    std::string exe = WriteShow();
    {
        // Opening for both reading and writing keeps the existing content; writing alone would
        // truncate the package. The ten characters replace exactly the last ten bytes, so the
        // length stays the same.
        std::fstream f(exe, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-10, std::ios::end);
        f.write("quillcrate", 10);
    }
    for (const char* mode : {"/s", "/c"}) {
        // Without a fresh view the /c round would find the error text and the termination left by
        // /s and pass on those.
        view_ = RecordingView{};
        auto w = Make(exe, {mode});
        w->FormCreate();
        EXPECT_EQ(view_.errorCaption, "Screen Saver") << mode;
        EXPECT_EQ(view_.errorText,
                  "The screen saver can not run because of one of the following reasons:\r\n\r\n"
                  "* The file is corrupted\r\n* Your computer is out of resources\r\n"
                  "* A system error (display, files or memory)");
        EXPECT_TRUE(view_.terminated);
        EXPECT_FALSE(show_->started);
        EXPECT_FALSE(w->ReadFailure().empty());
        w->FormClose();
        EXPECT_FALSE(fs::exists(dir_.File("config"))) << "a dialog that was never filled stores nothing";
    }
}

// The package the program read before making the window serves the first read, its failure
// included; the file is read again only for a later read.
TEST_F(TSSWindowTest, ThePackageReadAtTheStartServesTheFirstReadOnly) {
    const std::string exe = WriteShow();
    auto read = ReadPackage(exe);
    ASSERT_TRUE(read);
    // With the file gone, a successful first read can only come from the package handed over.
    fs::remove(exe);
    auto w = Make(exe, {"/s"});
    w->UsePackageRead(std::move(read));
    EXPECT_TRUE(w->ReadData(false)) << w->ReadFailure();
    EXPECT_EQ(view_.title, "Autumn Walk");
    EXPECT_FALSE(w->ReadData(false)) << "the second read goes to the file, which is gone";

    auto failed = ReadPackage(dir_.File("no such show"));
    ASSERT_FALSE(failed);
    // The message is copied out before failed is moved into the window.
    const std::string reason = failed.error().Message();
    // The show is written again, so the file itself is readable and the failure can only be the
    // one handed over.
    auto again = Make(WriteShow(), {"/s"});
    again->UsePackageRead(std::move(failed));
    EXPECT_FALSE(again->ReadData(false));
    EXPECT_EQ(again->ReadFailure(), reason);
}

TEST_F(TSSWindowTest, DialogFillsFromStoreAndStoresOnClose) {
    builder_.Strings.TranslationTable = "Screen Saver\r\nClose=Schliessen\r\n";
    std::string exe = WriteShow();
    FileStore store = Store();
    // The stored values come out changed: Stretch 3 selects no size button and turns random
    // position on, and Seconds 120 arrives in the dialog as 60.
    store.UpdateKey(SettingsKeyPath("Autumn Walk"), [](StoreKey& k) {
        k.Set("Stretch", StoreValue::FromDword(3));
        k.Set("Seconds", StoreValue::FromDword(120));
    });
    auto w = Make(exe, {"/c:1234"});
    w->FormCreate();
    EXPECT_TRUE(view_.configPanel);
    EXPECT_FALSE(w->SaverActive);
    EXPECT_EQ(view_.renamedClose, "Schliessen");
    ASSERT_TRUE(view_.filled);
    EXPECT_EQ(view_.filled->Size, SizeButton::None);
    EXPECT_TRUE(view_.filled->PosRandom);
    EXPECT_EQ(view_.filled->Seconds, 60);
    EXPECT_FALSE(show_->started);

    // Plays a user picking Resize. SizeButtonClicked runs on the same state the window later
    // collects, and Resize is stored as Stretch 0.
    view_.dialog.Size = SizeButton::Resize;
    SizeButtonClicked(view_.dialog);
    w->FormClose();
    // A second close must be harmless: the values checked below have to survive it.
    w->FormClose();
    auto key = store.ReadKey(SettingsKeyPath("Autumn Walk"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Find("Stretch")->Dword, 0u);
    EXPECT_EQ(key->Find("Seconds")->Dword, 60u);
    // Closing writes the full set of values, not just the two that were there before.
    EXPECT_EQ(key->Values().size(), 16u);
}

TEST_F(TSSWindowTest, WithoutASettingsFolderTheShowRunsOnDefaultsAndTheDialogStoresNothing) {
    const std::string exe = WriteShow();
    auto show = Make(exe, {"/s"}, "show", FileStore(""));
    show->FormCreate();
    EXPECT_TRUE(view_.errorText.empty()) << view_.errorText;
    EXPECT_FALSE(view_.terminated);
    ASSERT_TRUE(show_->seen);
    EXPECT_EQ(show_->seen->Seconds, 5);
    show->FormClose();

    view_ = RecordingView{};
    auto dialog = Make(exe, {"/c"}, "show", FileStore(""));
    dialog->FormCreate();
    ASSERT_TRUE(view_.filled);
    EXPECT_EQ(view_.filled->Seconds, 5);
    dialog->FormClose();
    EXPECT_TRUE(view_.errorText.empty()) << "storing is skipped, not failed: " << view_.errorText;
}

TEST_F(TSSWindowTest, StoreProblemsFailTheReadAndKeepTheStore) {
    std::string exe = WriteShow();
    struct Case {
        const char* Label;
        std::function<void()> Prepare;
    } cases[] = {
        {"wrong type",
         [&] {
             // The text "9" would read as a number, but the value has the wrong type, and that
             // alone must fail the read.
             Store().UpdateKey(SettingsKeyPath("Autumn Walk"),
                               [](StoreKey& k) { k.Set("Seconds", StoreValue::FromSz("9")); });
         }},
        {"damaged line in the title",
         [&] {
             // This case writes the store file by hand, so it also has to make the folder, with
             // access for the owner only. The 9x in the file is not a valid number.
             fs::create_directories(dir_.File("config"));
             ::chmod(dir_.File("config").c_str(), 0700);
             std::ofstream(dir_.File("config/user.store"), std::ios::trunc)
                 << "lumoquill-store 1\nkey \"\\\\Software\\\\Lumoquill\\\\Autumn Walk\"\ndword \"Seconds\" 9x\nend\n";
         }},
    };
    for (const auto& c : cases) {
        // Each case starts without a store, so the damage of one cannot cause the failure of the
        // next.
        fs::remove_all(dir_.File("config"));
        c.Prepare();
        // Taken after Prepare and before the window exists; the comparison after FormClose then
        // shows that neither reading nor closing touched the file.
        auto bytes = test::ReadFileBytes(dir_.File("config/user.store"));
        view_ = RecordingView{};
        auto w = Make(exe, {"/c"});
        w->FormCreate();
        EXPECT_FALSE(view_.errorText.empty()) << c.Label;
        EXPECT_TRUE(view_.terminated) << c.Label;
        w->FormClose();
        EXPECT_EQ(test::ReadFileBytes(dir_.File("config/user.store")), bytes) << c.Label;
    }
}

TEST_F(TSSWindowTest, FailedWriteOnCloseIsReportedAndNothingIsFollowed) {
    std::string exe = WriteShow();
    auto w = Make(exe, {"/c"});
    w->FormCreate();
    ASSERT_TRUE(view_.filled);
    // The settings folder is replaced by a symlink while the dialog is open.
    fs::create_directory(dir_.File("elsewhere"));
    // This call throws if the path already exists, so the test also relies on FormCreate not
    // having created the settings folder.
    fs::create_directory_symlink(dir_.File("elsewhere"), dir_.File("config"));
    w->FormClose();
    EXPECT_EQ(view_.errorText, "Failed to set data for 'Seconds'");
    // A failed write carries the package title as caption, whereas a failed read uses the fixed
    // "Screen Saver".
    EXPECT_EQ(view_.errorCaption, "Autumn Walk");
    EXPECT_TRUE(fs::is_empty(dir_.File("elsewhere")));
}

TEST_F(TSSWindowTest, PresentationForcesEscapeOnlyWhateverIsStored) {
    std::string exe = WriteShow();
    Store().UpdateKey(SettingsKeyPath("Autumn Walk"), [](StoreKey& k) {
        k.Set("ExitKeyboard", StoreValue::FromDword(1));
        k.Set("ExitESC", StoreValue::FromDword(0));
    });
    // The same /p with a number means a preview when invoked as "show"; under this .BIN name it
    // starts a presentation, and 77 is not used as a parent window.
    auto w = Make(exe, {"/p", "77"}, "/tmp/walk.BIN");
    w->FormCreate();
    EXPECT_TRUE(w->PresentationMode);
    EXPECT_TRUE(w->SaverActive);
    EXPECT_FALSE(w->PreviewMode);
    EXPECT_EQ(view_.embeddedInto, std::nullopt);
    EXPECT_TRUE(view_.fullScreen);
    ASSERT_TRUE(show_->seen);
    EXPECT_FALSE(show_->seen->ExitMouseMove || show_->seen->ExitMouseButton || show_->seen->ExitKeyboard);
    EXPECT_TRUE(show_->seen->ExitESC);
    // The forced exit rules are written into the loaded package header as well as into the
    // settings passed to the show.
    EXPECT_EQ(w->PackageData()->Header.ExitEsc, 1);
    EXPECT_EQ(w->PackageData()->Header.ExitKeyboard, 0);
    w->FormClose();
    // Forcing happens in memory only: the stored 0 is still there after closing.
    EXPECT_EQ(Store().ReadKey(SettingsKeyPath("Autumn Walk"))->Find("ExitESC")->Dword, 0u);
}

TEST_F(TSSWindowTest, PreviewShowsPackagedPictureAndDeletesItsFile) {
    std::vector<uint8_t> bmp = test::SolidBmp(4, 3, 0x00FF8000);
    builder_.SetSection(Section::PreviewPicture, bmp);
    auto w = Make(WriteShow(), {"/p", "0x400007"});
    w->FormCreate();
    EXPECT_TRUE(w->PreviewMode && w->SaverActive);
    EXPECT_EQ(view_.embeddedInto, 0x400007u);
    EXPECT_TRUE(view_.black);
    EXPECT_EQ(view_.previewBytes, bmp);
    EXPECT_EQ(fs::path(view_.previewPath).filename(), "SSIMG.BMP");
    EXPECT_FALSE(fs::exists(view_.previewPath));
    EXPECT_FALSE(show_->started) << "the preview reads no settings and runs no show";
    EXPECT_EQ(view_.cursorCount, 0) << "only the running saver hides the cursor";
}

TEST_F(TSSWindowTest, PreviewWithoutPictureStaysBlackUnparentedForMinusOne) {
    // -1 asks for a preview without a parent, so EmbedInto is not called with it.
    auto w = Make(WriteShow(), {"/p", "-1"});
    w->FormCreate();
    EXPECT_TRUE(view_.black);
    EXPECT_EQ(view_.embeddedInto, std::nullopt);
    EXPECT_TRUE(view_.previewPath.empty());
}

TEST_F(TSSWindowTest, PreviewForAWindowThatDoesNotExistEndsAtOnce) {
    view_.windowExists = false;
    auto w = Make(WriteShow(), {"/p", "0x7ffffff"});
    w->FormCreate();
    EXPECT_TRUE(view_.terminated);
    // The failed embedding ends the start before anything is painted.
    EXPECT_FALSE(view_.black);
    EXPECT_TRUE(view_.previewPath.empty());
}

TEST_F(TSSWindowTest, ReadFailureInsideXScreenSaversWindowIsDrawnThereAndWaitsForTheSignal) {
    std::string exe = WriteShow();
    {
        std::fstream f(exe, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-10, std::ios::end);
        f.write("quillcrate", 10);
    }
    // Built directly because Make passes null as the last argument of DecideLaunch, and here that
    // argument carries the window id to embed into.
    TSSWindow w(view_, DecideLaunch("show", exe, {"--root"}, "0x400009"), exe, Store());
    w.FormCreate();
    EXPECT_EQ(view_.embeddedInto, 0x400009u);
    EXPECT_TRUE(view_.errorText.empty()) << "no message box over the desktop";
    EXPECT_NE(view_.windowText.find("The screen saver can not run"), std::string::npos);
    EXPECT_FALSE(view_.terminated) << "the daemon ends the saver";
    w.FormClose();
}

TEST_F(TSSWindowTest, PasswordModeEndsAtOnce) {
    auto w = Make(WriteShow(), {"/a", "123"});
    w->FormCreate();
    EXPECT_TRUE(view_.terminated);
    EXPECT_FALSE(w->SaverActive || view_.configPanel || view_.fullScreen);
}

TEST_F(TSSWindowTest, CloseRemovesDataFileOnce) {
    auto w = Make(WriteShow(), {"/s"});
    w->FormCreate();
    // The path follows from XDG_RUNTIME_DIR, which the fixture points at runtime_. The file is
    // made after FormCreate, so its removal is the work of FormClose.
    std::string data = runtime_ + "/lumoquill/SSDATA.DAT";
    fs::create_directories(runtime_ + "/lumoquill");
    ::chmod((runtime_ + "/lumoquill").c_str(), 0700);
    std::ofstream(data) << "x";
    w->FormClose();
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(view_.hidden);
}

TEST_F(TSSWindowTest, CursorChangesOnlyWhenTheRecordDiffers) {
    auto w = Make(WriteShow(), {"/c"});
    // FormCreate is not called, so the record still has its initial value, not shown. Hiding
    // therefore does nothing, the first show counts 1, the repeat is ignored, and the last hide
    // returns to 0.
    w->SetCursorShown(false);
    EXPECT_EQ(view_.cursorCount, 0);
    w->SetCursorShown(true);
    w->SetCursorShown(true);
    EXPECT_EQ(view_.cursorCount, 1);
    w->SetCursorShown(false);
    EXPECT_EQ(view_.cursorCount, 0);
}

}  // namespace
}  // namespace qs
