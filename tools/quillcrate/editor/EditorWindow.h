#pragma once
// `quillcrate edit`: the show editor's window. The grid of the show's items on the left; on the
// right the selected items' values and the show's settings on tabs that follow the settings
// dialog's; the build's messages and progress below. Building, trying and installing run the
// quillcrate commands on the manifest the editor writes.
#include <QMainWindow>
#include <QTemporaryDir>
#include <memory>

#include "editor/ShowDocument.h"

class QListView;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QAction;
class QProcess;

namespace qs {
class PreviewTrans;
}

namespace qs::tool {

class ThumbnailCache;
class FieldPanel;
class ChildRun;
class TryCover;

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    // open: a manifest or folder to open at once (OpenError() tells why it could not).
    explicit EditorWindow(const QString& open = {}, QWidget* parent = nullptr);
    const QString& OpenError() const { return openError_; }
    ~EditorWindow() override;

    // Opens a manifest or a folder; false (and a message box, or the reason in error) when it cannot.
    bool OpenPath(const QString& path, QString* error = nullptr);

    ShowDocument& Document() { return doc_; }
    ThumbnailCache& Thumbnails() { return *thumbs_; }
    QListView* Grid() const { return grid_; }
    QTabWidget* Tabs() const { return tabs_; }
    FieldPanel* ItemPanel() const { return itemPanel_; }
    QListWidget* EffectList() const { return effectList_; }
    QProgressBar* BuildProgress() const { return progress_; }
    QPlainTextEdit* Messages() const { return messages_; }
    QList<int> SelectedRows() const;
    void SelectRows(const QList<int>& rows);

    // Builds the show as it stands to out; finished(status) follows. False when a build runs.
    bool BuildTo(const QString& out);
    // Installs a built show as `quillcrate install` does (xscreensaver on X11; in a Wayland
    // session also the idle host); InstallFinished(status) follows. False when a run is going on.
    bool InstallShow(const QString& show);
    bool Save();
    bool SaveAs(const QString& path);
    void MoveSelection(int by);

signals:
    void BuildFinished(int status);
    void InstallFinished(int status);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void MakeActions();
    QWidget* MakeEffectsTab();
    QWidget* MakeMusicTab();
    void AddTab(const QString& title, QWidget* page);
    void WantThumbnails();
    void AfterOpen();
    void RefreshPanels();
    void RefreshEffects();
    void RefreshMusic();
    void UpdatePreviewPictures();
    void UpdateTitle();
    bool MaybeSave();
    void Message(const QString& text);
    // The manifest as it stands, written for a temporary folder; rotate: items from this row first.
    QString WriteTemporaryManifest(int firstRow, bool tryOut);
    void NewShow();
    void Open();
    void OpenFolder();
    void AddFiles();
    void Build();
    void Try();
    void Install();

    ShowDocument doc_;
    std::unique_ptr<ThumbnailCache> thumbs_;
    QListView* grid_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    FieldPanel* itemPanel_ = nullptr;
    std::vector<FieldPanel*> panels_;
    QListWidget* effectList_ = nullptr;
    QListWidget* music_ = nullptr;
    std::unique_ptr<PreviewTrans> preview_;
    QPlainTextEdit* messages_ = nullptr;
    QProgressBar* progress_ = nullptr;
    ChildRun* child_ = nullptr;
    QProcess* show_ = nullptr;
    std::unique_ptr<TryCover> cover_;  // X11: the window a tried show draws into
    std::unique_ptr<QTemporaryDir> temp_;
    QString lastShow_;
    bool refreshingEffects_ = false;
    QString openError_;
    QStringList early_;
};

}  // namespace qs::tool
