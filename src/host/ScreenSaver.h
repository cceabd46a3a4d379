#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/LaunchMode.h"

namespace qs {

// The window operations the screen-saver host performs on its form. The platform window implements
// them; Windows-only operations (system keys, taskbar style, the display settings window, the
// system-command hook, password libraries) have no counterpart and are left out.
class SaverHostWindow {
public:
    virtual ~SaverHostWindow() = default;

    // Frameless, covering the primary screen, above other windows (running saver).
    virtual void MakeFullScreen(bool maximize, bool borderless, bool onTop) = 0;
    // Draws inside the foreign window id from now on, filling it; false when it cannot be used.
    virtual bool EmbedInto(uint64_t windowId) = 0;
    // Scales the form to the screen's size first, as a preview does before it is made small.
    virtual void SizeToScreen() = 0;
    // One counted show (true) or hide (false) of the mouse cursor.
    virtual void ShowCursorCounted(bool show) = 0;
    // Shows only the configuration panel, as a dialog centred on the screen.
    virtual void ShowConfigPanel() = 0;
    // Information message box with an OK button (the message-box settings style).
    virtual void ShowInfoMessage(const std::string& text) = 0;
    // Ends the program once its message loop runs.
    virtual void RequestTermination() = 0;
};

enum class ConfigBoxStyle { MessageDlg, Panel };

// The host component: turns the main window into the running saver, the preview, the settings
// dialog or the password call by the mode letter, and answers whether the saver may close.
// User-interface thread only.
class TScreenSaver {
public:
    using Event = std::function<void(TScreenSaver&)>;

    TScreenSaver(SaverHostWindow& hostForm, LaunchRequest request);
    // Restores what the running saver changed: shows the cursor it hid.
    ~TScreenSaver();
    TScreenSaver(const TScreenSaver&) = delete;
    TScreenSaver& operator=(const TScreenSaver&) = delete;

    // Properties (defaults as constructed).
    bool AutoEnable = true;
    bool AutoMaximize = true;
    bool AutoBorderLess = true;
    bool AutoOnTop = true;
    bool AutoMouseHide = true;
    bool AutoPanelHide = true;
    bool PreviewWindow = true;
    bool MainScreenSaver = true;
    bool ConfigurationBox = true;
    ConfigBoxStyle ConfigurationBoxStyle = ConfigBoxStyle::MessageDlg;
    bool HasConfigurationBoxPanel = false;
    std::string ConfigurationBoxMessage = "Slide-show screen saver host, built on Qt.";
    bool SystemKeysDisabled = true;
    bool PasswordSetting = true;

    Event OnBeforePreviewActive, OnPreviewActive;
    Event OnBeforeMainSaverActive, OnMainSaverActive;
    Event OnBeforeConfigBoxActive, OnConfigBoxActive;
    Event OnBeforePasswordSet, OnPasswordSet;

    // After the form's set-up: falls back to the message style without a panel, then activates
    // by the command line when AutoEnable is set.
    void Loaded();
    void ActivateByCommandLine();
    void ActivatePreview();
    void ActivateMainSaver();
    void ActivateConfigBox();
    void ActivatePasswordSet();
    // There is no screen-saver password service here (xscreensaver locks the screen itself), so
    // the saver may always close; the cursor is shown as the check would show it.
    bool VerifyPassword();

    const std::string& ModeLetter() const { return request_.Letter; }
    const LaunchRequest& Request() const { return request_; }
    // Whether the form draws inside a foreign window (preview parent or xscreensaver's window).
    bool Embedded() const { return embedded_; }

private:
    void Raise(const Event& e) {
        if (e) e(*this);
    }

    SaverHostWindow& hostForm_;
    LaunchRequest request_;
    bool embedded_ = false;
};

}  // namespace qs
