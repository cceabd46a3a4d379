/*
 * Makes small pictures of image files on background threads, then checks each file for faults, and
 * reports both to the thread the cache object lives on. A request puts a path in a queue, a worker
 * makes the thumbnail, and a queued call brings it back to be stored, which in turn queues the
 * check. The queues and the sets of pending paths are shared and need mutex_. The finished images,
 * faults and fresh paths are used without a lock, so the public calls belong on the object's own
 * thread.
 */
#include "editor/ThumbnailCache.h"

#include <turbojpeg.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <algorithm>
#include <utility>

#include "Commands.h"
#include "PictureCheck.h"
#include "display/JpegOrientation.h"

namespace qs::tool {

namespace {

// Judges by suffix alone. A file of another format named .jpg fails in TurboJPEG and is then read
// by QImageReader.
bool IsJpeg(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "jpg" || suffix == "jpeg" || suffix == "jpe" || suffix == "jfif";
}

// Pixels as stored turned as the EXIF orientation says, as build stores them.
QImage Upright(QImage image, int orientation) {
    QTransform turn;
    switch (orientation) {
        case 2: return image.mirrored(true, false);
        case 3: return image.transformed(turn.rotate(180));
        case 4: return image.mirrored(false, true);
        // Orientation 5 is a flip across the main diagonal: the quarter turn takes the top left
        // pixel to the top right, and the mirroring brings it back.
        case 5: return image.transformed(turn.rotate(90)).mirrored(true, false);
        case 6: return image.transformed(turn.rotate(90));
        case 7: return image.transformed(turn.rotate(270)).mirrored(true, false);
        case 8: return image.transformed(turn.rotate(270));
        default: return image;
    }
}

// The JPEG decoded at the smallest scale TurboJPEG offers whose longest side is still edge or
// more: a 12-megapixel photo at 1/8 is 500 x 375, a sixty-fourth of the work.
QImage JpegThumbnail(const QByteArray& bytes, int edge) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return {};
    QImage image;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj, data, size, &width, &height, &subsampling, &colourspace) == 0 && width > 0 && height > 0) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        // Starting from full size means an enlarging factor never wins. For 4000 x 3000 and edge
        // 600, 1/8 gives 500 and is too small, so 1/4 with 1000 x 750 is taken.
        int bestW = width, bestH = height;
        for (int i = 0; i < count; ++i) {
            const int w = TJSCALED(width, factors[i]), h = TJSCALED(height, factors[i]);
            if (std::max(w, h) >= edge && w * h < bestW * bestH) bestW = w, bestH = h;
        }
        image = QImage(bestW, bestH, QImage::Format_RGB888);
        // QImage pads its rows to four bytes, so the row length must be passed. A warning that is
        // not fatal keeps the pixels decoded so far.
        if (tjDecompress2(tj, data, size, image.bits(), bestW, static_cast<int>(image.bytesPerLine()), bestH, TJPF_RGB,
                          TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0 &&
            tjGetErrorCode(tj) == TJERR_FATAL)
            image = QImage();
    }
    tjDestroy(tj);
    return image;
}

}  // namespace

ThumbnailCache::ThumbnailCache(int edge, int workers, QObject* parent) : QObject(parent), edge_(edge) {
    notify_.setSingleShot(true);
    // The timer is not restarted while it runs, so a steady stream of results is announced about
    // every 30 ms instead of being put off.
    notify_.setInterval(30);
    connect(&notify_, &QTimer::timeout, this, [this] {
        emit Ready();
        if (Waiting() == 0) emit AllMade();
    });
    const int count = workers > 0 ? workers : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // Only the first worker takes checks, so at most one picture is checked at a time.
    for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { Work(i == 0); });
}

ThumbnailCache::~ThumbnailCache() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The workers use the members, so they must end before these are destroyed. Each finishes the
    // item in hand first, and leaves what is still queued.
    for (std::thread& t : threads_) t.join();
}

QImage ThumbnailCache::Thumbnail(const QString& path) {
    if (auto it = images_.constFind(path); it != images_.cend()) return *it;
    {
        std::lock_guard lock(mutex_);
        auto waiting = std::find(thumbs_.begin(), thumbs_.end(), path);
        // A path asked for again moves to the front, so the latest request is made first.
        if (waiting != thumbs_.end()) thumbs_.erase(waiting);
        else if (queued_.count(path)) return {};  // being made
        thumbs_.push_front(path);
        queued_.insert(path);
    }
    wake_.notify_one();
    return {};
}

QString ThumbnailCache::Fault(const QString& path) const { return faults_.value(path); }
bool ThumbnailCache::Checked(const QString& path) const { return faults_.contains(path); }

