/*
 * Holds a show's manifest as a Qt list model with one row for each item, and makes its edits
 * undoable. An edit first works out the affected rows and the new values, then pushes a command,
 * which runs at once; the commands call the raw changes, which alter the manifest and send the
 * model's signals. Opening or starting a show replaces everything and empties the undo stack.
 * Relative file paths count from base_, which stays the same until the next show is opened, while
 * saving writes them anew for the folder of the saved manifest.
 */
#include "editor/ShowDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeData>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>

#include "Commands.h"
#include "FolderManifest.h"
#include "editor/ThumbnailCache.h"

namespace qs::tool {

namespace {

namespace fs = std::filesystem;

// Gives the rows ascending, without duplicates and without those outside the list: {5, 2, 2, 9}
// with a count of 6 gives {2, 5}. The raw changes and the comparison of rows when commands merge
// rely on this order.
std::vector<int> Sorted(const QList<int>& rows, int count) {
    std::set<int> unique;
    for (int r : rows)
        if (r >= 0 && r < count) unique.insert(r);
    return {unique.begin(), unique.end()};
}

// Changes the order of all items at once. order_[i] is the old row of the item that comes to stand
// at row i.
class OrderCommand : public QUndoCommand {
public:
    OrderCommand(ShowDocument& doc, std::vector<int> order, const QString& text) : doc_(doc), order_(std::move(order)) {
        setText(text);
    }
    void redo() override { doc_.ApplyOrder(order_); }
    void undo() override {
        // Undo applies the inverse order. With order {1, 2, 0}, A B C becomes B C A; the inverse
        // is {2, 0, 1}, which turns B C A into A B C again.
        std::vector<int> inverse(order_.size());
        for (size_t i = 0; i < order_.size(); ++i) inverse[static_cast<size_t>(order_[i])] = static_cast<int>(i);
        doc_.ApplyOrder(inverse);
    }

private:
    ShowDocument& doc_;
    std::vector<int> order_;
};

// Insert (forward) or remove (inverse) of items at rows.
class RowsCommand : public QUndoCommand {
public:
    // rows are the places the items have while they are in the show, that is after an insert and
    // before a removal. For a removal images starts empty: the first redo fills it with what was
    // taken out, and undo puts that back.
    RowsCommand(ShowDocument& doc, std::vector<int> rows, std::vector<ManifestImage> images, bool insert, const QString& text)
        : doc_(doc), rows_(std::move(rows)), images_(std::move(images)), insert_(insert) {
        setText(text);
    }
    void redo() override { Do(insert_); }
    void undo() override { Do(!insert_); }

private:
    void Do(bool insert) {
        if (insert) doc_.InsertRawAt(rows_, images_);
        else images_ = doc_.RemoveRaw(rows_);
    }
    ShowDocument& doc_;
    std::vector<int> rows_;
    std::vector<ManifestImage> images_;
    bool insert_;
};

// Keeps whole copies of the items before and after the edit, so undo need not know which field
// changed. The three lists run in parallel: before_[i] and after_[i] belong to rows_[i].
class ItemsCommand : public QUndoCommand {
public:
    ItemsCommand(ShowDocument& doc, std::vector<int> rows, std::vector<ManifestImage> before,
                 std::vector<ManifestImage> after, int id, const QString& text)
        : doc_(doc), rows_(std::move(rows)), before_(std::move(before)), after_(std::move(after)), id_(id) {
        setText(text);
    }
    void redo() override { doc_.ReplaceRaw(rows_, after_); }
    void undo() override { doc_.ReplaceRaw(rows_, before_); }
    int id() const override { return id_; }
    bool mergeWith(const QUndoCommand* other) override {
        auto* o = static_cast<const ItemsCommand*>(other);
        // The same field edited on another selection stays a step of its own, since a command
        // holds one set of rows. When merged, before_ stays that of the first edit and after_
        // becomes the newest: 8 to 1, then 1 to 12, is undone from 12 to 8.
        if (o->rows_ != rows_) return false;
        after_ = o->after_;
        return true;
    }

private:
    ShowDocument& doc_;
    std::vector<int> rows_;
    std::vector<ManifestImage> before_, after_;
    int id_;
};

class SettingsCommand : public QUndoCommand {
public:
    SettingsCommand(ShowDocument& doc, ManifestSettings before, ManifestSettings after, int id, const QString& text)
        : doc_(doc), before_(std::move(before)), after_(std::move(after)), id_(id) {
        setText(text);
    }
    void redo() override { doc_.SetSettingsRaw(after_); }
    void undo() override { doc_.SetSettingsRaw(before_); }
    // Settings edits merge by field; items ids are apart (ShowDocument::EditImages adds 100000).
    int id() const override { return id_; }
    bool mergeWith(const QUndoCommand* other) override {
        // The undo stack offers only commands with an equal id, so this cast holds as long as no
        // other command class uses ids from this range. before_ is kept, so one undo goes back to
        // the state before the first edit.
        after_ = static_cast<const SettingsCommand*>(other)->after_;
        return true;
    }

private:
    ShowDocument& doc_;
    ManifestSettings before_, after_;
    int id_;
};

ShowManifest DefaultShow() {
    ShowManifest m;
    ManifestSettings& s = m.Settings;
    s.KeepOrientation = false;
    for (const auto& [field, value] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"DisplaySeconds", 8}, {"DisplayOrder", 0}, {"SizeMode", 0}, {"EffectSpeed", 6}, {"BackColor1", 0},
             {"Loop", 1}, {"ExitMouseMove", 1}, {"ExitMouseButton", 1}, {"ExitKeyboard", 1}, {"ExitEsc", 1},
             {"AllowPresentation", 1}})
        s.SetHeaderInt(field, value);
    // An effect selection is a string with one number in each byte, the form EffectListBytes
    // returns. A new show starts with all numbers from 1 to 120 selected.
    std::string effects;
    for (int e = 1; e <= 120; ++e) effects += static_cast<char>(e);
    s.Strings = {{"Title", "Slide show", {}}, {"DefaultEffects", effects, {}}};
    return m;
}

}  // namespace

