/*
 * Builds the five-tab settings panel and moves a CfgBoxState into its widgets and back out. Make
 * creates the captioned widgets and records their keys, from which RenameFormControls later
 * translates them. Fill loads the stored values, adapts the panel to the package header and ends
 * with FitToText, which measures the captions as they are at that moment, so translation belongs
 * before it. State reads the widgets back, except for the item order, which is kept in orderTag_.
 * The order of kTabs is shared by the builders, the pages and the header's hide flags.
 */
#include "ui/CfgBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "host/WebAddress.h"
#include "platform/PackageText.h"
#include "platform/WebLinks.h"
#include "trans/EffectSelection.h"
#include "ui/AboutWindow.h"
#include "ui/FitText.h"

namespace qs {

namespace {

// The tabs in their order, by design name and English caption.
constexpr std::array<std::pair<const char*, const char*>, 5> kTabs{{
    {"tsGeneral", "General"},
    {"tsPosition", "Position"},
    {"tsEffects", "Effects"},
    {"tsSound", "Sound"},
    {"tsBehavior", "Behavior"},
}};

// Distances of the three playlist check boxes from the bottom edge of their group.
constexpr int kLoopFromBottom = 83, kShuffleFromBottom = 59, kOneRandomFromBottom = 35;
constexpr int kRowHeight = 20;
// The Close button sits this far right of the tabs; the dialog ends this far beyond both.
constexpr int kCloseGap = 13, kDialogMargin = 8;
// Space between About and Website.
constexpr int kButtonGap = 7;

// Check boxes, radio buttons and push buttons all take the first branch through QAbstractButton. A
// widget of another kind than these three branches is left alone, so giving Make a key for one
// would have no visible effect.
void SetText(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) {
        // Captions come from the package: never let one be read as rich text (images, links).
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
    }
}

}  // namespace

// The key is both the English caption and the lookup key for translation; a null key leaves the
// widget without a caption and out of captions_. The suffix stays apart from the key, so that
// translations need not contain it: "About" with "..." shows "About...", and RenameFormControls
// looks up "About" and adds the dots again. The new widget belongs to its parent.
template <class W>
W* CfgBox::Make(QWidget* parent, const char* name, const char* key, int x, int y, int w, int h, const char* suffix) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    if (key) {
        captions_.push_back({widget, key, suffix});
        SetText(widget, QString::fromLatin1(key) + QString::fromLatin1(suffix));
    }
    return widget;
}

