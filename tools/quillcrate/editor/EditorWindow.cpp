/*
 * Holds one show document and puts views over it: a thumbnail grid for the items, and tabs of
 * field panels, effects and music for the settings. Edits go to the document, and its undo stack
 * and signals then call back into RefreshPanels, so the widgets show what the document says after
 * an edit, an undo or a redo alike. The constructor depends on its order: the document is opened
 * first, the widgets follow, and the signals are connected last. Building, trying and installing
 * share one child process, so only one of them runs at a time, and each sets its own handler for
 * the end of the run before it starts.
 */
#include "editor/EditorWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>
#include <functional>

#include "Commands.h"
#include "editor/ChildRun.h"
#include "editor/FieldPanel.h"
#include "editor/ThumbnailCache.h"
#include "platform/QtSurface.h"
#include "trans/EffectPreview.h"
#include "trans/EffectSelection.h"
#include "trans/Transition.h"
#include "ui/PreviewTrans.h"

namespace qs::tool {

namespace {

using P = FieldPlace;
using K = FieldKind;
// The lower bound is one above the lowest 32-bit int, so the range is symmetric and either bound
// can be negated without overflow.
constexpr int kMax = 2147483647, kMin = -2147483647;

// For a Number the two values after the kind are its range; for a Bit the first is the bit the row
// switches in a value it shares with other rows, so ImageFlags 5 is mirrored and grey. The letters
// after & are Qt mnemonics and differ within this table, because a letter used twice on one tab
// would only move the focus between its fields.
constexpr FieldSpec kItemFields[] = {
    {P::Item, "CaptionText", "&Caption:", K::Text, 0, 0, "The text drawn on the picture (at most 251 bytes)"},
    {P::Item, "ItemSeconds", "&Display time (s):", K::Number, 0, kMax, "0: the show's display time", "the show's"},
    {P::Item, "ItemSizeMode", "Si&ze and position:", K::Choice},
    {P::Item, "CaptionPosition", "Caption p&osition:", K::Choice},
    {P::Item, "CaptionOffsetX", "Caption offset X:", K::Number, kMin, kMax},
    {P::Item, "CaptionOffsetY", "Caption offset Y:", K::Number, kMin, kMax},
    {P::Item, "mask", "Mas&k:", K::MaskName},
    {P::Item, "enter_sound", "Enter so&und:", K::SoundName},
    {P::Item, "ItemEffects", "Effect &numbers:", K::Effects, 0, 0, "Effect numbers 1 .. 120 (see the Effects tab); empty: the show's"},
    {P::Item, "ItemEffectSpeed", "Effect s&peed:", K::Number, -1, 10, "1 smooth .. 10 fast; -1: the viewer's effects and speed",
     "the viewer's"},
    {P::Item, "ImageFlags", "Mirrored:", K::Bit, 1},
    {P::Item, "ImageFlags", "Upside down:", K::Bit, 2},
    {P::Item, "ImageFlags", "Grey:", K::Bit, 4},
};

constexpr FieldSpec kTimingFields[] = {
    {P::Header, "DisplaySeconds", "&Display time (s):", K::Number, 0, kMax},
    {P::Header, "DisplayOrder", "&Order:", K::Choice},
    {P::Header, "SizeMode", "Si&ze:", K::Choice},
    {P::Header, "Loop", "&Loop:", K::Flag},
    {P::Header, "IntroItem", "First item as an &intro:", K::Flag},
    {P::Header, "PlayOneRandom", "One random item:", K::Flag},
    {P::Header, "DesktopStart", "Start from the desktop:", K::Flag},
};

// The picture is reached through Section and its placing through Header, so this one tab edits two
// places of the settings.
constexpr FieldSpec kBackgroundFields[] = {
    {P::Header, "BackColor1", "Colour &1:", K::Colour},
    {P::Header, "BackColor2", "Colour &2:", K::Colour},
    {P::Header, "BackStyle", "&Gradient:", K::Choice},
    {P::Header, "RandomBackColors", "Random colours:", K::Flag},
    {P::Header, "RandomBackStyle", "Random gradient:", K::Flag},
    {P::Header, "RenewBackPerItem", "New background per item:", K::Flag},
    {P::Section, "BackPicture", "&Picture:", K::File},
    {P::Header, "BackPictureMode", "Picture pl&acing:", K::Choice},
    {P::Header, "BackFromDesktop", "The &desktop as background:", K::Flag},
};

constexpr FieldSpec kLogoFields[] = {
    {P::Section, "Logo", "&Logo picture:", K::File},
    {P::Header, "LogoPosition", "&Position:", K::Choice},
    {P::Header, "LogoOffsetX", "Offset &X:", K::Number, kMin, kMax},
    {P::Header, "LogoOffsetY", "Offset &Y:", K::Number, kMin, kMax},
    {P::Header, "LogoTransparentColor", "&Transparent colour:", K::Colour, 1},
};

// These rows are item fields, so the tab acts on the selected items and not on the show. The four
// CaptionStyle rows share one value: bold and italic together are 2 + 4 = 6.
constexpr FieldSpec kCaptionFields[] = {
    {P::Item, "CaptionFont", "Fo&nt:", K::Text, 0, 0, "Empty: Verdana"},
    {P::Item, "CaptionSize", "Si&ze:", K::Number, kMin, kMax, "Points; 0: 8 points; below 0: pixels"},
    {P::Item, "CaptionColor", "&Text colour:", K::Colour},
    {P::Item, "CaptionBoxColor", "&Box colour:", K::Colour},
    {P::Item, "CaptionNoBox", "No box:", K::Flag},
    {P::Item, "CaptionShadow", "Shadow:", K::Flag},
    {P::Item, "CaptionMultiLine", "Several lines:", K::Flag},
    {P::Item, "CaptionStyle", "Bold:", K::Bit, 2},
    {P::Item, "CaptionStyle", "Italic:", K::Bit, 4},
    {P::Item, "CaptionStyle", "Underline:", K::Bit, 1},
    {P::Item, "CaptionStyle", "Strikeout:", K::Bit, 8},
};

constexpr FieldSpec kMusicFields[] = {
    {P::Header, "ShuffleMelody", "S&huffle the music:", K::Flag},
    {P::Header, "Mute", "&Mute:", K::Flag},
    {P::Header, "VideoSoundOff", "Videos without sound:", K::Flag},
    {P::Header, "AllowOwnPlaylist", "Viewers may use their own music:", K::Flag},
};

// Unlike ItemEffectSpeed, the show's own speed starts at 1: there is no -1 here to hand the choice
// to the viewer.
constexpr FieldSpec kEffectFields[] = {
    {P::Header, "EffectSpeed", "Effect s&peed:", K::Number, 1, 10, "1 smooth (many steps) .. 10 fast"},
};

// A tried show does not follow all of these: WriteTemporaryManifest sets ExitMouseButton,
// ExitKeyboard, ExitEsc and DisableTwoMonitors to 1 in its copy. A build keeps the author's
// values.
constexpr FieldSpec kPresentationFields[] = {
    {P::Header, "AllowPresentation", "&Presentation mode:", K::Flag},
    {P::Header, "ExitMouseMove", "End on mouse &movement:", K::Flag},
    {P::Header, "ExitMouseButton", "End on mouse &button:", K::Flag},
    {P::Header, "ExitKeyboard", "End on any &key:", K::Flag},
    {P::Header, "ExitEsc", "End on Esc&ape:", K::Flag},
    {P::Header, "DisableTwoMonitors", "One screen only:", K::Flag},
    {P::Header, "HideGeneralTab", "Hide the General tab:", K::Flag},
    {P::Header, "HidePositionTab", "Hide the Position tab:", K::Flag},
    {P::Header, "HideEffectsTab", "Hide the Effects tab:", K::Flag},
    {P::Header, "HideSoundTab", "Hide the Sound tab:", K::Flag},
    {P::Header, "HideBehaviorTab", "Hide the Behavior tab:", K::Flag},
};

constexpr FieldSpec kLinkFields[] = {
    {P::String, "WebsiteUrl", "&Website:", K::Text},
    {P::String, "ExitLink", "Link at the en&d:", K::Text},
    {P::String, "F1ExitLink", "Link on F&1:", K::Text},
    {P::String, "BannerLink", "&Banner link:", K::Text},
    {P::String, "ExitBannerLink", "E&xit banner link:", K::Text},
    {P::Section, "ExitBanner", "Exit banner &picture:", K::File},
    {P::Section, "BannerPicture", "Settings ba&nner (BMP):", K::File},
    {P::Section, "PreviewPicture", "P&review picture (BMP):", K::File},
};

constexpr FieldSpec kTextFields[] = {
    {P::String, "Title", "&Title:", K::Text},
    {P::String, "AboutText", "&About text:", K::LongText},
    {P::String, "TranslationTable", "T&ranslations:", K::LongText},
};

// A grid cell: the thumbnail centred in a square, the number and file name below; a picture that
// cannot go into the show is crossed in red.
class ThumbDelegate : public QStyledItemDelegate {
public:
    ThumbDelegate(int edge, QObject* parent) : QStyledItemDelegate(parent), edge_(edge) {}

