#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ConfigPanel.h"
#include "ui/AboutWindow.h"
#include "ui/PreviewTrans.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace qs {

// The settings dialog's panel: five tabs (General, Position, Effects, Sound, Behavior) with the
// controls that hold the sixteen settings. Every control carries its design name as objectName.
// Captions are English keys, translated by RenameFormControls. User-interface thread only.
class CfgBox : public ConfigPanel {
public:
    static constexpr int kWidth = 513;
    static constexpr int kHeight = 381;
    static constexpr int kBannerHeight = 69;
    static constexpr int kBottomStrip = 15;

    explicit CfgBox(QWidget* parent = nullptr);

    void RenameFormControls(const std::optional<CaptionTable>& table) override;
    void Fill(const CfgBoxState& state, const PackageHeader& header, int monitorCount) override;
    CfgBoxState State() const override;
    void LoadBannerImage(const std::string& path) override;
    void SetPackageStrings(const PackageStrings& strings) override;

    QTabWidget* PageControl() const { return pageControl_; }
    // Rows of lbEffects that are checked, as the list shows them.
    int CheckedEffects() const;

    // Handlers of the two effect buttons.
    void btnSelectAllClick();
    void btnSelectNoneClick();
    // The banner strip and the About and Website buttons.
    void imgBannerClick();
    void btnAboutClick();
    void btnWebsiteClick();
    // The website address as the dialog and the about window use it (the Website button may
    // have prefixed it).
    const std::string& WebsiteUrl() const { return strings_.WebsiteUrl; }
    QLabel* BannerImage() const { return imgBanner_; }

    // "Edit My Playlist...": runs the editor that open runs; a failure is reported in a message box.
    void SetPlaylistEditor(std::function<void()> open) { openPlaylistEditor_ = std::move(open); }
    void btnPlaylistEditorClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Caption {
        QWidget* Control;
        const char* Key;
        const char* Suffix;
    };
    template <class W>
    W* Make(QWidget* parent, const char* name, const char* key, int x, int y, int w, int h, const char* suffix = "");
    void BuildGeneral(QWidget* page);
    void BuildPosition(QWidget* page);
    void BuildEffects(QWidget* page);
    void BuildSound(QWidget* page);
    void BuildBehavior(QWidget* page);
    void rbSizeResizeClick();
    // The tag of gbOrder follows the order button chosen.
    void rbSequentialClick();
    void cbExitKeyboardClick(QCheckBox* box, bool checked);
    void SetPlaylistHeight(int height);
    // Grows controls, groups, tabs and the dialog where the font needs more room than the design
    // gives (FitText.h); the buttons beside the tabs follow them. Run once the dialog is filled.
    void FitToText();

    std::vector<Caption> captions_;
    std::optional<CaptionTable> captionTable_;
    PackageStrings strings_;
    QWidget* bannerPlaceHolder_ = nullptr;
    QLabel* imgBanner_ = nullptr;
    QPushButton* btnWebsite_ = nullptr;
    QWidget* configControls_ = nullptr;
    QTabWidget* pageControl_ = nullptr;
    std::array<QWidget*, 5> pages_{};  // the tabs' pages in their order
    QSpinBox* edSeconds_ = nullptr;
    QRadioButton *rbSequential_ = nullptr, *rbRandom_ = nullptr, *rbMixed_ = nullptr;
    int orderTag_ = 0;  // the tag of gbOrder
    QCheckBox* cbDesktop_ = nullptr;
    QGroupBox* gbPosition_ = nullptr;
    QRadioButton *rbSizeResize_ = nullptr, *rbSizeResizeBig_ = nullptr, *rbSizeStretch_ = nullptr,
                 *rbSizeNone_ = nullptr;
    QRadioButton *rbPosCenter_ = nullptr, *rbPosRandom_ = nullptr;
    QListWidget* lbEffects_ = nullptr;
    QSlider* tbEffectSpeed_ = nullptr;
    QCheckBox* cbMute_ = nullptr;
    QGroupBox* gbPlaylist_ = nullptr;
    QRadioButton *rbPlayBuiltIn_ = nullptr, *rbPlayMyOwn_ = nullptr;
    QPushButton* btnPlaylistEditor_ = nullptr;
    std::function<void()> openPlaylistEditor_;
    QCheckBox *cbLoop_ = nullptr, *cbShuffle_ = nullptr, *cbPlayOneRandom_ = nullptr;
    std::array<QCheckBox*, 4> exitBoxes_{};
    QGroupBox* gbDualMonitor_ = nullptr;
    QCheckBox* cbDisableDualMonitor_ = nullptr;
    std::unique_ptr<TAboutWindow> aboutWindow_;
    // Last member, so a running preview is stopped before any widget goes away.
    std::unique_ptr<PreviewTrans> previewTrans_;
};

}  // namespace qs