// Creates the widgets at their design positions, in English and with default choices. Fill,
// SetPackageStrings and FitToText later move, hide or resize some of them.
CfgBox::CfgBox(QWidget* parent) : ConfigPanel(parent) {
    setObjectName(QStringLiteral("CfgBox"));
    setAutoFillBackground(true);
    resize(kWidth, kHeight);

    // The banner strip: shown when the package has a banner picture (Fill).
    bannerPlaceHolder_ = Make<QWidget>(this, "BannerPlaceHolderPanel", nullptr, 0, 0, kWidth, kBannerHeight);
    auto* webBanner = Make<QFrame>(bannerPlaceHolder_, "PanelWebBanner", nullptr, (kWidth - 470) / 2,
                                   (kBannerHeight - 62) / 2, 470, 62);
    webBanner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // One pixel smaller than the frame on each side, so that the picture does not cover the
    // border.
    imgBanner_ = Make<QLabel>(webBanner, "imgBanner", nullptr, 1, 1, 468, 60);
    imgBanner_->setAlignment(Qt::AlignCenter);
    // A QLabel has no clicked signal; eventFilter turns a left release on it into imgBannerClick.
    imgBanner_->installEventFilter(this);
    bannerPlaceHolder_->hide();

    configControls_ = Make<QWidget>(this, "ConfigControlsPanel", nullptr, 0, kBannerHeight, kWidth, kHeight - kBannerHeight);
    pageControl_ = Make<QTabWidget>(configControls_, "PageControl", nullptr, 8, 8, 399, 281);
    pageControl_->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 60px; height: 20px; }"));
    pageControl_->tabBar()->setAttribute(Qt::WA_Hover);
    using Builder = void (CfgBox::*)(QWidget*);
    // Must keep the order of kTabs, because the loop pairs them by index. Each page's position in
    // pages_ is also used for its caption and its hide flag.
    const std::array<Builder, 5> builders{&CfgBox::BuildGeneral, &CfgBox::BuildPosition, &CfgBox::BuildEffects,
                                          &CfgBox::BuildSound, &CfgBox::BuildBehavior};
    for (size_t i = 0; i < kTabs.size(); ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(kTabs[i].first));
        (this->*builders[i])(page);
        pageControl_->addTab(page, QString::fromLatin1(kTabs[i].second));
        pages_[i] = page;
    }

    auto* btnAbout = Make<QPushButton>(configControls_, "btnAbout", "About", 420, 30, 85, 25, "...");
    connect(btnAbout, &QPushButton::clicked, this, [this] { btnAboutClick(); });
    btnWebsite_ = Make<QPushButton>(configControls_, "btnWebsite", "Website", 420, 62, 85, 25, "...");
    connect(btnWebsite_, &QPushButton::clicked, this, [this] { btnWebsiteClick(); });
    // Stays hidden until SetPackageStrings brings a website address.
    btnWebsite_->hide();

    auto* btnClose = Make<QPushButton>(configControls_, "btnClose", "Close", 420, 264, 85, 25);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &ConfigPanel::closeRequested);
    // The Close button is both the default and the cancel button.
    for (QKeySequence key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        // The keys work while the focus is in this panel or one of its children. Return and Enter
        // are listed separately because Qt reports the main key and the keypad key as different
        // keys.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, btnClose, &QPushButton::click);
    }
}

void CfgBox::BuildGeneral(QWidget* page) {
    auto* duration = Make<QGroupBox>(page, "GroupBox3", "Image Duration", 12, 8, 367, 57);
    auto* label12 = Make<QLabel>(duration, "Label12", "&Display each image for", 16, 24, 150, 17);
    edSeconds_ = Make<QSpinBox>(duration, "edSeconds", nullptr, 170, 20, 57, 24);
    // The spin box clamps to this range, so an out-of-range value passed to Fill comes back from
    // State as the nearest limit.
    edSeconds_->setRange(kSecondsMin, kSecondsMax);
    // The label's mnemonic moves the focus to the spin box.
    label12->setBuddy(edSeconds_);
    Make<QLabel>(duration, "Label13", "seconds", 236, 24, 100, 17);

    auto* order = Make<QGroupBox>(page, "gbOrder", "Item Order", 12, 72, 367, 97);
    rbSequential_ = Make<QRadioButton>(order, "rbSequential", "&Sequential", 16, 20, 330, kRowHeight);
    rbRandom_ = Make<QRadioButton>(order, "rbRandom", "&Random", 16, 44, 330, kRowHeight);
    rbMixed_ = Make<QRadioButton>(order, "rbMixed", "&Shuffle", 16, 68, 330, kRowHeight);
    // Checked before the handlers are connected, so rbSequentialClick does not run during
    // construction.
    rbSequential_->setChecked(true);
    for (QRadioButton* b : {rbSequential_, rbRandom_, rbMixed_})
        connect(b, &QRadioButton::toggled, this, [this](bool checked) {
            // One choice toggles two buttons, the old one off and the new one on. Acting on the
            // checked one alone gives one call per change.
            if (checked) rbSequentialClick();
        });

    auto* startup = Make<QGroupBox>(page, "GroupBox2", "Startup", 12, 176, 367, 49);
    cbDesktop_ = Make<QCheckBox>(startup, "cbDesktop", "S&tart image painting on Desktop", 16, 20, 330, kRowHeight);
}