ShowDocument::ShowDocument(QObject* parent) : QAbstractListModel(parent) { New(); }

// The reset signals enclose the swap, so that views drop their indexes to the former rows. The
// undo steps hold rows, items and settings of the former show and must not be applied to this one,
// so they are cleared. The two signals at the end come when manifest, paths and undo stack fit
// together.
void ShowDocument::Replace(ShowManifest manifest, std::string path, std::string base) {
    beginResetModel();
    manifest_ = std::move(manifest);
    path_ = std::move(path);
    base_ = std::move(base);
    endResetModel();
    undo_.clear();
    undo_.setClean();
    emit settingsChanged();
    emit opened();
}

// A new show has no path of its own, and its relative paths count from the working directory.
void ShowDocument::New() { Replace(DefaultShow(), {}, fs::current_path().string()); }

void ShowDocument::OpenManifest(const std::string& path) {
    // Read into a local first: when reading throws, the show now open stays as it was.
    ShowManifest m = ReadShowManifest(path);
    Replace(std::move(m), fs::absolute(path).lexically_normal().string(),
            fs::absolute(path).lexically_normal().parent_path().string());
}

void ShowDocument::OpenFolder(const std::string& folder) {
    const std::string base = fs::absolute(folder).lexically_normal().string();
    // The manifest is made in memory and path_ stays empty, so the show counts as untitled, while
    // base_ is the folder and its files resolve.
    const FolderManifest made = MakeFolderManifest(base, base, {});
    Replace(ParseShowManifest(made.Text, folder), {}, base);
}

void ShowDocument::SaveAs(const std::string& path) {
    const std::string absolute = fs::absolute(path).lexically_normal().string();
    const std::string folder = fs::path(absolute).parent_path().string();
    // Only a copy is rebased, so the document itself keeps its paths and base_.
    ShowManifest rebased = manifest_;
    RebaseShowManifest(rebased, base_, folder);
    const QByteArray text = QByteArray::fromStdString(WriteShowManifest(rebased));
    // Written beside and renamed into place: a symlink at the path is replaced, never followed.
    QSaveFile file(QString::fromStdString(absolute));
    file.setDirectWriteFallback(false);
    // A failure in opening, writing or committing throws before path_ and the clean mark change,
    // so both stay as they were.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw InputError("cannot write " + absolute + ": " + file.errorString().toStdString());
    // The held paths stay relative to base_: the undo steps hold them that way, and every save
    // re-expresses them for the manifest's own folder.
    path_ = absolute;
    undo_.setClean();
}

