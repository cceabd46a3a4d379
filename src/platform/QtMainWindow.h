#pragma once
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "host/TSSWindow.h"
#include "platform/ConfigPanel.h"

class QTimer;

namespace qs {
class PrintKeyGrab;
}

namespace qs {

// Native surfaces that stand in for the main window on screen (Wayland layer surfaces): the window
// then never maps itself; showing, hiding and the cursor go to them.
class StandInScreens {
public:
    virtual ~StandInScreens() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetCursorVisible(bool visible) = 0;
};

// The Qt window of TSSWindow: it performs the host's window operations and forwards every input
// event and its close to the logic. It holds the display area (Image32), the preview picture
// (PrImage) and the settings panel (CfgBox). User-interface thread only.
class QtMainWindow : public QWidget, public SaverView {
public:
    // configPanel: the settings dialog's panel; may be null for modes that never show it.
    QtMainWindow(LaunchRequest request, std::string exePath, FileStore store,
                 std::unique_ptr<ConfigPanel> configPanel = nullptr);
    ~QtMainWindow() override;

    TSSWindow& Logic() { return *logic_; }
    // Replaces the plain black display area by the show's surface (the window takes ownership).
    void SetDisplayWidget(QWidget* display);
    QWidget* DisplayWidget() const { return image32_; }
    ConfigPanel* CfgBox() const { return cfgBox_; }
    // Mouse and key input over another top-level window of the show (the second monitor's) reaches
    // the logic as if it came to this window.
    void ForwardInputFrom(QWidget* window);
    // From now on the stand-in shows instead of this window (not owned; null: this window again).
    void SetStandIn(StandInScreens* standIn) { standIn_ = standIn; }

    // FormCreate, then shows the window unless termination was requested.
    void Start();
    // Shows the window as the running saver's (Print Screen grabbed, left out of the taskbar, given
    // the keyboard focus); once: later calls do nothing.
    void ShowOnScreen();
    bool TerminationRequested() const { return terminationRequested_; }

    // SaverHostWindow
    void MakeFullScreen(bool maximize, bool borderless, bool onTop) override;
    bool EmbedInto(uint64_t windowId) override;
    void SizeToScreen() override;
    void ShowCursorCounted(bool show) override;
    void ShowConfigPanel() override;
    void ShowInfoMessage(const std::string& text) override;
    void RequestTermination() override;
    // SaverView
    void SetTitle(const std::string& title) override;
    void ShowErrorMessage(const std::string& caption, const std::string& text) override;
    void ShowMessageInWindow(const std::string& text) override;
    void SetBlack() override;
    void ShowPreviewPicture(const std::string& path) override;
    void RenameFormControls(const std::optional<CaptionTable>& table) override;
    void FillDialog(const CfgBoxState& state, const PackageHeader& header) override;
    CfgBoxState DialogState() const override;
    void LoadBannerImage(const std::string& path) override;
    void SetDialogStrings(const PackageStrings& strings) override;
    void HideWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutChildren();
    // The dialog window takes the panel's size, centred on the primary screen's work area.
    void FitAndCentreDialog();
    bool IsForwardedWindow(const QObject* watched) const;
    void WatchForeignParent(uint64_t windowId);

    std::unique_ptr<TSSWindow> logic_;
    QWidget* image32_ = nullptr;
    QWidget* prImage_ = nullptr;
    QWidget* message_ = nullptr;  // the message drawn inside an embedded window
    ConfigPanel* cfgBox_ = nullptr;
    QTimer* parentWatch_ = nullptr;
    bool shownOnScreen_ = false;
    StandInScreens* standIn_ = nullptr;
    std::unique_ptr<PrintKeyGrab> printKeyGrab_;  // while the saver or presentation runs
    std::vector<QPointer<QWidget>> inputWindows_;
    bool dialogMode_ = false;
    bool terminationRequested_ = false;
    int cursorCount_ = 0;  // the counted cursor: visible while 0 or more
};

}  // namespace qs
