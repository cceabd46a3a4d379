#include "PictureCheck.h"

#include <QtGlobal>
#include <atomic>
#include <filesystem>
#include <thread>

#include "Commands.h"
#include "PictureImport.h"
#include "display/ItemKinds.h"
#include "display/PictureReader.h"
#include "platform/QtPictureDecoder.h"

namespace qs::tool {

namespace {

// Image readers report damage on Qt's log as well (libpng's "Not a PNG file"); the check reports
// it once, in its own line, so their messages stay quiet while it runs.
class QuietImageReaders {
public:
    QuietImageReaders() : previous_(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
    ~QuietImageReaders() { qInstallMessageHandler(previous_); }
    QuietImageReaders(const QuietImageReaders&) = delete;
    QuietImageReaders& operator=(const QuietImageReaders&) = delete;

private:
    QtMessageHandler previous_;
};

// A decoder's message without the path it was given: the path is ours, the reason is theirs.
std::string ReasonOf(const std::string& message, const std::string& path) {
    const std::string prefix = path + ": ";
    return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

// Empty when the player can decode the picture, else why not.
std::string PictureFault(const PictureReader& reader, const std::string& path, const std::string& extension) {
    std::error_code ec;
    // The reader refuses symlinks (it reads our own temporary files); the author's may be links.
    const std::string real = std::filesystem::canonical(path, ec).string();
    if (ec) return "cannot read the file";
    if (std::filesystem::file_size(real, ec) == 0 && !ec) return "empty file";
    try {
        // Decoding at the smallest size the decoder allows checks the whole file cheaply.
        reader.Read(real, extension, [](PictureSize) { return PictureSize{1, 1}; });
        return {};
    } catch (const PictureError& e) {
        std::string reason = ReasonOf(e.what(), real);
        if (reason.find("too large") != std::string::npos)
            reason += " (the player shows pictures up to " + std::to_string(kMaxPicturePixels / 1'000'000) +
                      " megapixels)";
        return reason;
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

std::string AuthorName(const std::string& manifestPath, const std::string& file) {
    const std::filesystem::path base = std::filesystem::path(manifestPath).parent_path();
    const std::filesystem::path relative = std::filesystem::path(file).lexically_normal().lexically_relative(
        base.empty() ? std::filesystem::path(".") : base.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return file;
    return relative.string();
}

std::vector<std::string> CheckPictures(const std::string& manifestPath, const std::vector<ManifestPicture>& pictures,
                                       int threads, const std::function<void()>& checked) {
    const QuietImageReaders quiet;
    // Each picture's fault, found on the worker threads; reported below in manifest order.
    std::vector<std::string> faults(pictures.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        QtPictureDecoder qtDecoder;
        const PictureReader reader(&qtDecoder);
        for (size_t i = next++; i < pictures.size(); i = next++) {
            const ManifestPicture& p = pictures[i];
            const bool item = p.Key.rfind("images[", 0) == 0;
            const ItemKind kind = ItemKindOf(p.Extension);
            if (item && (kind == ItemKind::Video || kind == ItemKind::Flash)) {
                // Clips and movies are played by their players; only an empty one is certainly wrong.
                std::error_code ec;
                if (std::filesystem::file_size(p.Path, ec) == 0 && !ec) faults[i] = "empty file";
            } else if (!(item && IsConvertedPictureExtension(p.Extension))) {
                faults[i] = PictureFault(reader, p.Path, p.Extension);
            }
            if (checked) checked();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < std::min<int>(threads, static_cast<int>(pictures.size())); ++t) workers.emplace_back(work);
    work();
    for (std::thread& t : workers) t.join();

    std::vector<std::string> warnings;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const ManifestPicture& p = pictures[i];
        if (faults[i].empty()) continue;
        const std::string where = manifestPath + ": " + p.Key + " (" + AuthorName(manifestPath, p.Path) + "): ";
        const ItemKind kind = ItemKindOf(p.Extension);
        if (p.Key.rfind("images[", 0) == 0 && (kind == ItemKind::Video || kind == ItemKind::Flash)) {
            warnings.push_back(where + "empty file; the show shows the background in its place");
            continue;
        }
        if (p.ShowNeedsIt) throw InputError(where + faults[i]);
        warnings.push_back(where + faults[i] + "; the show runs without it");
    }
    return warnings;
}

}  // namespace qs::tool