// After a save this is the folder of the saved manifest, which can differ from base_. Held paths
// must go through Resolve and not be joined to this folder.
std::string ShowDocument::Folder() const {
    return path_.empty() ? base_ : fs::path(path_).parent_path().string();
}

// Works on the text of the path, so the file need not exist. With base_ "/shows/a", "../b.png"
// gives "/shows/b.png"; an absolute path is only normalized.
std::string ShowDocument::Resolve(const std::string& file) const {
    const fs::path p(file);
    return (p.is_absolute() ? p : fs::path(base_) / p).lexically_normal().string();
}

// The reverse of Resolve, also counted from base_. With base_ "/shows/a", "/shows/a/pics/x.png"
// gives "pics/x.png", while "/shows/b/x.png" would need to climb with ".." and so stays absolute.
std::string ShowDocument::ManifestPathOf(const std::string& absolute) const {
    const fs::path relative = fs::path(absolute).lexically_normal().lexically_relative(fs::path(base_).lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return absolute;
    return relative.generic_string();
}

QString ShowDocument::DisplayName() const {
    if (!path_.empty()) return QString::fromStdString(fs::path(path_).filename().string());
    return tr("Untitled show");
}

void ShowDocument::SetThumbnails(ThumbnailCache* cache) {
    thumbnails_ = cache;
    // Only the rows whose pictures arrived change: a grid of thousands is not laid out again for each.
    connect(cache, &ThumbnailCache::Ready, this, [this] {
        const QStringList fresh = thumbnails_->TakeFresh();
        if (fresh.isEmpty() || rowCount() == 0) return;
        // The table is built when first needed after a change of rows. Its keys come from Resolve,
        // as does the path data() gives the cache, so both name a picture alike. A file used by
        // several items has several rows.
        if (rowsOfPath_.isEmpty())
            for (int row = 0; row < rowCount(); ++row)
                rowsOfPath_[QString::fromStdString(Resolve(manifest_.Images[static_cast<size_t>(row)].File))].append(row);
        // Starts as an empty range, so nothing is sent when no row uses the new pictures. One
        // signal covers all from the first to the last row: pictures for rows 3 and 40 report 3 to
        // 40.
        int first = rowCount(), last = -1;
        for (const QString& path : fresh)
            for (int row : rowsOfPath_.value(path)) first = std::min(first, row), last = std::max(last, row);
        if (last >= first) emit dataChanged(index(first), index(last), {Qt::DecorationRole, FaultRole, Qt::ToolTipRole});
    });
    // The rows of a path change with every insert, removal and move.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, [this] { rowsOfPath_.clear(); });
    connect(this, &QAbstractItemModel::layoutChanged, this, [this] { rowsOfPath_.clear(); });
    connect(this, &QAbstractItemModel::modelReset, this, [this] { rowsOfPath_.clear(); });
}

// ---- edits ----

int ShowDocument::AddFiles(const QStringList& paths, int row, QStringList* skipped) {
    // Everything is gathered here first and the show changes only at the end. Folders are read in
    // the loop and loose files after it, so the folders' items come first however the paths were
    // mixed. The return value counts items, not music.
    std::vector<ManifestImage> images;
    std::vector<ManifestMelody> melodies;
    auto take = [&](const std::string& text, const std::string& folder) {
        ShowManifest made = ParseShowManifest(text, folder);
        for (ManifestImage& image : made.Images) {
            // The full path is needed until the end, because the folder need not be base_. A path
            // that is already absolute replaces the folder in the join.
            image.File = (fs::path(folder) / image.File).lexically_normal().string();
            images.push_back(std::move(image));
        }
        for (ManifestMelody& melody : made.Settings.Melodies) {
            melody.File = (fs::path(folder) / melody.File).lexically_normal().string();
            melodies.push_back(std::move(melody));
        }
    };
    auto skip = [&](const FolderManifest& made) {
        if (skipped)
            for (const std::string& s : made.Skipped) skipped->append(QString::fromStdString(s));
    };
    // Loose files are judged as a folder's files are: through links in a private folder, named so
    // that their order is the order given.
    QTemporaryDir links;
    std::vector<std::string> linked;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            try {
                const std::string folder = fs::absolute(path.toStdString()).lexically_normal().string();
                const FolderManifest made = MakeFolderManifest(folder, folder, {});
                skip(made);
                take(made.Text, folder);
            } catch (const InputError& e) {
                // A folder that cannot be used is reported and the remaining paths are still
                // taken.
                if (skipped) skipped->append(QString::fromStdString(e.what()));
            }
            continue;
        }
        // The link's name is the file's index in linked, so a path that fails takes no number. The
        // third file taken, photo.jpg, is linked as 000002.jpg; the zeros make the order by name
        // the order by number.
        const QString name = QString::asprintf("%06zu", linked.size()) + (info.suffix().isEmpty() ? "" : "." + info.suffix());
        if (!links.isValid() || !QFile::link(info.absoluteFilePath(), links.filePath(name))) {
            if (skipped) skipped->append(path + ": cannot be read");
            continue;
        }
        linked.push_back(info.absoluteFilePath().toStdString());
    }
    if (!linked.empty()) {
        try {
            const std::string folder = links.path().toStdString();
            FolderManifest made = MakeFolderManifest(folder, folder, {});
            ShowManifest m = ParseShowManifest(made.Text, folder);
            for (ManifestImage& image : m.Images) {
                // The links vanish with the temporary folder when this function returns, so the
                // real path must be put back. The stem "000002" is read as decimal 2 and picks
                // linked[2].
                image.File = linked[std::stoul(fs::path(image.File).stem().string())];
                images.push_back(std::move(image));
            }
            for (ManifestMelody& melody : m.Settings.Melodies) {
                melody.File = linked[std::stoul(fs::path(melody.File).stem().string())];
                melodies.push_back(std::move(melody));
            }
            if (skipped)
                for (const std::string& s : made.Skipped) {
                    // The text up to the first colon is the link's name, which means nothing to
                    // the user. It is exchanged for the real path and the reason after it is kept.
                    const size_t colon = s.find(':');
                    const std::string stem = fs::path(s.substr(0, colon)).stem().string();
                    skipped->append(QString::fromStdString(linked[std::stoul(stem)] + s.substr(colon)));
                }
        } catch (const InputError&) {
            if (skipped)
                for (const std::string& file : linked) skipped->append(QString::fromStdString(file) + ": not a picture, GIF, video or music file the player shows");
        }
    }
    // Paths as the manifest writes them: relative to its folder where they lie inside it.
    for (ManifestImage& image : images) image.File = ManifestPathOf(image.File);
    for (ManifestMelody& melody : melodies) melody.File = ManifestPathOf(melody.File);
    if (images.empty() && melodies.empty()) return 0;
    // The macro makes the items and the music one step, so a single undo takes back both.
    undo_.beginMacro(tr("Add %n file(s)", nullptr, static_cast<int>(images.size() + melodies.size())));
    if (!images.empty()) {
        // A row outside the list means the end. The new rows are consecutive: two items put at row
        // 3 get the rows 3 and 4.
        const int at = row < 0 || row > rowCount() ? rowCount() : row;
        std::vector<int> rows(images.size());
        std::iota(rows.begin(), rows.end(), at);
        undo_.push(new RowsCommand(*this, rows, images, true, tr("Add items")));
    }
    if (!melodies.empty())
        EditSettings(tr("Add music"), [&](ManifestSettings& s) {
            s.Melodies.insert(s.Melodies.end(), melodies.begin(), melodies.end());
        });
    undo_.endMacro();
    return static_cast<int>(images.size());
}

