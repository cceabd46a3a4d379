/*
 * Implements the playlist editor as a thin view over model_. Click handlers change the model, and
 * ShowModel then rebuilds the list and the button states from it; in the other direction only the
 * row the user selects flows back, through currentRowChanged. The store is touched only by the
 * load and save methods, which RunPlaylistEditor calls before and after the modal run, so edits
 * stay in memory in between. The preview player works apart from the list and takes just the
 * selected path.
 */
#include "ui/PlaylistWindow.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/PackageText.h"
#include "sound/CustomPlayList.h"
#include "sound/SaverSound.h"

namespace qs {

const char* const kOpenMelodyFilter =
    "Audio Files (*.mid;*.mp3;*wma;*.wav)|*.wav;*.mid;*.mp3;*wma|MIDI Files (*.mid)|*.mid|MP3 Files (*.mp3)|*.mp3|"
    "Wave Files (*.wav)|*.wav|Windows Media Audio (*wma)|*wma";

// Takes the parts two at a time and turns the semicolons of the pattern into spaces: "A|*.a;*.b"
// becomes "A (*.a *.b)". A description that already ends in parentheses keeps them, and Qt reads
// the patterns from the last pair of parentheses.
QStringList NameFiltersFromPairs(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // The bound i + 1 drops a last description that has no pattern; an empty string splits into
    // one part and so gives no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters;
}

namespace {

// The model keeps paths as bytes in the file system's encoding. These two convert at the border to
// Qt, so a path shown in the list and the one given to the player come from the same bytes.
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    // Push buttons in a QDialog are auto-default otherwise, and Enter in the list would then press
    // one of them.
    b->setAutoDefault(false);
    return b;
}

QPushButton* MakePictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap picture, QRect geometry) {
    QPushButton* b = MakeButton(parent, name, {}, geometry);
    b->setIcon(parent->style()->standardIcon(picture));
    return b;
}

}  // namespace

