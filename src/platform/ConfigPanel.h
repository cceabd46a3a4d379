#pragma once
#include <QWidget>
#include <optional>
#include <string>

#include "host/CaptionTable.h"
#include "host/CfgBoxModel.h"
#include "package/PackageRecords.h"

namespace qs {

// The settings dialog's panel (CfgBox) as the main window sees it. The dialog itself lives in ui/;
// the program start hands one to the main window.
class ConfigPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void RenameFormControls(const std::optional<CaptionTable>& table) = 0;
    // Controls from the state, then the package's rules (hidden tabs, Sound-tab rules) and the
    // screen count (the dual-monitor group shows only with more than one).
    virtual void Fill(const CfgBoxState& state, const PackageHeader& header, int monitorCount) = 0;
    virtual CfgBoxState State() const = 0;
    // The banner picture file for the strip at the top (loaded at once; the file may go afterwards).
    virtual void LoadBannerImage(const std::string& path) {}
    // The package's title, texts and addresses for the banner link, the about window and the
    // website button.
    virtual void SetPackageStrings(const PackageStrings& strings) {}

signals:
    // The Close button (also Enter and Escape) asks the window to close.
    void closeRequested();
};

}  // namespace qs