std::string ShowDocument::UseFileFor(const QList<int>& rows, const std::string& file, bool sound) {
    const std::string path = ManifestPathOf(fs::absolute(file).lexically_normal().string());
    const ManifestSettings& s = manifest_.Settings;
    std::set<std::string> names;
    std::string name;
    // Collects all names in use and finds the first named entry that already holds this file. Such
    // an entry is used again instead of being added twice.
    auto look = [&](const auto& entries) {
        for (const auto& e : entries) {
            names.insert(e.Name);
            if (e.File == path && !e.Name.empty() && name.empty()) name = e.Name;
        }
    };
    if (sound) look(s.Sounds);
    else look(s.Masks);
    // Adding the entry and assigning it to the items are undone together; undoing one alone could
    // leave items naming an entry that is gone.
    undo_.beginMacro(sound ? tr("Use an enter sound") : tr("Use a mask"));
    if (name.empty()) {
        // A new entry named after its file, made unique among the show's names.
        const std::string stem = fs::path(file).stem().string(), base = stem.empty() ? (sound ? "sound" : "mask") : stem;
        name = base;
        // With "frame" and "frame-2" taken, a further file called frame gets "frame-3".
        for (int n = 2; names.count(name); ++n) name = base + "-" + std::to_string(n);
        EditSettings(sound ? tr("Add a sound") : tr("Add a mask"), [&](ManifestSettings& settings) {
            if (sound) settings.Sounds.push_back({path, name, {}, {}});
            else settings.Masks.push_back({path, name, {}, {}});
        });
    }
    EditImages(rows, sound ? tr("Change Enter sound") : tr("Change Mask"), [&](ManifestImage& image) {
        (sound ? image.EnterSound : image.Mask) = name;
    });
    undo_.endMacro();
    return name;
}