    // The size depends on the font and the edge, not on the item, which is what lets the grid use
    // uniform item sizes. With a font height of 16 and an edge of 112, pad is 5 and the cell is
    // 122 wide and 112 + 10 + 16 + 5 = 143 high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int pad = option.fontMetrics.height() / 3;
        return {edge_ + 2 * pad, edge_ + 2 * pad + option.fontMetrics.height() + pad};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QRect r = option.rect;
        const int pad = option.fontMetrics.height() / 3;
        // The view paints its cells with one painter, so the pens and fonts set below must not
        // reach the next cell.
        painter->save();
        if (option.state & QStyle::State_Selected) painter->fillRect(r, option.palette.highlight());
        else if (option.state & QStyle::State_MouseOver) painter->fillRect(r, option.palette.midlight());
        const QRect box(r.left() + pad, r.top() + pad, edge_, edge_);
        const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
        if (!thumb.isNull()) {
            // The cache makes thumbnails in device pixels while the cell is measured in logical
            // ones. On a screen with ratio 2 a thumbnail of 224 x 150 is drawn as 112 x 75 and
            // keeps its full sharpness.
            const qreal dpr = painter->device()->devicePixelRatioF();
            QSize size = (QSizeF(thumb.size()) / dpr).toSize().scaled(box.size(), Qt::KeepAspectRatio);
            // A picture smaller than the cell both ways keeps its natural size: 40 x 30 at ratio 1
            // stays 40 x 30 instead of being blown up to the edge.
            if (thumb.width() / dpr < edge_ && thumb.height() / dpr < edge_) size = (QSizeF(thumb.size()) / dpr).toSize();
            painter->drawImage(QRect(box.center() - QPoint(size.width() / 2, size.height() / 2), size), thumb);
        } else {
            // Without an image the cell shows a plain box, an eighth of the edge smaller on each
            // side, with the file's extension, so the item can still be told apart and selected.
            painter->fillRect(box.adjusted(edge_ / 8, edge_ / 8, -edge_ / 8, -edge_ / 8), option.palette.mid());
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(box, Qt::AlignCenter, QFileInfo(index.data(ShowDocument::PathRole).toString()).suffix());
        }
        const QString fault = index.data(ShowDocument::FaultRole).toString();
        if (!fault.isEmpty()) {
            // The line grows with the cell and is never thinner than 2: an edge of 112 gives 3.
            painter->setPen(QPen(Qt::red, std::max(2, edge_ / 32)));
            painter->drawRect(box.adjusted(1, 1, -1, -1));
            painter->drawLine(box.topLeft(), box.bottomRight());
            painter->drawLine(box.topRight(), box.bottomLeft());
            // The reason, readable over the cross.
            QFont small = option.font;
            small.setPointSizeF(small.pointSizeF() * 0.85);
            painter->setFont(small);
            const QRect reason = box.adjusted(pad, box.height() / 3, -pad, -pad);
            // An alpha of 220 out of 255 leaves the cross faintly visible behind the text.
            painter->fillRect(reason, QColor(255, 255, 255, 220));
            painter->setPen(Qt::darkRed);
            painter->drawText(reason, Qt::AlignCenter | Qt::TextWordWrap, fault);
            // The file name below is drawn in the normal size again.
            painter->setFont(option.font);
        }
        const QRect textBox(r.left() + pad / 2, box.bottom() + pad, r.width() - pad, option.fontMetrics.height());
        painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // Cutting in the middle keeps both the number at the front and the extension at the end of
        // a long name.
        painter->drawText(textBox, Qt::AlignCenter,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, textBox.width()));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
            // A one-pixel outline is drawn one pixel beyond a rectangle's width and height, so it
            // is shrunk by one to stay inside the cell.
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    // In logical pixels; the constructor derives the thumbnail size from the same number.
    int edge_;
};

// Files dropped from a file manager are taken as a copy whatever it offers: a move would let it
// delete the files the show names. Only rows of this grid move.
bool FromElsewhere(const QDropEvent* event) { return !event->mimeData()->hasFormat(ShowDocument::kRowsMime); }

class ItemGrid : public QListView {
public:
    using QListView::QListView;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        // The base class goes first because it decides whether the data is taken at all; only an
        // accepted drag then gets its action changed.
        QListView::dragEnterEvent(event);
        if (event->isAccepted() && FromElsewhere(event)) event->setDropAction(Qt::CopyAction);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        QListView::dragMoveEvent(event);
        if (event->isAccepted() && FromElsewhere(event)) event->setDropAction(Qt::CopyAction);
    }
    void dropEvent(QDropEvent* event) override {
        const bool elsewhere = FromElsewhere(event);
        // Set before the base class acts, so that the drop itself is handled as a copy, and again
        // after it, because handling the drop may put the action proposed by the source back into
        // the event, and that is what the source is told.
        if (elsewhere) event->setDropAction(Qt::CopyAction);
        QListView::dropEvent(event);
        if (elsewhere && event->isAccepted()) event->setDropAction(Qt::CopyAction);
    }
};

