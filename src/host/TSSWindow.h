#pragma once
#include <memory>
#include <optional>
#include <string>

#include "host/CaptionTable.h"
#include "host/CfgBoxModel.h"
#include "host/ScreenSaver.h"
#include "host/SlideShow.h"
#include "package/Package.h"
#include "package/Settings.h"
#include "package/Store.h"

namespace qs {

// The message ReadData shows when the package or the settings cannot be read.
extern const char* const kReadDataFailureText;

// What the main window's logic asks of the window that shows it (besides the host operations).
class SaverView : public SaverHostWindow {
public:
    // The application title and the window caption.
    virtual void SetTitle(const std::string& title) = 0;
    virtual void ShowErrorMessage(const std::string& caption, const std::string& text) = 0;
    // The text drawn inside the window itself, for a window embedded in a host's (no message box).
    virtual void ShowMessageInWindow(const std::string& text) = 0;
    virtual void SetBlack() = 0;
    // Loads the picture file now, stretched over the whole window; the window stays as it was
    // when the file cannot be loaded.
    virtual void ShowPreviewPicture(const std::string& path) = 0;
    // The settings dialog: captions through the table, controls from the state and the package's
    // rules, and the state read back.
    virtual void RenameFormControls(const std::optional<CaptionTable>& table) = 0;
    virtual void FillDialog(const CfgBoxState& state, const PackageHeader& header) = 0;
    virtual CfgBoxState DialogState() const = 0;
    // The dialog's banner picture (a file read at once) and the package strings for its links
    // and about window.
    virtual void LoadBannerImage(const std::string& path) {}
    virtual void SetDialogStrings(const PackageStrings& strings) {}
    virtual void HideWindow() = 0;
};

// The main window's logic: the mode part of its creation, ReadData's reading of package and
// settings, the cursor helper, and the close. The platform window forwards its events here.
// User-interface thread only.
class TSSWindow {
public:
    // exePath: the executable holding the package. store: the per-user settings store.
    TSSWindow(SaverView& view, LaunchRequest request, std::string exePath, FileStore store);
    ~TSSWindow();

    // Set before FormCreate; the saver and presentation run it.
    void SetSlideShow(std::unique_ptr<SlideShow> show) { show_ = std::move(show); }
    // The package as the program read it before this window was made (set before FormCreate): the
    // next ReadData takes it instead of reading the file again; later ones read the file.
    void UsePackageRead(Expected<Package, PackageError> read) { packageRead_.emplace(std::move(read)); }

    void FormCreate();
    void FormShow();
    // Reads package and settings (dialog form or show form). False: the message has been shown
    // and termination requested.
    bool ReadData(bool forDialog);
    // Runs once however often the window is asked to close.
    void FormClose();
    // The close that follows comes from a termination signal (xscreensaver cycling or the user's
    // return, a logout), not from the viewer: it opens no exit link and shows no banner.
    void MarkClosingBySignal() { closingBySignal_ = true; }
    bool ClosingBySignal() const { return closingBySignal_; }
    void LoadPreviewImage();
    void SetCursorShown(bool shown);
    void OnInput(const InputMessage& message);
    // The window's client area changed size; the running show follows it.
    void ClientResized();

    TScreenSaver& ScreenSaver() { return *screenSaver_; }
    const std::optional<Package>& PackageData() const { return package_; }
    const std::string& ExePath() const { return exePath_; }
    const FileStore& Store() const { return store_; }
    // Why the last ReadData failed (for diagnostics; the user sees the fixed message).
    const std::string& ReadFailure() const { return readFailure_; }

    // Mode flags.
    bool SaverActive = false;
    bool PreviewMode = false;
    bool PresentationMode = false;
    bool PresentationPlaying = true;
    bool CursorShown = false;

private:
    void ScreenSaverPreviewActive();
    void ScreenSaverMainSaverActive();
    void ScreenSaverConfigBoxActive();
    void WriteSettings();
    void LoadBannerImage();

    SaverView& view_;
    std::string exePath_;
    FileStore store_;
    std::unique_ptr<TScreenSaver> screenSaver_;
    std::unique_ptr<SlideShow> show_;
    std::optional<Package> package_;
    std::optional<Expected<Package, PackageError>> packageRead_;
    UserSettings settings_;
    std::optional<CaptionTable> captions_;
    std::string applicationTitle_ = "Screen Saver";
    std::string readFailure_;
    bool dialogFilled_ = false;
    bool closed_ = false;
    bool closingBySignal_ = false;
};

}  // namespace qs