void CfgBox::BuildPosition(QWidget* page) {
    auto* gbSize = Make<QGroupBox>(page, "gbSize", "Item Size", 12, 8, 367, 137);
    // The " *" suffix ties this choice and the next to the aspect ratio note below them.
    rbSizeResize_ = Make<QRadioButton>(gbSize, "rbSizeResize", "&Resize to fit screen", 16, 20, 330, kRowHeight, " *");
    rbSizeResizeBig_ = Make<QRadioButton>(gbSize, "rbSizeResizeBig", "Resize &only if too big to fit screen", 16, 44,
                                          330, kRowHeight, " *");
    rbSizeStretch_ = Make<QRadioButton>(gbSize, "rbSizeStretch", "&Stretch to fit screen", 16, 68, 330, kRowHeight);
    rbSizeNone_ = Make<QRadioButton>(gbSize, "rbSizeNone", "&Do not change size", 16, 92, 330, kRowHeight);
    Make<QLabel>(gbSize, "Label37", "* Maintains aspect ratio", 16, 114, 330, 17);
    rbSizeResize_->setChecked(true);
    for (QRadioButton* b : {rbSizeResize_, rbSizeResizeBig_, rbSizeStretch_, rbSizeNone_})
        connect(b, &QRadioButton::toggled, this, [this] { rbSizeResizeClick(); });

    gbPosition_ = Make<QGroupBox>(page, "gbPosition", "Item Position", 12, 152, 367, 73);
    rbPosCenter_ = Make<QRadioButton>(gbPosition_, "rbPosCenter", "&Center", 16, 20, 330, kRowHeight);
    rbPosRandom_ = Make<QRadioButton>(gbPosition_, "rbPosRandom", "R&andom position", 16, 44, 330, kRowHeight);
    rbPosCenter_->setChecked(true);
    // Matches the default size choice just checked, for which rbSizeResizeClick would also disable
    // the group. The handlers were connected after that check, so nothing has called it yet.
    gbPosition_->setEnabled(false);
}

// Fills the list with one checkable row per effect and sets up the preview and the speed slider.
// Effect ids start at 1 and rows at 0, so row r stands for id r + 1. Fill and State index Effects
// by row, which makes the order of the rows part of the stored meaning.
void CfgBox::BuildEffects(QWidget* page) {
    auto* selection = Make<QGroupBox>(page, "GroupBox9", "Selection", 12, 8, 367, 177);
    lbEffects_ = Make<QListWidget>(selection, "lbEffects", nullptr, 16, 24, 209, 105);
    lbEffects_->setUniformItemSizes(true);
    for (int id = 1; id <= kEffectCount; ++id) {
        std::string_view name = EffectName(id);
        // The length is passed explicitly because a string_view need not end with a zero.
        auto* row = new QListWidgetItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())), lbEffects_);
        // The check mark is separate from the selection: State and CheckedEffects read the marks,
        // and selecting a row does not change them.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        row->setSizeHint(QSize(0, 16));
    }
    auto* all = Make<QPushButton>(selection, "btnSelectAll", "Select All", 24, 140, 89, 25);
    auto* none = Make<QPushButton>(selection, "btnSelectNone", "Select None", 120, 140, 89, 25);
    connect(all, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(none, &QPushButton::clicked, this, [this] { btnSelectNoneClick(); });
    // Frame of the live effect preview; it stays empty until an effect is clicked.
    auto* previewFrame = Make<QFrame>(selection, "PreviewTransPanel", nullptr, 232, 24, 121, 97);
    previewFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Made after the list and the frame, since it works on both. As a member it is destroyed
    // before the base class deletes those child widgets.
    previewTrans_ = std::make_unique<PreviewTrans>(lbEffects_, previewFrame);

    auto* speed = Make<QGroupBox>(page, "GroupBox6", "Speed", 12, 192, 367, 49);
    Make<QLabel>(speed, "Label16", "Smooth", 16, 20, 46, 17);
    tbEffectSpeed_ = Make<QSlider>(speed, "tbEffectSpeed", nullptr, 64, 18, 249, 23);
    tbEffectSpeed_->setOrientation(Qt::Horizontal);
    tbEffectSpeed_->setRange(kSpeedMin, kSpeedMax);
    // A click beside the handle moves the slider by one step, the same as an arrow key.
    tbEffectSpeed_->setPageStep(1);
    tbEffectSpeed_->setSingleStep(1);
    tbEffectSpeed_->setTickPosition(QSlider::TicksBelow);
    tbEffectSpeed_->setValue(4);
    Make<QLabel>(speed, "Label26", "Fast", 328, 20, 36, 17);
}