// Gives a bitmap of exactly the preview's size: the thumbnail is scaled until it covers the area
// and the overhang is cut off evenly. A missing thumbnail is replaced by one of the two sample
// pictures, chosen by which, so the preview has something to show while thumbnails are still being
// decoded.
Bitmap32 PreviewPicture(const QImage& thumb, int which) {
    if (thumb.isNull()) return EffectPreview::SamplePicture(which);
    const QImage scaled = thumb.scaled(EffectPreview::kWidth, EffectPreview::kHeight, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    Bitmap32 b(EffectPreview::kWidth, EffectPreview::kHeight);
    // Neither offset is negative, since the scaled picture covers the area in both directions. One
    // that is 20 pixels too wide loses 10 on each side.
    const int dx = (scaled.width() - EffectPreview::kWidth) / 2, dy = (scaled.height() - EffectPreview::kHeight) / 2;
    for (int y = 0; y < EffectPreview::kHeight; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(scaled.constScanLine(y + dy));
        // The top byte of Format_RGB32 carries no alpha, so it is set to full here to make every
        // pixel opaque.
        for (int x = 0; x < EffectPreview::kWidth; ++x) b.Row(y)[x] = line[x + dx] | 0xFF000000u;
    }
    return b;
}

// Asks which platform plugin Qt runs on, not which session the user is in: with the xcb plugin on
// a Wayland desktop this is true, and the window ids are X11 ids, which is what the cover needs.
bool OnX11() { return QGuiApplication::platformName() == "xcb"; }

}  // namespace

// On X11 a tried show draws into this black window, full screen on the editor's own screen, as it
// draws into xscreensaver's; the window holds the keyboard, so any key ends the show.
class TryCover : public QWidget {
public:
    // stop is called for a key or a mouse press. The cover does not hide itself then: the callback
    // ends the show, and the show's end hides the cover, so the desktop does not flash up in
    // between.
    explicit TryCover(std::function<void()> stop)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), stop_(std::move(stop)) {
        setObjectName("tryCover");
        // The cover needs a window of its own in the X server, because its id is handed to the
        // show as the place to draw.
        setAttribute(Qt::WA_NativeWindow);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        // Keeps the screen black from the moment the cover appears until the show draws its first
        // picture.
        setAutoFillBackground(true);
        setCursor(Qt::BlankCursor);
    }

    void ShowOn(QScreen* screen) {
        winId();  // the native window, so that it can be put on the screen
        if (screen && windowHandle()) windowHandle()->setScreen(screen);
        // Placed before going full screen, so that the window already lies on the screen it should
        // fill.
        if (screen) setGeometry(screen->geometry());
        showFullScreen();
        raise();
        activateWindow();
        grabKeyboard();
        // Under a window manager the window is viewable only once the manager maps it, and a grab
        // asked for before that fails: ask again then.
        QTimer::singleShot(300, this, [this] {
            // The show may have ended within these 300 ms; a grab for a hidden cover would take
            // the keyboard away from the editor.
            if (!isVisible()) return;
            releaseKeyboard();
            grabKeyboard();
        });
    }

    void Hide() {
        // The grab is given up before hiding, so that keys reach the editor again.
        releaseKeyboard();
        hide();
    }

protected:
    // Which key it was does not matter, so modifier keys end the show as well.
    void keyPressEvent(QKeyEvent*) override { stop_(); }
    void mousePressEvent(QMouseEvent*) override { stop_(); }

private:
    std::function<void()> stop_;
};