void ThumbnailCache::Want(const QStringList& paths) {
    {
        std::lock_guard lock(mutex_);
        // These go to the back, behind what Thumbnail() asked for. The insert into queued_ also
        // drops duplicates within paths.
        for (const QString& path : paths)
            if (!images_.contains(path) && queued_.insert(path).second) thumbs_.push_back(path);
    }
    wake_.notify_all();
}

int ThumbnailCache::Made() const { return static_cast<int>(images_.size()); }

int ThumbnailCache::Waiting() const {
    std::lock_guard lock(mutex_);
    // Counts paths until their thumbnail is delivered, including those being made. Pending checks
    // are not counted, so AllMade can come before them.
    return static_cast<int>(queued_.size());
}

void ThumbnailCache::Work(bool checker) {
    for (;;) {
        QString path;
        bool check = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !thumbs_.empty() || (checker && !checks_.empty()); });
            if (stop_) return;
            // Thumbnails go before checks. Other workers wake only for a thumbnail or to stop, so
            // only the checker reaches the else branch.
            if (!thumbs_.empty()) {
                path = thumbs_.front();
                thumbs_.pop_front();
            } else {
                path = checks_.front();
                checks_.pop_front();
                check = true;
            }
        }
        if (check) {
            const QString fault = CheckPicture(path);
            QMetaObject::invokeMethod(this, [this, path, fault] { DeliverFault(path, fault); }, Qt::QueuedConnection);
        } else {
            const QImage image = MakeThumbnail(path, edge_);
            QMetaObject::invokeMethod(this, [this, path, image] { Deliver(path, image); }, Qt::QueuedConnection);
        }
    }
}

QStringList ThumbnailCache::TakeFresh() { return std::exchange(fresh_, {}); }

void ThumbnailCache::Deliver(const QString& path, const QImage& image) {
    // A null image is stored too, so an unreadable file is not tried again at each request.
    images_.insert(path, image);
    fresh_.append(path);
    {
        std::lock_guard lock(mutex_);
        queued_.erase(path);
        if (!faults_.contains(path) && checking_.insert(path).second) checks_.push_back(path);
    }
    // Waking a single thread could pick a worker that takes no checks, and the checker would sleep
    // on.
    wake_.notify_all();
    if (!notify_.isActive()) notify_.start();
}

void ThumbnailCache::DeliverFault(const QString& path, const QString& fault) {
    // An empty fault is stored as well: that is how Checked() tells a picture without faults from
    // one not yet checked.
    faults_.insert(path, fault);
    // A path can thus turn fresh twice, once for its thumbnail and once for its check.
    fresh_.append(path);
    {
        std::lock_guard lock(mutex_);
        checking_.erase(path);
    }
    if (!notify_.isActive()) notify_.start();
}

QImage ThumbnailCache::MakeThumbnail(const QString& path, int edge) {
    QImage image;
    if (IsJpeg(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            image = JpegThumbnail(bytes, edge);
            if (!image.isNull()) {
                const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
                image = Upright(std::move(image), ExifOrientation({data, static_cast<size_t>(bytes.size())}));
            }
        }
    }
    if (image.isNull()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Reading at twice the edge leaves the smooth scaling below enough detail. With edge 128,
        // 1000 x 800 is read as 256 x 204 and ends as 128 x 102.
        if (size.isValid() && std::max(size.width(), size.height()) > edge * 2)
            reader.setScaledSize(size.scaled(edge * 2, edge * 2, Qt::KeepAspectRatio));
        image = reader.read();
    }
    if (image.isNull()) return image;
    if (std::max(image.width(), image.height()) > edge)
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Three bytes a pixel: 2 000 thumbnails of 128 x 96 hold 74 MB.
    return image.hasAlphaChannel() ? image : image.convertToFormat(QImage::Format_RGB888);
}

QString ThumbnailCache::CheckPicture(const QString& path) {
    const std::string file = path.toStdString();
    const std::string extension = "." + QFileInfo(path).suffix().toStdString();
    const std::string key = "images[0]";
    try {
        const std::vector<std::string> warnings = CheckPictures("", {{key, file, extension, true}});
        if (warnings.empty()) return {};
        return QString::fromStdString(warnings.front().substr(warnings.front().find("): ") + 3));
    } catch (const InputError& e) {
        // Keeps only what follows the first "): ", so "images[0] (a.png): too large" would become
        // "too large".
        const std::string message = e.what();
        const size_t at = message.find("): ");
        return QString::fromStdString(at == std::string::npos ? message : message.substr(at + 3));
    }
}

}  // namespace qs::tool