// The three check boxes are created at y = 0 and get their real places from SetPlaylistHeight at
// the end. They must exist before that call, because it moves all three.
void CfgBox::BuildSound(QWidget* page) {
    auto* general = Make<QGroupBox>(page, "GroupBox10", "General", 12, 8, 367, 49);
    cbMute_ = Make<QCheckBox>(general, "cbMute", "&Mute sounds", 16, 20, 330, kRowHeight);

    gbPlaylist_ = Make<QGroupBox>(page, "gbPlaylist", "Music Playlist", 12, 64, 367, 159);
    rbPlayBuiltIn_ = Make<QRadioButton>(gbPlaylist_, "rbPlayBuiltIn", "&Use built-in playlist", 16, 20, 330, kRowHeight);
    rbPlayMyOwn_ = Make<QRadioButton>(gbPlaylist_, "rbPlayMyOwn", "Us&e my own playlist", 16, 44, 200, kRowHeight);
    btnPlaylistEditor_ = Make<QPushButton>(gbPlaylist_, "btnPlaylistEditor", "Edit My Playlist...", 222, 41, 129, 25);
    btnPlaylistEditor_->setAutoDefault(false);
    connect(btnPlaylistEditor_, &QPushButton::clicked, this, &CfgBox::btnPlaylistEditorClick);
    rbPlayBuiltIn_->setChecked(true);
    cbLoop_ = Make<QCheckBox>(gbPlaylist_, "cbLoop", "&Repeat playlist", 16, 0, 330, kRowHeight);
    cbShuffle_ = Make<QCheckBox>(gbPlaylist_, "cbShuffle", "&Shuffle playlist item order", 16, 0, 330, kRowHeight);
    cbPlayOneRandom_ = Make<QCheckBox>(gbPlaylist_, "cbPlayOneRandom", "S&elect and play just one random playlist item",
                                       16, 0, 340, kRowHeight);
    SetPlaylistHeight(159);
}

// Creates the exit condition boxes and the dual monitor group. The index in boxes is also the
// index in exitBoxes_ and in the state's Exit, and ExitBox values are used as such indexes, so
// these orders must change together.
void CfgBox::BuildBehavior(QWidget* page) {
    auto* exits = Make<QGroupBox>(page, "GroupBox12", "Exit Conditions", 12, 8, 367, 121);
    const std::array<std::pair<const char*, const char*>, 4> boxes{{
        {"cbExitMouseMove", "&Mouse Move"},
        {"cbExitMouseButton", "Mouse &Button Click"},
        {"cbExitKeyboard", "&Keyboard Button"},
        {"cbExitEscape", "&ESC Button"},
    }};
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Rows are 24 pixels apart: the four boxes sit at y = 20, 44, 68 and 92.
        QCheckBox* box = Make<QCheckBox>(exits, boxes[i].first, boxes[i].second, 16, 20 + 24 * static_cast<int>(i), 330,
                                         kRowHeight);
        exitBoxes_[i] = box;
        connect(box, &QCheckBox::toggled, this, [this, box](bool checked) { cbExitKeyboardClick(box, checked); });
    }
    // Gives the exit rule its starting point of at least one checked box. The handler is already
    // connected but returns at once for a box being checked.
    exitBoxes_[static_cast<int>(ExitBox::Keyboard)]->setChecked(true);

    // Not translated: the group keeps its English title.
    gbDualMonitor_ = Make<QGroupBox>(page, "gbDualMonitor", nullptr, 12, 136, 367, 49);
    gbDualMonitor_->setTitle(QStringLiteral("Dual Monitor Support"));
    cbDisableDualMonitor_ =
        Make<QCheckBox>(gbDualMonitor_, "cbDisableDualMonitor", "&Disable Dual Monitor Support", 16, 20, 330, kRowHeight);
    // Fill shows the group when there is more than one monitor.
    gbDualMonitor_->hide();
}

