#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/CaptionTable.h"
#include "package/Store.h"
#include "sound/MediaPlayer.h"
#include "sound/PlaylistEditorModel.h"

class QFileDialog;
class QLabel;
class QListWidget;
class QPushButton;

namespace qs {

// The filter of the Add dialog in the pairs notation "description|patterns|...".
extern const char* const kOpenMelodyFilter;
// The pairs notation as Qt name filters ("description (pattern pattern)").
QStringList NameFiltersFromPairs(const QString& pairs);

// "My Playlist": the personal playlist editor, a modal window over the list of audio files, with
// Add, Remove, Remove All, Up, Down, a preview (Play, Stop) on its own player, and Close. Made once
// and reused by every opening; the preview keeps playing after the window closes.
// User-interface thread only.
class TPlaylistWindow : public QDialog {
public:
    static constexpr int kClientWidth = 486;
    static constexpr int kClientHeight = 320;

    // preview: the window's own player (MPlay); null: Play does nothing.
    explicit TPlaylistWindow(std::unique_ptr<MediaPlayer> preview, QWidget* parent = nullptr);
    ~TPlaylistWindow() override;

    // Captions through the table (FormCreate); the caption of its message boxes.
    void RenameFormControls(const std::optional<CaptionTable>& table);
    void SetApplicationTitle(const QString& title) { applicationTitle_ = title; }

    // The list from the store (non-empty values of the run). Throws StoreError / PlayListError.
    void LoadCustomPlayList(const FileStore& store, const std::string& title);
    // The list into the store; a store that cannot be written loses the edit.
    void SaveCustomPlayList(FileStore& store, const std::string& title) const;

    void btnMelodyAddClick();
    void btnMelodyDeleteClick();
    void btnMelodyDelAllClick();
    void btnMelodyUpClick();
    void btnMelodyDownClick();
    void btnPlayClick();
    void btnStopClick();
    void btnCloseClick();

    std::vector<std::string> Lines() const { return model_.Lines; }
    int SelectedLine() const { return model_.Selected; }
    MediaPlayer* PreviewPlayer() const { return mPlay_.get(); }
    QFileDialog* OpenMelodyDlg() const { return openMelodyDlg_; }

private:
    // Model to widgets after every change: lines, selection, the six buttons.
    void UpdateButtons();
    void ShowModel();
    void ReportError(const QString& text);

    PlaylistEditorModel model_;
    std::unique_ptr<MediaPlayer> mPlay_;
    QString applicationTitle_;
    QListWidget* lbMelodies_ = nullptr;
    QPushButton *btnMelodyAdd_ = nullptr, *btnMelodyDelete_ = nullptr, *btnMelodyDelAll_ = nullptr;
    QPushButton *btnMelodyUp_ = nullptr, *btnMelodyDown_ = nullptr, *btnPlay_ = nullptr, *btnStop_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QLabel* lblSoundPreview_ = nullptr;
    QFileDialog* openMelodyDlg_ = nullptr;
};

// btnPlaylistEditorClick of the settings dialog: loads the stored list into the editor, shows it
// modally, then stores its list however it was closed. A list that cannot be read is thrown to the
// caller before the editor opens.
void RunPlaylistEditor(TPlaylistWindow& editor, FileStore store, const std::string& title);

}  // namespace qs
