/*
 * Carries a launch from mode choice to close: it picks show, preview or settings dialog, reads the
 * package and the user's settings for it, and tidies up at the end. FormCreate activates the mode
 * through TScreenSaver, whose events call back here to set SaverActive and PreviewMode, or to fill
 * the dialog before FormCreate goes on. For a show, ReadData works the settings into the package
 * header before the slide show reads it, and Start follows only a successful read. The same flags
 * decide at the close whether dialog settings are stored or the show gets its last step.
 */
#include "host/TSSWindow.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "core/StartTrace.h"
#include "package/Extract.h"
#include "package/TempFiles.h"

namespace qs {

const char* const kReadDataFailureText =
    "The screen saver can not run because of one of the following reasons:\r\n\r\n"
    "* The file is corrupted\r\n"
    "* Your computer is out of resources\r\n"
    "* A system error (display, files or memory)";

// The view must outlive this object, since TScreenSaver's destructor may still call it to show the
// cursor.
TSSWindow::TSSWindow(SaverView& view, LaunchRequest request, std::string exePath, FileStore store)
    : view_(view), exePath_(std::move(exePath)), store_(std::move(store)),
      screenSaver_(std::make_unique<TScreenSaver>(view, std::move(request))) {
    TScreenSaver& ss = *screenSaver_;
    // Loaded() must not activate a mode from inside the constructor: the slide show and a package
    // read earlier are handed over only afterwards.
    ss.AutoEnable = false;
    ss.ConfigurationBoxStyle = ConfigBoxStyle::Panel;
    // Without this flag Loaded() would switch the style set above back to MessageDlg.
    ss.HasConfigurationBoxPanel = true;
    ss.OnPreviewActive = [this](TScreenSaver&) { ScreenSaverPreviewActive(); };
    ss.OnMainSaverActive = [this](TScreenSaver&) { ScreenSaverMainSaverActive(); };
    ss.OnConfigBoxActive = [this](TScreenSaver&) { ScreenSaverConfigBoxActive(); };
    ss.Loaded();
}

TSSWindow::~TSSWindow() = default;

void TSSWindow::FormCreate() {
    if (screenSaver_->Request().Mode == LaunchMode::Presentation) {
        // Called directly because ActivateByCommandLine sends Presentation to the settings dialog.
        screenSaver_->ActivateMainSaver();
        PresentationMode = true;
        SetCursorShown(false);
    } else {
        screenSaver_->ActivateByCommandLine();
        PresentationMode = false;
    }
    // Still false in the settings and password modes; the settings dialog was already filled by
    // its event during activation.
    if (!SaverActive) return;
    if (PreviewMode) {
        // A preview asked for a window that is not there has nowhere to draw: it ends at once, as
        // it does when its window goes away later.
        if (screenSaver_->Request().TargetWindow && !screenSaver_->Embedded()) {
            std::fprintf(stderr, "quillsaver: the preview window 0x%llx does not exist\n",
                         static_cast<unsigned long long>(*screenSaver_->Request().TargetWindow));
            view_.RequestTermination();
            return;
        }
        view_.SetBlack();
        LoadPreviewImage();
        return;
    }
    if (!ReadData(false)) return;
    if (show_) show_->Start();
}

void TSSWindow::FormShow() {
    if (show_ && SaverActive && !PreviewMode) show_->FormShow();
}

void TSSWindow::ScreenSaverPreviewActive() {
    // A preview sets both flags, so code meant for the full show has to test PreviewMode as well
    // as SaverActive.
    PreviewMode = true;
    ScreenSaverMainSaverActive();
}

void TSSWindow::ScreenSaverMainSaverActive() { SaverActive = true; }

void TSSWindow::ScreenSaverConfigBoxActive() {
    // The message-box style raises this event twice; the dialog is filled once.
    if (dialogFilled_) return;
    ReadData(true);
}

bool TSSWindow::ReadData(bool forDialog) {
    try {
        auto read = packageRead_ ? std::move(*packageRead_) : ReadPackage(exePath_);
        // Emptied even when the handed-over read failed, so a later call goes to the file.
        packageRead_.reset();
        if (!read) throw std::runtime_error(read.error().Message());
        package_ = std::move(read.value());
        TraceStart("package read");
        PackageHeader& header = package_->Header;
        const PackageStrings& strings = package_->Strings;
        if (forDialog) LoadBannerImage();

        captions_ = CaptionTable::Build(strings.TranslationTable);
        if (forDialog) view_.RenameFormControls(captions_);

        settings_ = ReadUserSettings(store_, strings.Title, header, strings);

        // Set only after the settings were read: a failure before this point shows its message
        // under the default "Screen Saver", one in ReadShowData under the package's title.
        applicationTitle_ = strings.Title;
        view_.SetTitle(strings.Title);
        if (forDialog) {
            view_.FillDialog(FillCfgBox(settings_), header);
            view_.SetDialogStrings(strings);
            // Set last, so a throw while filling leaves it false and WriteSettings stores nothing.
            dialogFilled_ = true;
        } else {
            // Must come before ApplyToHeader, which then works from the forced values; header
            // refers into package_, so ReadShowData sees the result.
            if (PresentationMode) ForcePresentationExitConditions(settings_);
            ApplyToHeader(settings_, header);
            if (show_) show_->ReadShowData(*package_, settings_);
        }
        return true;
    } catch (const std::exception& e) {
        readFailure_ = e.what();
    } catch (...) {
        readFailure_ = "unknown failure";
    }
    // The user sees the fixed message; the reason goes to standard error for whoever looks.
    std::fprintf(stderr, "quillsaver: cannot read %s: %s\n", exePath_.c_str(), readFailure_.c_str());
    SetCursorShown(true);
    if (screenSaver_->Embedded()) {
        // Inside xscreensaver's window no window of our own may appear: the message is drawn there
        // and stays until the daemon ends the saver.
        view_.ShowMessageInWindow(kReadDataFailureText);
        return false;
    }
    view_.ShowErrorMessage(applicationTitle_, kReadDataFailureText);
    view_.RequestTermination();
    return false;
}

void TSSWindow::LoadPreviewImage() {
    auto read = ReadHeaderOnly(exePath_);
    // Without a readable header or a picture the preview simply stays black.
    if (!read || read->Header.PreviewPictureSize <= 0) return;
    std::string path = TempFilePath(TempName::Preview);
    if (path.empty()) return;
    ExtractToFile(exePath_, path, LocateSection(*read, Section::PreviewPicture));
    view_.ShowPreviewPicture(path);
    ::unlink(path.c_str());
}

void TSSWindow::LoadBannerImage() {
    if (package_->Header.BannerPictureSize <= 0) return;
    // Any failure leaves the banner frame empty.
    std::string path = TempFilePath(TempName::DialogBanner);
    if (path.empty()) return;
    ExtractToFile(exePath_, path, LocateSection(*package_, Section::BannerPicture));
    view_.LoadBannerImage(path);
    ::unlink(path.c_str());
}

void TSSWindow::SetCursorShown(bool shown) {
    // The cursor calls are counted, so a repeated request must not reach the view and shift the
    // count.
    if (shown == CursorShown) return;
    view_.ShowCursorCounted(shown);
    CursorShown = shown;
}

void TSSWindow::OnInput(const InputMessage& message) {
    if (show_ && SaverActive && !PreviewMode) show_->OnInput(message);
}

void TSSWindow::ClientResized() {
    if (show_ && SaverActive && !PreviewMode && !closed_) show_->ClientResized();
}

void TSSWindow::FormClose() {
    if (closed_) return;
    // Set before any other step, so a close request arriving during the close returns at once.
    closed_ = true;
    if (show_) show_->FormCloseBegin();
    view_.HideWindow();
    SetCursorShown(true);
    std::string data = TempFilePath(TempName::Data);
    if (!data.empty()) ::unlink(data.c_str());
    // ScreenSaver() and ReadData dereference this pointer and must not be used from here on.
    screenSaver_.reset();
    if (!PreviewMode && !SaverActive) WriteSettings();
    if (show_ && SaverActive) show_->FormCloseEnd();
}

void TSSWindow::WriteSettings() {
    // Only a dialog that was filled from the package and the store writes: after a failed read
    // its controls hold design values that would overwrite the user's settings.
    if (!dialogFilled_ || !package_) return;
    if (!store_.Usable()) {
        std::fprintf(stderr, "quillsaver: settings not stored: there is no settings folder (HOME and XDG_CONFIG_HOME are unusable)\n");
        return;
    }
    try {
        // Reads the controls after HideWindow, so the view must keep their state while hidden; the
        // title is the same key ReadData read with.
        WriteUserSettings(store_, package_->Strings.Title, StoredFromCfgBox(view_.DialogState()));
    } catch (const StoreError& e) {
        std::fprintf(stderr, "quillsaver: %s\n", e.what());
        view_.ShowErrorMessage(applicationTitle_, "Failed to set data for 'Seconds'");
    }
}

}  // namespace qs