// Keeps the check boxes at fixed distances from the bottom edge, so shortening the group closes
// the gap left by hidden radio buttons. A height of 159 puts them at y = 76, 100 and 124; a height
// of 95 puts them at 12, 36 and 60.
void CfgBox::SetPlaylistHeight(int height) {
    gbPlaylist_->resize(gbPlaylist_->width(), height);
    cbLoop_->move(16, height - kLoopFromBottom);
    cbShuffle_->move(16, height - kShuffleFromBottom);
    cbPlayOneRandom_->move(16, height - kOneRandomFromBottom);
}

// The position choice is open for pictures left at their size or shrunk only when too big.
// Disabling the group keeps its checked button, so the earlier choice is still there when the
// group is enabled again.
void CfgBox::rbSizeResizeClick() {
    gbPosition_->setEnabled(rbSizeNone_->isChecked() || rbSizeResizeBig_->isChecked());
}

// Keeps at least one exit condition checked: unchecking the last box checks it again. That sets
// off a nested call with checked true, which returns on the first line, so the recursion ends
// there.
void CfgBox::cbExitKeyboardClick(QCheckBox* box, bool checked) {
    if (checked) return;
    if (std::none_of(exitBoxes_.begin(), exitBoxes_.end(), [](QCheckBox* b) { return b->isChecked(); }))
        box->setChecked(true);
}

void CfgBox::btnSelectAllClick() {
    for (int r = 0; r < lbEffects_->count(); ++r) lbEffects_->item(r)->setCheckState(Qt::Checked);
}

// Translates the buttons to the stored tag: 0 sequential, 1 random, 2 shuffle.
void CfgBox::rbSequentialClick() { orderTag_ = rbRandom_->isChecked() ? 1 : rbMixed_->isChecked() ? 2 : 0; }

void CfgBox::btnSelectNoneClick() {
    for (int r = 0; r < lbEffects_->count(); ++r) lbEffects_->item(r)->setCheckState(Qt::Unchecked);
}

void CfgBox::btnPlaylistEditorClick() {
    // Without a callback the button does nothing.
    if (!openPlaylistEditor_) return;
    // An exception must not travel through Qt's signal and event code, so it is caught inside the
    // slot.
    try {
        openPlaylistEditor_();
    } catch (const std::exception& e) {
        // The application's report of a failed click: the reason, under the show's title.
        QMessageBox box(QMessageBox::Critical, window()->windowTitle(), QString::fromLocal8Bit(e.what()), QMessageBox::Ok,
                        this);
        box.exec();
    }
}

// Counted from the rows at each call, so no separate total has to follow the check marks.
int CfgBox::CheckedEffects() const {
    int n = 0;
    for (int r = 0; r < lbEffects_->count(); ++r) n += lbEffects_->item(r)->checkState() == Qt::Checked;
    return n;
}