// The window is completed even when opening fails: the error is kept for OpenError, and the caller
// decides whether to show the window.
EditorWindow::EditorWindow(const QString& open, QWidget* parent) : QMainWindow(parent) {
    setAcceptDrops(true);
    // Seven text lines, but at least 96: a font height of 16 gives 112, one of 12 would give 84
    // and is raised to 96.
    const int edge = std::max(96, fontMetrics().height() * 7);
    // The cache works in device pixels, so an edge of 112 on a screen with ratio 2 asks for 224.
    thumbs_ = std::make_unique<ThumbnailCache>(static_cast<int>(edge * devicePixelRatioF()));
    doc_.SetThumbnails(thumbs_.get());
    // Opened before the widgets are made: the workers decode the first thumbnails meanwhile.
    const bool opened = !open.isEmpty() && OpenPath(open, &openError_);
    // The document's signals are not connected yet, so nothing else asks for these thumbnails at
    // this point.
    if (opened) WantThumbnails();

    grid_ = new ItemGrid;
    grid_->setObjectName("grid");
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setUniformItemSizes(true);
    // Laying out 200 items at a time lets the window react while a large show is still being
    // arranged.
    grid_->setLayoutMode(QListView::Batched);
    grid_->setBatchSize(200);
    grid_->setWrapping(true);
    grid_->setSpacing(2);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setItemDelegate(new ThumbDelegate(edge, grid_));
    grid_->setModel(&doc_);
    // Static movement switched dragging off; items are moved by the model's drop.
    grid_->setDragEnabled(true);
    grid_->setAcceptDrops(true);
    grid_->viewport()->setAcceptDrops(true);
    grid_->setDropIndicatorShown(true);
    grid_->setDragDropMode(QAbstractItemView::DragDrop);
    // Drags within the grid reorder the items; ItemGrid turns those that come from elsewhere into
    // copies.
    grid_->setDefaultDropAction(Qt::MoveAction);

    tabs_ = new QTabWidget;
    tabs_->setObjectName("tabs");
    tabs_->setUsesScrollButtons(true);
    // Handed to the panels as a function, so that they ask for the selection when they need it
    // instead of keeping the one from the start.
    auto selection = [this] { return SelectedRows(); };
    auto all = [this]() -> QList<int> { return {}; };
    (void)all;
    itemPanel_ = new FieldPanel(doc_, kItemFields, selection);
    panels_.push_back(itemPanel_);
    AddTab(tr("Item"), itemPanel_);
    // The panel itself goes into panels_ even when a page with a note is wrapped around it,
    // because RefreshPanels has to reach the panel and not the page.
    auto addPanel = [&](const QString& title, std::span<const FieldSpec> fieldSpecs, const QString& note = {}) {
        auto* panel = new FieldPanel(doc_, fieldSpecs, selection);
        panels_.push_back(panel);
        if (note.isEmpty()) return AddTab(title, panel);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* label = new QLabel(note);
        label->setWordWrap(true);
        layout->addWidget(label);
        layout->addWidget(panel);
        layout->addStretch(1);
        AddTab(title, page);
    };
    addPanel(tr("Timing and order"), kTimingFields);
    addPanel(tr("Background"), kBackgroundFields);
    addPanel(tr("Logo"), kLogoFields);
    addPanel(tr("Captions"), kCaptionFields,
             tr("The captions' font and colours of the selected items (Ctrl+Shift+A selects all). Left out, "
                "build gives a caption white text on a dark box at 24 points."));
    AddTab(tr("Music"), MakeMusicTab());
    AddTab(tr("Effects"), MakeEffectsTab());
    addPanel(tr("Presentation"), kPresentationFields);
    addPanel(tr("Links and banners"), kLinkFields);
    addPanel(tr("Title and texts"), kTextFields);

    auto* splitter = new QSplitter;
    splitter->addWidget(grid_);
    splitter->addWidget(tabs_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    setCentralWidget(splitter);

    messages_ = new QPlainTextEdit;
    messages_->setObjectName("messages");
    messages_->setReadOnly(true);
    // Older lines are dropped beyond 2000, so the pane does not grow without end over many builds.
    messages_->setMaximumBlockCount(2000);
    auto* dock = new QDockWidget(tr("Messages"), this);
    dock->setObjectName("messagesDock");
    dock->setWidget(messages_);
    // The closable feature is left out on purpose of keeping messages in reach: the pane can be
    // moved and floated but not closed.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    messages_->setMinimumHeight(fontMetrics().lineSpacing() * 4);
    // Messages from opening the show came before this pane existed and are shown first.
    for (const QString& line : early_) messages_->appendPlainText(line);

    progress_ = new QProgressBar;
    progress_->setObjectName("buildProgress");
    progress_->setRange(0, 100);
    // Room for the bar's words: "3/5 pictures  1.2/14.1 MB  6.0 MB/s  0:02 left".
    progress_->setMinimumWidth(fontMetrics().averageCharWidth() * 56);
    progress_->setVisible(false);
    statusBar()->addPermanentWidget(progress_);

    child_ = new ChildRun(this);
    // Progress and Message stay connected for the window's whole life, unlike Finished, which each
    // run connects anew.
    connect(child_, &ChildRun::Progress, this, [this](int percent, const QString& detail) {
        progress_->setValue(percent);
        // Qt replaces %p% by the percentage, so the bar still says something when no words come
        // with it.
        progress_->setFormat(detail.isEmpty() ? QStringLiteral("%p%") : detail);
    });
    connect(child_, &ChildRun::Message, this, &EditorWindow::Message);

    // The View menu is made from the tabs, so this comes after the last AddTab.
    MakeActions();
    connect(&doc_.UndoStack(), &QUndoStack::cleanChanged, this, &EditorWindow::UpdateTitle);
    // The index moves on a new edit, an undo and a redo, so this one connection covers all three.
    connect(&doc_.UndoStack(), &QUndoStack::indexChanged, this, &EditorWindow::RefreshPanels);
    connect(&doc_, &ShowDocument::settingsChanged, this, &EditorWindow::RefreshPanels);
    connect(&doc_, &ShowDocument::opened, this, &EditorWindow::AfterOpen);
    // The selection model exists only since setModel, and a later setModel would replace it and
    // leave this connection behind.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        RefreshPanels();
        UpdatePreviewPictures();
    });
    // Qt's last row is part of the range, hence the <=: first and last both 3 mean one new item.
    connect(&doc_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        QStringList paths;
        for (int r = first; r <= last; ++r) paths.append(doc_.data(doc_.index(r), ShowDocument::PathRole).toString());
        thumbs_->Want(paths);
    });
    connect(thumbs_.get(), &ThumbnailCache::Ready, this, &EditorWindow::UpdatePreviewPictures);
    UpdateTitle();
    // The document's opened signal fired before it was connected, so its handler is called by
    // hand.
    if (opened) AfterOpen();
    // Most of the screen, in text units so that a larger font or scale keeps the proportions.
    const QSize text(fontMetrics().averageCharWidth() * 190, fontMetrics().height() * 52);
    const QSize screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableSize() * 9 / 10 : text;
    // Width and height are limited separately, each to nine tenths of the free screen: at most
    // 1728 x 972 on 1920 x 1080. Without a screen the size in text units stands.
    resize(text.boundedTo(screen));
    resizeDocks({dock}, {fontMetrics().height() * 6}, Qt::Vertical);
}

EditorWindow::~EditorWindow() {
    // The document is a member and goes before the widgets (children) would: the views and
    // panels that show it go first, and its last signals reach no one.
    disconnect(&doc_.UndoStack(), nullptr, this, nullptr);
    disconnect(&doc_, nullptr, this, nullptr);
    // The preview works on the effect list and the frame, which belong to the central widget, so
    // it has to go before them.
    preview_.reset();
    delete centralWidget();
}

void EditorWindow::WantThumbnails() {
    QStringList paths;
    for (const ManifestImage& image : doc_.Manifest().Images) paths.append(QString::fromStdString(doc_.Resolve(image.File)));
    thumbs_->Want(paths);
}

// Runs after each opening. Selecting the first item makes the selection handler fill the item
// fields and the preview, so neither starts out blank; an empty show leaves nothing selected.
void EditorWindow::AfterOpen() {
    UpdateTitle();
    WantThumbnails();
    RefreshPanels();
    if (doc_.rowCount() > 0) grid_->setCurrentIndex(doc_.index(0));
    grid_->setFocus();
}