void ShowDocument::RemoveImages(QList<int> rows) {
    const std::vector<int> sorted = Sorted(rows, rowCount());
    if (sorted.empty()) return;
    // The items need not be passed in: pushing runs the removal at once, and the command keeps
    // what it took out.
    undo_.push(new RowsCommand(*this, sorted, {}, false, tr("Remove %n item(s)", nullptr, static_cast<int>(sorted.size()))));
}

// destination is a gap in the present order: the items go before the row that has this number now,
// and rowCount() means the end. With five items, moving rows 0 and 3 to 2 gives the order {1, 0,
// 3, 2, 4}.
void ShowDocument::MoveImages(QList<int> rows, int destination) {
    const std::vector<int> moving = Sorted(rows, rowCount());
    if (moving.empty()) return;
    destination = std::clamp(destination, 0, rowCount());
    std::vector<int> order;
    const std::set<int> set(moving.begin(), moving.end());
    // Runs one past the last row so that a destination at the end is met too.
    for (int r = 0; r <= rowCount(); ++r) {
        if (r == destination) order.insert(order.end(), moving.begin(), moving.end());
        if (r < rowCount() && !set.count(r)) order.push_back(r);
    }
    std::vector<int> same(order.size());
    std::iota(same.begin(), same.end(), 0);
    // A drop that leaves the items where they are makes no undo step.
    if (order == same) return;
    undo_.push(new OrderCommand(*this, order, tr("Move %n item(s)", nullptr, static_cast<int>(moving.size()))));
}

void ShowDocument::EditImages(const QList<int>& rows, const QString& what,
                              const std::function<void(ManifestImage&)>& edit, int mergeId) {
    // The function edits copies, never the manifest itself, so the views learn of the change
    // through the command. When no copy differs, no step is made.
    const std::vector<int> sorted = Sorted(rows, rowCount());
    std::vector<ManifestImage> before, after;
    for (int r : sorted) {
        before.push_back(manifest_.Images[static_cast<size_t>(r)]);
        after.push_back(before.back());
        edit(after.back());
    }
    if (before == after) return;
    undo_.push(new ItemsCommand(*this, sorted, before, after, mergeId < 0 ? -1 : 100000 + mergeId, what));
}

void ShowDocument::EditSettings(const QString& what, const std::function<void(ManifestSettings&)>& edit, int mergeId) {
    // The settings are copied whole, edited and compared; an edit without effect leaves neither an
    // undo step nor a signal.
    ManifestSettings after = manifest_.Settings;
    edit(after);
    if (after == manifest_.Settings) return;
    undo_.push(new SettingsCommand(*this, manifest_.Settings, after, mergeId, what));
}

// ---- raw changes ----