TPlaylistWindow::TPlaylistWindow(std::unique_ptr<MediaPlayer> preview, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mPlay_(std::move(preview)) {
    setObjectName(QStringLiteral("TPlaylistWindow"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);

    lbMelodies_ = new QListWidget(this);
    lbMelodies_->setObjectName(QStringLiteral("lbMelodies"));
    lbMelodies_->setGeometry(8, 8, 368, 304);
    lbMelodies_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbMelodies_->setUniformItemSizes(true);
    lbMelodies_->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));
    // Keeps model_.Selected in step with the user's choice; Qt passes -1 when no row is current.
    connect(lbMelodies_, &QListWidget::currentRowChanged, this, [this](int row) { model_.Selected = row; });

    btnMelodyAdd_ = MakeButton(this, "btnMelodyAdd", QStringLiteral("Add"), {386, 8, 92, 25});
    btnMelodyDelete_ = MakeButton(this, "btnMelodyDelete", QStringLiteral("Remove"), {386, 40, 92, 25});
    btnMelodyDelAll_ = MakeButton(this, "btnMelodyDelAll", QStringLiteral("Remove All"), {386, 72, 92, 25});
    btnMelodyUp_ = MakePictureButton(this, "btnMelodyUp", QStyle::SP_ArrowUp, {386, 112, 44, 25});
    btnMelodyDown_ = MakePictureButton(this, "btnMelodyDown", QStyle::SP_ArrowDown, {434, 112, 44, 25});
    lblSoundPreview_ = new QLabel(QStringLiteral("Sound Preview"), this);
    lblSoundPreview_->setObjectName(QStringLiteral("lblSoundPreview"));
    lblSoundPreview_->setTextFormat(Qt::PlainText);
    lblSoundPreview_->setGeometry(386, 152, 92, 17);
    btnPlay_ = MakePictureButton(this, "btnPlay", QStyle::SP_MediaPlay, {386, 172, 44, 25});
    btnStop_ = MakePictureButton(this, "btnStop", QStyle::SP_MediaStop, {434, 172, 44, 25});
    btnClose_ = MakeButton(this, "btnClose", QStringLiteral("Close"), {386, 287, 92, 25});

    connect(btnMelodyAdd_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyAddClick);
    connect(btnMelodyDelete_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyDeleteClick);
    connect(btnMelodyDelAll_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyDelAllClick);
    connect(btnMelodyUp_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyUpClick);
    connect(btnMelodyDown_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyDownClick);
    connect(btnPlay_, &QPushButton::clicked, this, &TPlaylistWindow::btnPlayClick);
    connect(btnStop_, &QPushButton::clicked, this, &TPlaylistWindow::btnStopClick);
    connect(btnClose_, &QPushButton::clicked, this, &TPlaylistWindow::btnCloseClick);

    openMelodyDlg_ = new QFileDialog(this);
    openMelodyDlg_->setObjectName(QStringLiteral("OpenMelodyDlg"));
    // Lets one Add take several files at once.
    openMelodyDlg_->setFileMode(QFileDialog::ExistingFiles);
    openMelodyDlg_->setAcceptMode(QFileDialog::AcceptOpen);
    openMelodyDlg_->setOption(QFileDialog::DontUseNativeDialog);
    openMelodyDlg_->setNameFilters(NameFiltersFromPairs(QString::fromLatin1(kOpenMelodyFilter)));
    openMelodyDlg_->setSizeGripEnabled(true);

    setWindowTitle(QStringLiteral("My Playlist"));
    // Has to come after the list and all six buttons are made, because ShowModel uses them without
    // null checks.
    UpdateButtons();  // the six list buttons start disabled
    // The size was fixed above, so rect() already has its final extent. availableGeometry leaves
    // out space the desktop reserves, such as a task bar.
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

TPlaylistWindow::~TPlaylistWindow() = default;

// The keys are the English literals, not the captions now on display, so this can run again with
// another table. The picture buttons have no text to translate.
void TPlaylistWindow::RenameFormControls(const std::optional<CaptionTable>& table) {
    auto lookup = [&](const char* key) { return FromPackageText(LookupCaption(table, key)); };
    setWindowTitle(lookup("My Playlist"));
    btnMelodyAdd_->setText(lookup("Add"));
    btnMelodyDelete_->setText(lookup("Remove"));
    btnMelodyDelAll_->setText(lookup("Remove All"));
    lblSoundPreview_->setText(lookup("Sound Preview"));
    btnClose_->setText(lookup("Close"));
}

void TPlaylistWindow::ShowModel() {
    // clear() and the refill change the current row. Unblocked, currentRowChanged would write
    // those passing values into model_.Selected, and the setCurrentRow below would lose the
    // selection: with row 2 selected, clear() would already have set it to -1.
    lbMelodies_->blockSignals(true);
    lbMelodies_->clear();
    for (const std::string& line : model_.Lines) lbMelodies_->addItem(FromPath(line));
    lbMelodies_->setCurrentRow(model_.Selected);
    lbMelodies_->blockSignals(false);
    for (QPushButton* b : {btnMelodyDelete_, btnMelodyDelAll_, btnMelodyUp_, btnMelodyDown_, btnPlay_, btnStop_})
        b->setEnabled(model_.ButtonsEnabled);
}

// For changes made to model_.Lines directly, as loading and Add do: the model first works out its
// state anew. The Remove and move handlers call a model method instead and need only ShowModel.
void TPlaylistWindow::UpdateButtons() {
    model_.UpdateButtons();
    ShowModel();
}

void TPlaylistWindow::LoadCustomPlayList(const FileStore& store, const std::string& title) {
    // Starting from a fresh model keeps the selection of an earlier opening from carrying over to
    // the new list.
    model_ = PlaylistEditorModel{};
    // The qs:: prefix is needed, as the member of the same name hides the free function.
    model_.Lines = qs::LoadCustomPlayList(store, title);
    UpdateButtons();
}

void TPlaylistWindow::SaveCustomPlayList(FileStore& store, const std::string& title) const {
    qs::SaveCustomPlayList(store, title, model_.Lines);
}

void TPlaylistWindow::btnMelodyAddClick() {
    if (openMelodyDlg_->exec() == QDialog::Accepted) {
        const QStringList files = openMelodyDlg_->selectedFiles();
        std::vector<std::string> paths;
        for (const QString& f : files) paths.push_back(ToPath(QFileInfo(f).absoluteFilePath()));
        // New files go to the end, in the order the dialog returns them; a file already in the
        // list is added again.
        model_.Lines.insert(model_.Lines.end(), paths.begin(), paths.end());
        // The next Add starts in the folder of the first chosen file.
        if (!files.isEmpty()) openMelodyDlg_->setDirectory(QFileInfo(files.first()).absolutePath());
    }
    UpdateButtons();
}

void TPlaylistWindow::btnMelodyDeleteClick() {
    model_.Remove();
    ShowModel();
}

void TPlaylistWindow::btnMelodyDelAllClick() {
    model_.RemoveAll();
    ShowModel();
}

// The model decides what happens at the ends of the list and which row is selected afterwards;
// ShowModel shows that result, as it does for Down.
void TPlaylistWindow::btnMelodyUpClick() {
    model_.Up();
    ShowModel();
}

void TPlaylistWindow::btnMelodyDownClick() {
    model_.Down();
    ShowModel();
}

void TPlaylistWindow::ReportError(const QString& text) {
    // The caption stays empty until SetApplicationTitle has been called.
    QMessageBox box(QMessageBox::Critical, applicationTitle_, text, QMessageBox::Ok, this);
    box.exec();
}

void TPlaylistWindow::btnPlayClick() {
    // Without a selection Selected is -1, which must not reach the index below.
    if (model_.Selected < 0 || model_.Selected >= static_cast<int>(model_.Lines.size())) return;
    const std::string& path = model_.Lines[static_cast<size_t>(model_.Selected)];
    // Checked ahead of the player, so a missing file is reported even when there is no player.
    if (!RegularFileExists(path)) {
        ReportError(QStringLiteral("Specified file does not exist."));
        return;
    }
    if (!mPlay_) return;
    // Qt does not support exceptions that leave a slot, so a failure to open or play has to end
    // here.
    try {
        // Ends a preview still running before the player gets another file.
        mPlay_->Close();
        mPlay_->SetFileName(path);
        mPlay_->Open();
        mPlay_->Play();
    } catch (const std::exception& e) {
        // The player's own message, as the application reports any failure of a click.
        ReportError(FromPath(e.what()));
    }
}

// Closes the file instead of pausing it; the next Play sets the name and opens it again.
void TPlaylistWindow::btnStopClick() {
    if (mPlay_) mPlay_->Close();
}

void TPlaylistWindow::btnCloseClick() { close(); }

// store is this call's own object, used for both the read and the write. An exception from loading
// skips the save, so a list that could not be read is not overwritten.
void RunPlaylistEditor(TPlaylistWindow& editor, FileStore store, const std::string& title) {
    editor.LoadCustomPlayList(store, title);
    editor.exec();
    editor.SaveCustomPlayList(store, title);
}

}  // namespace qs
