#pragma once
#include <QDialog>
#include <optional>
#include <string>

#include "host/CaptionTable.h"

class QLabel;
class QPushButton;

namespace qs {

// The texts the about window shows, refreshed at every showing.
struct AboutTexts {
    std::string Title;
    std::string AboutText;
    std::string WebsiteUrl;
};

// TAboutWindow: icon, title, the show's text in a scroll box, the website link and a Close button,
// 354 x 211, centred on the screen. Captions go through the package's caption table.
// User-interface thread only.
class TAboutWindow : public QDialog {
public:
    explicit TAboutWindow(const std::optional<CaptionTable>& captions, QWidget* parent = nullptr);

    // FormShow's refresh, then the window modally.
    int ShowModal(const AboutTexts& texts);
    // Texts of a non-empty value replace the design texts; an empty website hides the link.
    void FormShow(const AboutTexts& texts);
    void LinkClick();

    QLabel* TitleLabel() const { return title_; }
    QLabel* TextLabel() const { return text_; }
    QLabel* LinkLabel() const { return link_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* link_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    std::string websiteUrl_;
};

// The program's icon, drawn for it (32 x 32): the about window shows it.
QPixmap ProgramIcon();

}  // namespace qs