void ShowDocument::ApplyOrder(const std::vector<int>& order) {
    emit layoutAboutToBeChanged();
    std::vector<ManifestImage> images;
    images.reserve(order.size());
    std::vector<int> newRowOf(order.size());
    // order must name each row exactly once. The items are moved out, so a row named twice would
    // give an emptied item the second time.
    for (size_t i = 0; i < order.size(); ++i) {
        images.push_back(std::move(manifest_.Images[static_cast<size_t>(order[i])]));
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    manifest_.Images = std::move(images);
    // Views keep selection and current item as persistent indexes. These are led to the new rows
    // between the two layout signals; otherwise the selection would stay on the old row numbers
    // and show other items.
    QModelIndexList from = persistentIndexList(), to;
    for (const QModelIndex& i : from) to.push_back(index(newRowOf[static_cast<size_t>(i.row())]));
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

void ShowDocument::InsertRaw(int row, const std::vector<ManifestImage>& images) {
    if (images.empty()) return;
    // Qt wants the last new row itself, not the one after it: two items at row 3 are announced as
    // 3 to 4. An empty list has no such range and returned above.
    beginInsertRows({}, row, row + static_cast<int>(images.size()) - 1);
    manifest_.Images.insert(manifest_.Images.begin() + row, images.begin(), images.end());
    endInsertRows();
}

// rows must be ascending, with one image for each. They are places in the finished list, so the
// lowest run goes in first: for {1, 2, 5}, rows 1 and 2 are filled before 5 can be the right
// place.
void ShowDocument::InsertRawAt(const std::vector<int>& rows, const std::vector<ManifestImage>& images) {
    // Runs of consecutive rows go in as one block.
    for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
        InsertRaw(rows[i], std::vector<ManifestImage>(images.begin() + static_cast<long>(i), images.begin() + static_cast<long>(end)));
        i = end;
    }
}

std::vector<ManifestImage> ShowDocument::RemoveRaw(const std::vector<int>& rows) {
    std::vector<ManifestImage> removed(rows.size());
    // Works from the back, so that a removal does not shift the rows still to come: {1, 2, 5}
    // removes 5, then 1 and 2 as one block. The result still follows the order of rows, as
    // InsertRawAt needs it for undo.
    for (size_t end = rows.size(); end > 0;) {
        size_t start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1) --start;
        beginRemoveRows({}, rows[start], rows[end - 1]);
        auto first = manifest_.Images.begin() + rows[start];
        std::move(first, first + static_cast<long>(end - start), removed.begin() + static_cast<long>(start));
        manifest_.Images.erase(first, first + static_cast<long>(end - start));
        endRemoveRows();
        end = start;
    }
    return removed;
}

void ShowDocument::ReplaceRaw(const std::vector<int>& rows, const std::vector<ManifestImage>& images) {
    for (size_t i = 0; i < rows.size(); ++i) manifest_.Images[static_cast<size_t>(rows[i])] = images[i];
    // Reports one range from the first to the last row, which takes in unchanged rows between
    // them. This counts on rows being ascending.
    if (!rows.empty()) emit dataChanged(index(rows.front()), index(rows.back()));
}

void ShowDocument::SetSettingsRaw(const ManifestSettings& settings) {
    manifest_.Settings = settings;
    emit settingsChanged();
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));  // mask and sound names
}

// ---- the model ----

int ShowDocument::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(manifest_.Images.size());
}

QVariant ShowDocument::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ManifestImage& image = manifest_.Images[static_cast<size_t>(index.row())];
    const QString path = QString::fromStdString(Resolve(image.File));
    switch (role) {
        case Qt::DisplayRole: {
            const QString name = QFileInfo(path).fileName();
            // The number is the place in the show counted from 1, not a part of the name, so it
            // changes when items move.
            return QString::number(index.row() + 1) + "  " + name;
        }
        case Qt::DecorationRole:
            if (thumbnails_) return thumbnails_->Thumbnail(path);
            return {};
        case FaultRole:
            if (thumbnails_) return thumbnails_->Fault(path);
            return {};
        case Qt::ToolTipRole: {
            QString tip = path;
            if (!image.Entry.CaptionText.empty()) tip += "\n" + tr("Caption: %1").arg(QString::fromStdString(image.Entry.CaptionText));
            if (thumbnails_) {
                const QString fault = thumbnails_->Fault(path);
                if (!fault.isEmpty()) tip += "\n" + tr("Cannot go into the show: %1").arg(fault);
            }
            return tip;
        }
        case PathRole: return path;
        default: return {};
    }
}