// Each page sits in a scroll area, so a long page or a large font does not force the window to
// grow. Code that wants the page itself has to take it out of the scroll area again, as the View
// menu does.
void EditorWindow::AddTab(const QString& title, QWidget* page) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    tabs_->addTab(scroll, title);
}

void EditorWindow::MakeActions() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QMenu* show = menuBar()->addMenu(tr("&Show"));
    QToolBar* bar = addToolBar(tr("Show"));
    bar->setObjectName("toolbar");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes an action in a menu, and on the toolbar too if asked. The action is returned so that a
    // caller can change it further, as Remove does.
    auto add = [&](QMenu* menu, const QString& text, const QKeySequence& key, auto slot, bool onBar = false) {
        QAction* a = menu->addAction(text);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        if (onBar) bar->addAction(a);
        return a;
    };
    add(file, tr("&New"), QKeySequence::New, [this] { NewShow(); });
    add(file, tr("&Open manifest…"), QKeySequence::Open, [this] { Open(); }, true);
    add(file, tr("Open &folder…"), QKeySequence(tr("Ctrl+Shift+O")), [this] { OpenFolder(); }, true);
    add(file, tr("&Add pictures…"), QKeySequence(tr("Ctrl+I")), [this] { AddFiles(); }, true);
    add(file, tr("&Save"), QKeySequence::Save, [this] { Save(); }, true);
    add(file, tr("Save &as…"), QKeySequence::SaveAs, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save the manifest"),
                                                          QString::fromStdString(doc_.Folder()) + "/show.toml",
                                                          tr("Show manifests (*.toml)"));
        if (!path.isEmpty()) SaveAs(path);
    });
    file->addSeparator();
    add(file, tr("&Quit"), QKeySequence::Quit, [this] { close(); });

    // Made by the undo stack, so their text names the step in question and they are disabled when
    // there is none.
    QAction* undo = doc_.UndoStack().createUndoAction(this, tr("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = doc_.UndoStack().createRedoAction(this, tr("&Redo"));
    redo->setShortcut(QKeySequence::Redo);
    edit->addAction(undo);
    edit->addAction(redo);
    bar->addSeparator();
    bar->addAction(undo);
    bar->addAction(redo);
    edit->addSeparator();
    QAction* remove = add(edit, tr("Re&move items"), QKeySequence::Delete, [this] { doc_.RemoveImages(SelectedRows()); });
    // Delete acts only while the grid has the focus. As a shortcut of the whole window it would
    // remove items while the user deletes text in a field.
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid_->addAction(remove);
    add(edit, tr("Move &earlier"), QKeySequence(tr("Alt+Left")), [this] { MoveSelection(-1); });
    add(edit, tr("Move &later"), QKeySequence(tr("Alt+Right")), [this] { MoveSelection(1); });
    add(edit, tr("Select &all items"), QKeySequence(tr("Ctrl+Shift+A")), [this] { grid_->selectAll(); grid_->setFocus(); });

    // Every tab by key (Ctrl+1 ..), its first field focused.
    QMenu* view = menuBar()->addMenu(tr("&View"));
    for (int i = 0; i < tabs_->count(); ++i) {
        // Tabs 0 to 8 get Ctrl+1 to Ctrl+9 and tab 9 gets Ctrl+0, since (9 + 1) % 10 is 0. Further
        // tabs would be reachable through the menu only.
        const QKeySequence key = i < 10 ? QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + (i + 1) % 10)) : QKeySequence();
        add(view, tabs_->tabText(i), key, [this, i] {
            tabs_->setCurrentIndex(i);
            auto* scroll = qobject_cast<QScrollArea*>(tabs_->widget(i));
            QWidget* page = scroll ? scroll->widget() : tabs_->widget(i);
            // The focus chain is a ring through the whole window, so the walk ends when it is back
            // at the page, and widgets outside the page are passed over. A page without an enabled
            // field leaves the focus where it was.
            for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
                if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) return w->setFocus(Qt::ShortcutFocusReason);
        });
    }
    add(view, tr("The &grid"), QKeySequence(tr("Ctrl+G")), [this] { grid_->setFocus(); });

    bar->addSeparator();
    add(show, tr("&Try from the selected item"), QKeySequence(tr("F5")), [this] { Try(); }, true);
    add(show, tr("&Build…"), QKeySequence(tr("Ctrl+B")), [this] { Build(); }, true);
    add(show, tr("&Install…"), QKeySequence(tr("Ctrl+Shift+I")), [this] { Install(); }, true);
}

// Row r of the list stands for effect r + 1. The checked effects are stored as a string with one
// byte for each effect number, the form used both for the show's DefaultEffects and for an item's
// ItemEffects.
QWidget* EditorWindow::MakeEffectsTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    effectList_ = new QListWidget;
    effectList_->setObjectName("lbEffects");
    effectList_->setUniformItemSizes(true);
    for (int id = 1; id <= kEffectCount; ++id) {
        const std::string_view name = EffectName(id);
        // A string_view need not end in a zero byte, so the length is passed along.
        auto* row = new QListWidgetItem(QString::number(id) + "  " + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                                        effectList_);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // The list's itemChanged is connected only further down, so filling the list makes no
        // edits.
        row->setCheckState(Qt::Unchecked);
    }
    top->addWidget(effectList_, 1);
    auto* side = new QVBoxLayout;
    auto* frame = new QFrame;
    frame->setObjectName("PreviewTransPanel");
    frame->setFrameShape(QFrame::Box);
    // Two more than the preview each way, one pixel for the frame's line on every side.
    frame->setFixedSize(EffectPreview::kWidth + 2, EffectPreview::kHeight + 2);
    preview_ = std::make_unique<PreviewTrans>(effectList_, frame);
    auto* previewLabel = new QLabel(tr("Preview on the show's pictures:"));
    previewLabel->setWordWrap(true);
    side->addWidget(previewLabel);
    side->addWidget(frame);
    auto* allButton = new QPushButton(tr("Select a&ll"));
    auto* noneButton = new QPushButton(tr("Select n&one"));
    auto* useButton = new QPushButton(tr("&Use for the selected items"));
    useButton->setToolTip(tr("Gives the selected items the checked effects"));
    side->addWidget(allButton);
    side->addWidget(noneButton);
    side->addWidget(useButton);
    side->addStretch(1);
    top->addLayout(side);
    layout->addLayout(top, 1);
    auto* speed = new FieldPanel(doc_, kEffectFields, [this] { return SelectedRows(); });
    panels_.push_back(speed);
    layout->addWidget(speed);
    // With rows 0 and 4 checked this gives the two bytes 1 and 5, in rising order whatever order
    // they were checked in.
    auto checked = [this] {
        std::string bytes;
        for (int r = 0; r < effectList_->count(); ++r)
            if (effectList_->item(r)->checkState() == Qt::Checked) bytes += static_cast<char>(r + 1);
        return bytes;
    };
    connect(effectList_, &QListWidget::itemChanged, this, [this, checked] {
        // Setting a check mark from code sends itemChanged too. Without this test, RefreshEffects
        // would turn each mark it updates into an edit of its own, and an undo would at once be
        // followed by new edits.
        if (refreshingEffects_) return;
        const std::string bytes = checked();
        doc_.EditSettings(tr("Change the effects"), [&](ManifestSettings& s) { s.SetString("DefaultEffects", bytes); });
    });
    // Writes the complete string in one edit instead of checking the rows one by one, which would
    // make an edit for each row. The check marks follow when the document's change refreshes the
    // list.
    auto setAll = [this](bool on) {
        std::string bytes;
        if (on)
            for (int id = 1; id <= kEffectCount; ++id) bytes += static_cast<char>(id);
        doc_.EditSettings(on ? tr("Select all effects") : tr("Select no effect"), [&](ManifestSettings& s) { s.SetString("DefaultEffects", bytes); });
    };
    connect(allButton, &QPushButton::clicked, this, [setAll] { setAll(true); });
    connect(noneButton, &QPushButton::clicked, this, [setAll] { setAll(false); });
    // The checked rows are already the show's own effects, because itemChanged has stored them.
    // The selected items get a copy, which later changes to the check marks leave alone.
    connect(useButton, &QPushButton::clicked, this, [this, checked] {
        const std::string bytes = checked();
        doc_.EditImages(SelectedRows(), tr("Change Effects"), [&](ManifestImage& image) { image.SetText("ItemEffects", bytes); });
    });
    return page;
}

