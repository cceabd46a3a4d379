#pragma once
// Thumbnails of the show's pictures, made on worker threads from reduced-size decodes (TurboJPEG
// decodes a JPEG at 1/2 .. 1/8 of its size), the ones on the screen first; then each picture is
// checked with build's own check, one at a time, so the grid can mark what cannot go in.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qs::tool {

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    // edge: the longest side of a thumbnail in pixels. workers 0: one per core.
    explicit ThumbnailCache(int edge, int workers = 0, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The thumbnail, or a null image while it is made (asked for ahead of all others).
    QImage Thumbnail(const QString& path);
    // Why the picture cannot go into a show ("" when it can or is not checked yet).
    QString Fault(const QString& path) const;
    bool Checked(const QString& path) const;
    // Makes thumbnails for all paths (after those Thumbnail asks for), then checks them.
    void Want(const QStringList& paths);
    bool Has(const QString& path) const { return images_.contains(path); }  // made (or failed)
    int Edge() const { return edge_; }
    int Made() const;     // thumbnails made (failed decodes included)
    // The pictures whose thumbnail or check arrived since the last call.
    QStringList TakeFresh();
    int Waiting() const;  // thumbnails asked for and not yet made

    // A thumbnail of a file at any edge, as the workers make them. Any thread.
    static QImage MakeThumbnail(const QString& path, int edge);
    // build's check of one picture: "" when the player can show it, else the reason. Any thread,
    // one call at a time.
    static QString CheckPicture(const QString& path);

signals:
    void Ready();    // thumbnails or checks arrived (coalesced)
    void AllMade();  // no thumbnail waits any more

private:
    void Work(bool checker);
    void Deliver(const QString& path, const QImage& image);
    void DeliverFault(const QString& path, const QString& fault);

    const int edge_;
    QHash<QString, QImage> images_;
    QHash<QString, QString> faults_;
    QStringList fresh_;
    QTimer notify_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QString> thumbs_, checks_;
    std::set<QString> queued_;   // in thumbs_ or being made
    std::set<QString> checking_; // in checks_ or being checked
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qs::tool