// Retitles the recorded widgets and the tabs from the table; a null key in Make keeps a widget out
// of this. The about window reads its captions when it is created, so this must run before About
// is first opened for them to be translated. New captions can need more room, which FitToText
// provides.
void CfgBox::RenameFormControls(const std::optional<CaptionTable>& table) {
    captionTable_ = table;  // the about window translates its own captions with it
    auto lookup = [&](const char* key) { return FromPackageText(LookupCaption(table, key)); };
    for (const Caption& c : captions_) SetText(c.Control, lookup(c.Key) + QString::fromLatin1(c.Suffix));
    // Tabs are found by page rather than by number, so each caption stays with its page.
    for (size_t i = 0; i < kTabs.size(); ++i)
        pageControl_->setTabText(pageControl_->indexOf(pages_[i]), lookup(kTabs[i].second));
}

// Loads the stored values first and lets the package header override them afterwards, so the order
// of these blocks matters. What the header hides on the Sound tab is not shown again by a later
// call with another header.
void CfgBox::Fill(const CfgBoxState& s, const PackageHeader& header, int monitorCount) {
    edSeconds_->setValue(s.Seconds);
    (s.OrderTag == 1 ? rbRandom_ : s.OrderTag == 2 ? rbMixed_ : rbSequential_)->setChecked(true);
    // A stored 7, for example, checks Sequential, whose handler may set the tag to 0; this line
    // puts 7 back, and State returns it.
    orderTag_ = s.OrderTag;  // after the buttons: an unknown stored order stays until one is chosen
    cbDesktop_->setChecked(s.Desktop);
    // Any value other than the three tested falls back to Resize.
    QRadioButton* size = s.Size == SizeButton::Stretch     ? rbSizeStretch_
                         : s.Size == SizeButton::None      ? rbSizeNone_
                         : s.Size == SizeButton::ResizeBig ? rbSizeResizeBig_
                                                           : rbSizeResize_;
    size->setChecked(true);
    (s.PosRandom ? rbPosRandom_ : rbPosCenter_)->setChecked(true);
    // Checking a button that is already checked emits no signal, so the position group is updated
    // explicitly.
    rbSizeResizeClick();
    tbEffectSpeed_->setValue(s.Speed);
    for (int r = 0; r < lbEffects_->count(); ++r)
        lbEffects_->item(r)->setCheckState(s.Effects[static_cast<size_t>(r)] ? Qt::Checked : Qt::Unchecked);
    cbLoop_->setChecked(s.Loop);
    cbShuffle_->setChecked(s.Shuffle);
    cbMute_->setChecked(s.Mute);
    cbPlayOneRandom_->setChecked(s.PlayOneRandom);
    // The state already went through the exit rule; check before unchecking so it never fires here.
    for (size_t i = 0; i < exitBoxes_.size(); ++i)
        if (s.Exit[i]) exitBoxes_[i]->setChecked(true);
    // Suppose only ESC is stored while Keyboard is still checked from construction. ESC is checked
    // above and Keyboard cleared here, so one box stays checked throughout. Clearing Keyboard
    // first would leave none, and cbExitKeyboardClick would check it again, ending with both.
    for (size_t i = 0; i < exitBoxes_.size(); ++i)
        if (!s.Exit[i]) exitBoxes_[i]->setChecked(false);
    cbDisableDualMonitor_->setChecked(s.DisableDualMonitor);
    gbDualMonitor_->setVisible(monitorCount > 1);
    (s.PlayMyOwn ? rbPlayMyOwn_ : rbPlayBuiltIn_)->setChecked(true);

    // In the order of kTabs; a nonzero flag hides the tab. Widgets on a hidden page keep their
    // values, so State still reports them.
    const std::array<uint8_t, 5> hide{header.HideGeneralTab, header.HidePositionTab, header.HideEffectsTab,
                                      header.HideSoundTab, header.HideBehaviorTab};
    for (size_t i = 0; i < kTabs.size(); ++i)
        pageControl_->setTabVisible(pageControl_->indexOf(pages_[i]), hide[i] == 0);

    // Sound tab by the package.
    if (header.AllowOwnPlaylist == 0) {
        rbPlayBuiltIn_->hide();
        rbPlayMyOwn_->hide();
        btnPlaylistEditor_->hide();
        // With the radio buttons gone, the check boxes move up to y = 12, 36 and 60.
        SetPlaylistHeight(95);
    }
    if (header.MelodyCount == 0) {
        // There is no built-in melody to play, so this overrides the stored choice set above. It
        // holds even when the radio buttons are hidden, and State then reports PlayMyOwn as true.
        rbPlayMyOwn_->setChecked(true);
        rbPlayBuiltIn_->setEnabled(false);
    }
    if (header.MelodyCount == 1 && header.AllowOwnPlaylist == 0) {
        // Order and random choice make no difference with a single melody. The height below
        // replaces the 95 set above and puts the remaining Repeat box at y = 28.
        cbShuffle_->hide();
        cbPlayOneRandom_->hide();
        SetPlaylistHeight(111);
    }

    // Without a banner the tabs move to the top; the strip under the tabs is cut off either way.
    const bool banner = header.BannerPictureSize > 0;
    bannerPlaceHolder_->setVisible(banner);
    configControls_->move(0, banner ? kBannerHeight : 0);
    resize(kWidth, kHeight - (banner ? 0 : kBannerHeight) - kBottomStrip);
    // Comes last because it starts from the sizes and the position just set and grows them where
    // the text needs it.
    FitToText();
}