QWidget* EditorWindow::MakeMusicTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(tr("Music, played one after another while the show runs:")));
    auto* row = new QHBoxLayout;
    music_ = new QListWidget;
    music_->setObjectName("playlist");
    row->addWidget(music_, 1);
    auto* buttons = new QVBoxLayout;
    auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(tr("&Add…"), [this] {
        const QStringList files = QFileDialog::getOpenFileNames(this, tr("Add music"), QString::fromStdString(doc_.Folder()));
        if (files.isEmpty()) return;
        // All chosen files go in through a single edit, so they are added together.
        doc_.EditSettings(tr("Add music"), [&](ManifestSettings& s) {
            for (const QString& f : files) s.Melodies.push_back({doc_.ManifestPathOf(f.toStdString()), {}, {}});
        });
    });
    button(tr("&Remove"), [this] {
        const int row = music_->currentRow();
        // The current row is -1 when nothing is selected. Otherwise it is also the index into
        // Melodies, because RefreshMusic fills the list in that order.
        if (row < 0) return;
        doc_.EditSettings(tr("Remove music"), [&](ManifestSettings& s) { s.Melodies.erase(s.Melodies.begin() + row); });
    });
    // Swaps the current piece with its neighbour. At either end the target falls outside the list,
    // as with row 0 and -1, and nothing happens.
    auto move = [this](int by) {
        const int row = music_->currentRow(), to = row + by;
        if (row < 0 || to < 0 || to >= music_->count()) return;
        doc_.EditSettings(tr("Move music"), [&](ManifestSettings& s) { std::swap(s.Melodies[static_cast<size_t>(row)], s.Melodies[static_cast<size_t>(to)]); });
        // The edit refreshes the list, which puts the selection back on the old row; moving it
        // afterwards keeps it on the moved piece, so Up can be pressed repeatedly.
        music_->setCurrentRow(to);
    };
    button(tr("&Up"), [move] { move(-1); });
    button(tr("&Down"), [move] { move(1); });
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    auto* flags = new FieldPanel(doc_, kMusicFields, [this] { return SelectedRows(); });
    panels_.push_back(flags);
    layout->addWidget(flags);
    return page;
}

// Called for edits, for undo steps and for changes of the selection, so what it calls may only
// read the document: an edit made from here would lead straight back into it.
void EditorWindow::RefreshPanels() {
    for (FieldPanel* panel : panels_) panel->Refresh();
    RefreshEffects();
    RefreshMusic();
}

void EditorWindow::RefreshEffects() {
    const ManifestString* s = doc_.Manifest().Settings.String("DefaultEffects");
    // Indexed by effect number, so slot 0 stays unused. A show without the string leaves every
    // slot false and no row checked.
    std::array<bool, kEffectCount + 1> on{};
    if (s)
        for (const char c : s->Text) {
            // char may be signed, and a byte of 200 would then become a negative number. Bytes
            // that name no effect are ignored.
            const auto id = static_cast<unsigned char>(c);
            if (id >= 1 && id <= kEffectCount) on[id] = true;
        }
    refreshingEffects_ = true;
    for (int r = 0; r < effectList_->count(); ++r) effectList_->item(r)->setCheckState(on[static_cast<size_t>(r + 1)] ? Qt::Checked : Qt::Unchecked);
    refreshingEffects_ = false;
}

void EditorWindow::RefreshMusic() {
    // Read before the list is cleared, because clearing also loses the current row.
    const int row = music_->currentRow();
    music_->clear();
    for (const ManifestMelody& m : doc_.Manifest().Settings.Melodies) music_->addItem(QString::fromStdString(m.File));
    // After the last of three pieces is removed, row 2 becomes row 1. An empty list gives -1,
    // which selects nothing.
    music_->setCurrentRow(std::min(row, music_->count() - 1));
}

// Shows the transition between the first two selected items. It is called again when a thumbnail
// becomes ready, so the sample pictures give way to real ones.
void EditorWindow::UpdatePreviewPictures() {
    // The pictures are not exchanged under a running transition; the preview keeps the old ones
    // until a later call.
    if (!preview_ || doc_.rowCount() == 0 || TransitionBusy) return;
    const QList<int> rows = SelectedRows();
    const int first = rows.isEmpty() ? 0 : rows.front();
    // With one item selected the next one is its partner, and the last wraps round to the first:
    // row 4 of five items gives (4 + 1) % 5 = 0. With nothing selected the first two items are
    // used, and a show of a single item is shown against itself.
    const int second = rows.size() > 1 ? rows[1] : (first + 1) % doc_.rowCount();
    auto thumb = [this](int row) {
        return thumbs_->Thumbnail(doc_.data(doc_.index(row), ShowDocument::PathRole).toString());
    };
    preview_->Logic().SetPictures(PreviewPicture(thumb(first), 0), PreviewPicture(thumb(second), 1));
}

