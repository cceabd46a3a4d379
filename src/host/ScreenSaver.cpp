#include "host/ScreenSaver.h"

namespace qs {

TScreenSaver::TScreenSaver(SaverHostWindow& hostForm, LaunchRequest request)
    : hostForm_(hostForm), request_(std::move(request)) {}

TScreenSaver::~TScreenSaver() {
    // The counted show balances the hide of the running saver; in the other modes it leaves the
    // count above zero, which keeps the cursor visible as it already was.
    if (AutoMouseHide) hostForm_.ShowCursorCounted(true);
}

void TScreenSaver::Loaded() {
    if (!HasConfigurationBoxPanel) ConfigurationBoxStyle = ConfigBoxStyle::MessageDlg;
    if (AutoEnable) ActivateByCommandLine();
}

void TScreenSaver::ActivateByCommandLine() {
    switch (request_.Mode) {
        case LaunchMode::Preview: ActivatePreview(); break;
        case LaunchMode::Saver: ActivateMainSaver(); break;
        case LaunchMode::Password: ActivatePasswordSet(); break;
        case LaunchMode::Settings:
        case LaunchMode::Presentation: ActivateConfigBox(); break;
    }
}

void TScreenSaver::ActivatePreview() {
    Raise(OnBeforePreviewActive);
    if (PreviewWindow && request_.TargetWindow) {
        if (AutoMaximize) hostForm_.SizeToScreen();
        embedded_ = hostForm_.EmbedInto(*request_.TargetWindow);
    }
    Raise(OnPreviewActive);
}

void TScreenSaver::ActivateMainSaver() {
    Raise(OnBeforeMainSaverActive);
    if (MainScreenSaver) {
        if (AutoMouseHide) hostForm_.ShowCursorCounted(false);
        // Under xscreensaver the daemon's window is the screen: draw into it, map nothing of our own.
        if (request_.Mode == LaunchMode::Saver && request_.TargetWindow)
            embedded_ = hostForm_.EmbedInto(*request_.TargetWindow);
        if (!embedded_) hostForm_.MakeFullScreen(AutoMaximize, AutoBorderLess, AutoOnTop);
    }
    Raise(OnMainSaverActive);
}

void TScreenSaver::ActivateConfigBox() {
    Raise(OnBeforeConfigBoxActive);
    if (ConfigurationBox) {
        if (ConfigurationBoxStyle == ConfigBoxStyle::Panel) {
            hostForm_.ShowConfigPanel();
        } else {
            hostForm_.ShowInfoMessage(ConfigurationBoxMessage);
            Raise(OnConfigBoxActive);
            hostForm_.RequestTermination();
        }
    }
    Raise(OnConfigBoxActive);
}

void TScreenSaver::ActivatePasswordSet() {
    Raise(OnBeforePasswordSet);
    // No password-change service exists on this platform: nothing to run.
    Raise(OnPasswordSet);
    if (PasswordSetting) hostForm_.RequestTermination();
}

bool TScreenSaver::VerifyPassword() {
    if (AutoMouseHide) hostForm_.ShowCursorCounted(true);
    return true;
}

}  // namespace qs