Qt::ItemFlags ShowDocument::flags(const QModelIndex& index) const {
    // The empty space of the grid, an invalid index, accepts drops as well; dropMimeData then adds
    // at the end.
    const Qt::ItemFlags base = Qt::ItemIsDropEnabled;
    if (!index.isValid()) return base;
    return base | Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList ShowDocument::mimeTypes() const { return {kRowsMime, "text/uri-list"}; }

QMimeData* ShowDocument::mimeData(const QModelIndexList& indexes) const {
    auto* data = new QMimeData;
    QStringList rows;
    QList<QUrl> urls;
    std::vector<int> sorted;
    for (const QModelIndex& i : indexes) sorted.push_back(i.row());
    // A selection can come in the order of clicking. Sorting gives the rows and the file addresses
    // in the order of the show.
    std::sort(sorted.begin(), sorted.end());
    for (int r : sorted) {
        rows.append(QString::number(r));
        urls.append(QUrl::fromLocalFile(QString::fromStdString(Resolve(manifest_.Images[static_cast<size_t>(r)].File))));
    }
    // The owner's address keeps rows dragged to another editor window from being taken as ours.
    data->setData(kRowsMime, (QString::number(reinterpret_cast<quintptr>(this)) + ";" + rows.join(',')).toUtf8());
    data->setUrls(urls);
    return data;
}

bool ShowDocument::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
    return data->hasFormat(kRowsMime) || data->hasUrls();
}

bool ShowDocument::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
    if (action == Qt::IgnoreAction) return true;
    // Dropped on an item: before it.
    if (row < 0) row = parent.isValid() ? parent.row() : rowCount();
    if (data->hasFormat(kRowsMime)) {
        const QList<QByteArray> parts = data->data(kRowsMime).split(';');
        // Only rows from this very document are moved. Those from another one fall through to the
        // file addresses that mimeData also supplies and are added as files.
        if (parts.size() == 2 && parts[0] == QByteArray::number(reinterpret_cast<quintptr>(this))) {
            QList<int> rows;
            for (const QByteArray& r : parts[1].split(',')) rows.append(r.toInt());
            MoveImages(rows, row);
            return true;
        }
    }
    if (!data->hasUrls()) return false;
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    // Addresses that are not local files were left out above. The result is true only when items
    // were added.
    return AddFiles(paths, row) > 0;
}

Qt::DropActions ShowDocument::supportedDropActions() const { return Qt::MoveAction | Qt::CopyAction; }
Qt::DropActions ShowDocument::supportedDragActions() const { return Qt::MoveAction; }

// Changes the given manifest directly, without an undo step, so that its first item is the one at
// row. An invalid row counts as 0. The way depends on DisplayOrder, since rotating the list is
// used only for values other than 1 and 2.
void StartShowAtItem(ShowManifest& manifest, int row) {
    std::vector<ManifestImage>& items = manifest.Images;
    if (row < 0 || row >= static_cast<int>(items.size())) row = 0;
    const int32_t order = manifest.Settings.HeaderInt("DisplayOrder").value_or(0);
    if (items.size() < 2 || (order != 1 && order != 2)) {
        // Keeps the cyclic order: A B C with row 2 becomes C A B. IntroItem is cleared along with
        // it.
        std::rotate(items.begin(), items.begin() + row, items.end());
        manifest.Settings.SetHeaderInt("IntroItem", 0);
        return;
    }
    // A show that had an intro item loses it to a copy of the chosen one: A B C with row 2 becomes
    // C B C. Without one, a copy goes in front and the list grows: C A B C. The chosen item also
    // keeps its own place.
    const bool hadIntro = manifest.Settings.HeaderInt("IntroItem").value_or(0) != 0;
    if (hadIntro && row != 0) items.front() = items[static_cast<size_t>(row)];
    else if (!hadIntro) items.insert(items.begin(), ManifestImage(items[static_cast<size_t>(row)]));
    manifest.Settings.SetHeaderInt("IntroItem", 1);
}

}  // namespace qs::tool