QList<int> EditorWindow::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : grid_->selectionModel()->selectedIndexes()) rows.append(i.row());
    // The selection model lists indexes in the order of the selection's ranges, not of the rows.
    // Callers take front() as the lowest and back() as the highest row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void EditorWindow::SelectRows(const QList<int>& rows) {
    QItemSelection selection;
    for (int r : rows) selection.select(doc_.index(r), doc_.index(r));
    grid_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current item without touching the selection just made; the usual way of
    // setting it would reduce the selection to that one row.
    if (!rows.isEmpty()) grid_->selectionModel()->setCurrentIndex(doc_.index(rows.front()), QItemSelectionModel::NoUpdate);
}

// The target is the row in front of which the items go, counted before they are taken out. Rows 2
// and 3 move earlier with target 1, and later with target 3 + 2 = 5, which is behind row 4. The
// tests stop a move past either end.
void EditorWindow::MoveSelection(int by) {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) return;
    if (by < 0 && rows.front() > 0) doc_.MoveImages(rows, rows.front() - 1);
    else if (by > 0 && rows.back() + 1 < doc_.rowCount()) doc_.MoveImages(rows, rows.back() + 2);
    grid_->scrollTo(grid_->currentIndex());
}

void EditorWindow::UpdateTitle() {
    // Qt shows the [*] as a star while the window counts as modified and leaves it out otherwise.
    setWindowTitle(doc_.DisplayName() + "[*] — " + tr("quillcrate show editor"));
    setWindowModified(doc_.Modified());
}

void EditorWindow::Message(const QString& text) {
    if (messages_) messages_->appendPlainText(text);
    else early_.append(text);  // opened before the widgets were made
}

// Opens a folder or a manifest and reports failure as false instead of an exception. With error
// given, the text goes there and no box appears, which the constructor needs because its window is
// not on screen yet.
bool EditorWindow::OpenPath(const QString& path, QString* error) {
    try {
        if (QFileInfo(path).isDir()) doc_.OpenFolder(path.toStdString());
        else doc_.OpenManifest(path.toStdString());
        Message(tr("Opened %1: %n item(s)", nullptr, doc_.rowCount()).arg(path));
        return true;
    } catch (const std::exception& e) {
        Message(QString::fromStdString(e.what()));
        if (error) *error = QString::fromStdString(e.what());
        else QMessageBox::warning(this, tr("Cannot open"), QString::fromStdString(e.what()));
        return false;
    }
}

// True means the caller may replace or close the show. Save returns false when its dialog is
// cancelled or writing fails, and that counts as a cancel here, so the changes are not lost.
bool EditorWindow::MaybeSave() {
    if (!doc_.Modified()) return true;
    const auto answer = QMessageBox::question(this, tr("Unsaved changes"),
                                              tr("The show has changes that are not saved. Save them?"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel) return false;
    return answer == QMessageBox::Discard || Save();
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    if (MaybeSave()) event->accept();
    else event->ignore();
}

// Takes files dropped on the window outside the grid. The action is set to copy for the same
// reason as in the grid: after a move the source might delete its files.
void EditorWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void EditorWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    // Links to web pages also arrive as URLs; only those that name local files are passed on.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    QStringList skipped;
    doc_.AddFiles(paths, -1, &skipped);
    for (const QString& s : skipped) Message(tr("Skipped %1").arg(s));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void EditorWindow::NewShow() {
    if (MaybeSave()) doc_.New();
}

void EditorWindow::Open() {
    // The question comes before the file dialog, but the document is replaced only in OpenPath: a
    // user who discards the changes and then cancels the dialog still has them.
    if (!MaybeSave()) return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open a manifest"), QString::fromStdString(doc_.Folder()),
                                                      tr("Show manifests (*.toml);;All files (*)"));
    if (!path.isEmpty()) OpenPath(path);
}

void EditorWindow::OpenFolder() {
    if (!MaybeSave()) return;
    const QString path = QFileDialog::getExistingDirectory(this, tr("Open a folder of pictures"), QString::fromStdString(doc_.Folder()));
    if (!path.isEmpty()) OpenPath(path);
}

void EditorWindow::AddFiles() {
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Add pictures, videos or music"), QString::fromStdString(doc_.Folder()));
    QStringList skipped;
    const QList<int> rows = SelectedRows();
    // New items go behind the last selected one: with rows 1 and 4 selected they start at row 5.
    doc_.AddFiles(files, rows.isEmpty() ? -1 : rows.back() + 1, &skipped);
    for (const QString& s : skipped) Message(tr("Skipped %1").arg(s));
}

// A show that was never saved needs a name first. Cancelling that dialog returns false, so that
// MaybeSave does not take the show for saved.
bool EditorWindow::Save() {
    if (doc_.Path().empty()) {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save the manifest"),
                                                          QString::fromStdString(doc_.Folder()) + "/show.toml",
                                                          tr("Show manifests (*.toml)"));
        return !path.isEmpty() && SaveAs(path);
    }
    return SaveAs(QString::fromStdString(doc_.Path()));
}

bool EditorWindow::SaveAs(const QString& path) {
    try {
        doc_.SaveAs(path.toStdString());
        UpdateTitle();
        Message(tr("Saved %1").arg(path));
        return true;
    } catch (const std::exception& e) {
        QMessageBox::warning(this, tr("Cannot save"), QString::fromStdString(e.what()));
        return false;
    }
}