// Enlarges the tabs, the button column and the dialog to fit the current captions. Sizes pass
// through expandedTo, so the buttons, the controls panel and the dialog grow but do not shrink
// back when shorter captions follow. The About and Close buttons are found by object name, so the
// names given in the constructor must stay the same.
void CfgBox::FitToText() {
    GrowTabsToFitPages(pageControl_);
    const QRect tabs = pageControl_->geometry();
    // The buttons beside the tabs share one width: About and Website at the top, Close at the
    // bottom of the tabs.
    const std::array<QPushButton*, 3> column{findChild<QPushButton*>(QStringLiteral("btnAbout")), btnWebsite_,
                                             findChild<QPushButton*>(QStringLiteral("btnClose"))};
    QSize button;
    // A default QSize is (-1, -1), so the first button sets the starting size. The result is the
    // largest width and height among the current sizes and the text needs.
    for (QPushButton* b : column) button = button.expandedTo(b->size()).expandedTo(TextSizeNeeded(b));
    for (QPushButton* b : column) b->resize(button);
    // QRect's right() and bottom() are the last pixel inside, hence the + 1. Tabs at their design
    // size end at 8 + 399 = 407, and the gap of 13 gives x = 420, the column's place in the
    // constructor.
    const int x = tabs.right() + 1 + kCloseGap;
    column[0]->move(x, column[0]->y());
    // At design size About ends at 30 + 25 = 55, and the gap of 7 puts Website at 62. It is placed
    // even while hidden, ready for SetPackageStrings to show it.
    column[1]->move(x, column[0]->geometry().bottom() + 1 + kButtonGap);
    column[2]->move(x, tabs.bottom() + 1 - button.height());
    const QSize controls(x + button.width() + kDialogMargin, tabs.bottom() + 1 + kDialogMargin);
    // The panel keeps the bottom strip beyond the controls, while the dialog size below leaves it
    // out, so the strip stays cut off.
    configControls_->resize(configControls_->size().expandedTo(controls + QSize(0, kBottomStrip)));
    // Adding the panel's position makes room for the banner when it is shown.
    resize(size().expandedTo(controls + QSize(configControls_->x(), configControls_->y())));
    // The banner strip spans the dialog, its picture centred.
    bannerPlaceHolder_->resize(width(), bannerPlaceHolder_->height());
    if (auto* webBanner = bannerPlaceHolder_->findChild<QFrame*>(QStringLiteral("PanelWebBanner")))
        webBanner->move((width() - webBanner->width()) / 2, webBanner->y());
}

