#pragma once
// The show being edited: a manifest held as values (ShowManifest), its items as a list model for
// the grid, and every change as one step of an undo stack. No widgets: the window and the tests
// drive it alike.
#include <QAbstractListModel>
#include <QHash>
#include <QUndoStack>
#include <functional>
#include <string>
#include <vector>

#include "ShowManifest.h"

namespace qs::tool {

class ThumbnailCache;

class ShowDocument : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FaultRole = Qt::UserRole + 1, PathRole };
    static constexpr const char* kRowsMime = "application/x-quillcrate-rows";

    explicit ShowDocument(QObject* parent = nullptr);

    // A new, empty show with the settings `quillcrate new` gives a folder's show.
    void New();
    // The manifest at path; throws InputError (the document is left as it was).
    void OpenManifest(const std::string& path);
    // The media of a folder in name order, as `quillcrate new` takes them; untitled until saved.
    void OpenFolder(const std::string& folder);
    // Writes the manifest to path (paths re-expressed for its folder); throws InputError.
    void SaveAs(const std::string& path);

    const ShowManifest& Manifest() const { return manifest_; }
    const std::string& Path() const { return path_; }          // empty: never saved
    const std::string& BaseFolder() const { return base_; }    // relative paths start here
    std::string Folder() const;                                // the manifest's folder (BaseFolder until saved)
    std::string Resolve(const std::string& file) const;       // a manifest path as a file path
    std::string ManifestPathOf(const std::string& absolute) const;  // relative where inside BaseFolder
    QString DisplayName() const;                               // for the window title
    QUndoStack& UndoStack() { return undo_; }
    bool Modified() const { return !undo_.isClean(); }
    void SetThumbnails(ThumbnailCache* cache);

    // ---- edits, each one undo step ----
    // Files and folders (a folder's media in name order) inserted before row (-1: at the end);
    // music goes to the playlist. Returns the items added; skipped files are listed in skipped.
    int AddFiles(const QStringList& paths, int row, QStringList* skipped = nullptr);
    // A mask (or enter sound) file for the items at rows, as one step: an entry of the show that
    // holds the file already, else a new one named after the file. Returns the entry's name.
    std::string UseFileFor(const QList<int>& rows, const std::string& file, bool sound);
    void RemoveImages(QList<int> rows);
    // rows, in their present order, go before the item now at destination (rowCount(): the end).
    void MoveImages(QList<int> rows, int destination);
    // The same change to several items; edits with the same mergeId in a row merge into one step.
    void EditImages(const QList<int>& rows, const QString& what, const std::function<void(ManifestImage&)>& edit,
                    int mergeId = -1);
    void EditSettings(const QString& what, const std::function<void(ManifestSettings&)>& edit, int mergeId = -1);

    // ---- what the undo commands do ----
    void ApplyOrder(const std::vector<int>& order);  // new row i holds old row order[i]
    void InsertRaw(int row, const std::vector<ManifestImage>& images);
    std::vector<ManifestImage> RemoveRaw(const std::vector<int>& ascendingRows);
    void InsertRawAt(const std::vector<int>& ascendingRows, const std::vector<ManifestImage>& images);
    void ReplaceRaw(const std::vector<int>& rows, const std::vector<ManifestImage>& images);
    void SetSettingsRaw(const ManifestSettings& settings);

    // ---- the model ----
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

signals:
    void settingsChanged();
    void opened();  // a new manifest or folder replaced the document

private:
    void Replace(ShowManifest manifest, std::string path, std::string base);

    ShowManifest manifest_;
    std::string path_, base_;
    QUndoStack undo_;
    ThumbnailCache* thumbnails_ = nullptr;
    QHash<QString, QList<int>> rowsOfPath_;  // built when a thumbnail arrives, cleared when rows change
};

// Makes a show start with the item at row, for trying it from there. In sequential order the
// items are rotated, so what follows is the show's own order. Random and shuffle orders choose
// every item themselves, so the item goes first as the intro item, shown once at the start, and
// keeps its place among the others (an intro item the show had is not shown then).
void StartShowAtItem(ShowManifest& manifest, int row);

}  // namespace qs::tool