// Writes the show as it stands in memory, unsaved changes included, to a new temporary folder and
// returns the manifest's path, or an empty string when anything fails. With tryOut the copy is
// changed to start at firstRow and to end easily.
QString EditorWindow::WriteTemporaryManifest(int firstRow, bool tryOut) {
    // Replacing the old folder deletes it with all it holds, including an earlier manifest and
    // tried show. That is why callers first make sure that no child process is running, as it
    // could still be reading them.
    temp_ = std::make_unique<QTemporaryDir>();
    if (!temp_->isValid()) return {};
    // A copy, so that nothing below changes the document or its undo history.
    ShowManifest m = doc_.Manifest();
    // The manifest now lies in another folder, so relative paths in it would no longer lead to the
    // author's files.
    RebaseShowManifest(m, doc_.BaseFolder(), temp_->path().toStdString());
    if (tryOut) {
        StartShowAtItem(m, firstRow);
        // Any key returns to the editor, whatever the show's own exit settings.
        m.Settings.SetHeaderInt("ExitKeyboard", 1);
        m.Settings.SetHeaderInt("ExitEsc", 1);
        m.Settings.SetHeaderInt("ExitMouseButton", 1);
        // One picture for every screen: on X11 the show plays in the cover on the editor's screen
        // (see TryCover); on Wayland it covers every output, the editor's among them, and a second
        // monitor's pictures would leave the editor's output without the tried item.
        m.Settings.SetHeaderInt("DisableTwoMonitors", 1);
    }
    const QString path = temp_->filePath(QString::fromStdString(doc_.Path().empty() ? "show.toml" : std::filesystem::path(doc_.Path()).filename().string()));
    QSaveFile file(path);
    const QByteArray text = QByteArray::fromStdString(WriteShowManifest(m));
    // QSaveFile puts the file in place only on commit, so a short write leaves no half manifest
    // for the child to read.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) return {};
    return path;
}

// True means only that the build has started; its result arrives through BuildFinished. It is
// false when another child process runs, when the temporary manifest cannot be written or when the
// program does not start.
bool EditorWindow::BuildTo(const QString& out) {
    if (child_->Running()) return false;
    const QString manifest = WriteTemporaryManifest(0, false);
    if (manifest.isEmpty()) return false;
    const QString shown = doc_.Path().empty() ? doc_.DisplayName() : QString::fromStdString(doc_.Path());
    Message(tr("Building %1 …").arg(out));
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%p%"));
    progress_->setVisible(true);
    // Removes the handler of the run before. Otherwise a build after a try would start the tried
    // show again, and each repeated build would be reported once more.
    disconnect(child_, &ChildRun::Finished, nullptr, nullptr);
    connect(child_, &ChildRun::Finished, this, [this, out](int status) {
        progress_->setVisible(false);
        Message(status == 0 ? tr("Built %1").arg(out) : tr("The build failed (status %1)").arg(status));
        // Install offers this file first.
        if (status == 0) lastShow_ = out;
        emit BuildFinished(status);
    });
    // The pairs are applied in order, so the manifest's full path has to come first. If the folder
    // were cut off before it, only the bare file name would be left, and the first pair would no
    // longer match.
    return child_->Start(ChildRun::Quillcrate(), {"build", manifest, "-o", out}, {{manifest, shown}, {temp_->path() + "/", QString()}});
}

void EditorWindow::Build() {
    if (doc_.rowCount() == 0) return Message(tr("The show has no items to build."));
    // The suggested name is the manifest's without its extension, so party.toml suggests party in
    // the same folder.
    const std::filesystem::path suggestion = doc_.Path().empty() ? std::filesystem::path(doc_.BaseFolder()) / "show"
                                                                 : std::filesystem::path(doc_.Path()).replace_extension();
    const QString out = QFileDialog::getSaveFileName(this, tr("Build the show"), QString::fromStdString(suggestion.string()));
    if (!out.isEmpty()) BuildTo(out);
}

// Works in two steps: the child process builds the show into the temporary folder, and its
// Finished handler then starts the result. Both steps run in the background, so the editor stays
// usable.
void EditorWindow::Try() {
    if (doc_.rowCount() == 0 || child_->Running()) return;
    const QList<int> rows = SelectedRows();
    const QString manifest = WriteTemporaryManifest(rows.isEmpty() ? 0 : rows.front(), true);
    if (manifest.isEmpty()) return;
    const QString out = temp_->filePath("try-show");
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%p%"));
    progress_->setVisible(true);
    disconnect(child_, &ChildRun::Finished, nullptr, nullptr);
    connect(child_, &ChildRun::Finished, this, [this, out](int status) {
        progress_->setVisible(false);
        if (status != 0) return Message(tr("The show cannot be tried: the build failed"));
        // The process object is made once and reused, so its signals are connected once, however
        // often a show is tried.
        if (!show_) {
            show_ = new QProcess(this);
            connect(show_, &QProcess::finished, this, [this] {
                if (cover_) cover_->Hide();
                activateWindow();
                raise();
            });
            connect(show_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
                // A show that never started sends no finished signal, so the cover must be taken
                // away here. After a crash finished does follow, and the handler above does the
                // work.
                if (error != QProcess::FailedToStart) return;
                if (cover_) cover_->Hide();
                Message(tr("The show cannot be tried: %1").arg(show_->errorString()));
            });
        }
        // One tried show at a time: while an earlier one still runs, the new build is not started.
        if (show_->state() != QProcess::NotRunning) return;
        if (!OnX11()) return show_->start(out, {"/s"});
        if (!cover_)
            cover_ = std::make_unique<TryCover>([this] {
                // Only asks the show to end; the cover stays until the finished signal hides it.
                if (show_->state() != QProcess::NotRunning) show_->terminate();
                else cover_->Hide();  // nothing runs: never leave the screen covered
            });
        // Shown before the show starts, so the window the show is told to draw in exists and has
        // its full size.
        cover_->ShowOn(screen());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The window id is passed in hexadecimal with 0x in front, in the variable through which
        // xscreensaver tells its savers where to draw.
        environment.insert("XSCREENSAVER_WINDOW", "0x" + QString::number(cover_->winId(), 16));
        show_->setProcessEnvironment(environment);
        show_->start(out, {"--root"});
    });
    child_->Start(ChildRun::Quillcrate(), {"build", manifest, "-o", out}, {{manifest, doc_.DisplayName()}, {temp_->path() + "/", QString()}});
}

void EditorWindow::Install() {
    const QString show = QFileDialog::getOpenFileName(this, tr("Install a built show"), lastShow_.isEmpty() ? QString::fromStdString(doc_.Folder()) : lastShow_);
    if (!show.isEmpty()) InstallShow(show);
}

// Like BuildTo, this returns whether the installation has started and leaves the result to
// InstallFinished. No replacements are passed, since the child is given the user's own path and no
// temporary one.
bool EditorWindow::InstallShow(const QString& show) {
    if (child_->Running()) return false;
    Message(tr("Installing %1 …").arg(show));
    disconnect(child_, &ChildRun::Finished, nullptr, nullptr);
    connect(child_, &ChildRun::Finished, this, [this](int status) {
        Message(status == 0 ? tr("Installed.") : tr("The installation failed (status %1)").arg(status));
        emit InstallFinished(status);
    });
    return child_->Start(ChildRun::Quillcrate(), {"install", show});
}

}  // namespace qs::tool