// The path is decoded as UTF-8. The picture is centred and not scaled, so one larger than the 468
// x 60 label is cropped. Whether the strip is visible is decided in Fill from the header, not
// here.
void CfgBox::LoadBannerImage(const std::string& path) {
    // A picture that cannot be read leaves the frame empty.
    const QImage picture(QString::fromStdString(path));
    if (!picture.isNull()) imgBanner_->setPixmap(QPixmap::fromImage(picture));
}

// Replaces all strings, including a website address that btnWebsiteClick has prefixed. The hand
// cursor appears only with a banner link, matching imgBannerClick, which ignores clicks without
// one.
void CfgBox::SetPackageStrings(const PackageStrings& strings) {
    strings_ = strings;
    btnWebsite_->setVisible(!strings_.WebsiteUrl.empty());
    if (strings_.BannerLink.empty()) imgBanner_->unsetCursor();
    else imgBanner_->setCursor(Qt::PointingHandCursor);
}

bool CfgBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgBanner_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        imgBannerClick();
        return true;
    }
    // Events not handled here go to the base class, which may have filters of its own.
    return ConfigPanel::eventFilter(watched, event);
}

void CfgBox::imgBannerClick() {
    if (!strings_.BannerLink.empty()) OpenWebAddress(strings_.BannerLink);
}

void CfgBox::btnAboutClick() {
    // Made once, shown any number of times; each showing takes the current texts.
    if (!aboutWindow_) aboutWindow_ = std::make_unique<TAboutWindow>(captionTable_, this);
    // The window has both a parent and a unique_ptr. The member is destroyed before the base class
    // deletes its children, and a destroyed child leaves its parent's list, so it is deleted once.
    aboutWindow_->ShowModal({strings_.Title, strings_.AboutText, strings_.WebsiteUrl});
}

void CfgBox::btnWebsiteClick() {
    // The prefixed address is kept: a second click and the about window's link use it.
    strings_.WebsiteUrl = WithHttpPrefix(strings_.WebsiteUrl);
    OpenWebAddress(strings_.WebsiteUrl);
}

// Reads the widgets into a new state, the reverse of Fill. Disabled and hidden widgets are read
// like the others.
CfgBoxState CfgBox::State() const {
    CfgBoxState s;
    s.Seconds = edSeconds_->value();
    // Taken from the tag rather than the buttons, so that an unknown stored order survives until
    // the user picks another.
    s.OrderTag = orderTag_;
    s.Size = rbSizeStretch_->isChecked()     ? SizeButton::Stretch
             : rbSizeNone_->isChecked()      ? SizeButton::None
             : rbSizeResizeBig_->isChecked() ? SizeButton::ResizeBig
                                             : SizeButton::Resize;
    s.PosRandom = rbPosRandom_->isChecked();
    // Both calls come after Size and PosRandom are set, because they work on the state with those
    // choices in it.
    SizeButtonClicked(s);
    PositionButtonClicked(s);
    s.Desktop = cbDesktop_->isChecked();
    s.Loop = cbLoop_->isChecked();
    s.Mute = cbMute_->isChecked();
    s.Shuffle = cbShuffle_->isChecked();
    s.PlayOneRandom = cbPlayOneRandom_->isChecked();
    for (size_t i = 0; i < exitBoxes_.size(); ++i) s.Exit[i] = exitBoxes_[i]->isChecked();
    s.DisableDualMonitor = cbDisableDualMonitor_->isChecked();
    // Row r goes to Effects[r], the same mapping as in Fill.
    for (int r = 0; r < lbEffects_->count(); ++r)
        s.Effects[static_cast<size_t>(r)] = lbEffects_->item(r)->checkState() == Qt::Checked;
    s.Speed = tbEffectSpeed_->value();
    s.PlayMyOwn = rbPlayMyOwn_->isChecked();
    return s;
}

}  // namespace qs
