// quillcrate build SHOW.toml -o OUT [--player PATH]: the player followed by the package the
// manifest describes, written as one show file.
#include <CLI/CLI.hpp>
#include <QBuffer>
#include <QImage>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "FolderManifest.h"
#include "Manifest.h"
#include "Upright.h"
#include "display/MetafileDecoder.h"
#include "platform/MetafileChild.h"

namespace qs::tool {

namespace {

struct BuildOptions {
    std::string manifest, out, player;
    bool keepOrientation = false, captions = false;
};

// A one-line bar on standard error, redrawn only when the percentage changes.
class ProgressBar {
public:
    void operator()(int64_t done, int64_t total) {
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent == last_) return;
        last_ = percent;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), percent);
        if (percent == 100) std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }

private:
    static constexpr int kWidth = 40;
    int last_ = -1;
};

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// JPEGs go in upright unless the command line or the manifest keeps them as they are.
Payload ImagePayload(const ImageFile& file, bool keepOrientation) {
    if (keepOrientation || file.KeepOrientation) {
        try {
            return Payload::FromFile(file.Path, file.Compress);
        } catch (const PackageBuildError& e) {
            throw InputError(file.Key + ": " + e.what());
        }
    }
    UprightPayload upright = UprightImagePayload(file.Path, file.Extension, file.Compress);
    if (upright.FromOrientation != 1)
        std::cout << file.Key << ": " << file.Path << " turned upright from EXIF orientation "
                  << upright.FromOrientation << (upright.Lossless ? " (lossless)" : " (re-encoded)") << "\n";
    return std::move(upright.Data);
}

// A manifest file, or a folder read as `quillcrate new` would write its manifest.
PackageBuilder LoadShow(const BuildOptions& o, const ManifestOptions& manifestOptions) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.manifest, ec)) return LoadManifest(o.manifest, manifestOptions);
    const FolderManifest manifest = MakeFolderManifest(o.manifest, o.manifest, {o.captions});
    for (const std::string& skipped : manifest.Skipped) std::cerr << "quillcrate: skipped " << skipped << "\n";
    return LoadManifestText(manifest.Text, o.manifest + " (folder)", o.manifest, manifestOptions);
}

// A WMF or EMF mask drawn at its natural size by the metafile child, stored as PNG.
Payload MetafileMaskPayload(const std::string& key, const std::string& path, Compression compression) {
    MetafileDecoder decoder(MetafileHelper());
    DecodedPicture picture;
    try {
        picture = decoder.Decode(path, PictureFormat::Metafile, {});
    } catch (const PictureError& e) {
        throw InputError(key + ": " + e.what());
    }
    const Bitmap32& pixels = picture.Pixels;
    const QImage image(reinterpret_cast<const uchar*>(pixels.Bits()), pixels.Width(), pixels.Height(),
                       static_cast<qsizetype>(pixels.Width()) * 4, QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw InputError(key + ": cannot convert the mask to PNG");
    return Payload::FromBytes(std::vector<uint8_t>(png.begin(), png.end()), compression);
}

void Build(const BuildOptions& o) {
    const std::string player = o.player.empty() ? DefaultPlayer() : o.player;
    if (player.empty()) throw InputError("no quillsaver player found next to quillcrate, installed or on PATH (give it with --player)");
    if (::access(player.c_str(), R_OK) != 0)
        throw InputError("player " + player + " cannot be read (give it with --player)");
    if (SameFile(player, o.out)) throw InputError("the output " + o.out + " is the player itself");
    ManifestOptions manifestOptions;
    manifestOptions.ImagePayload = [&o](const ImageFile& file) { return ImagePayload(file, o.keepOrientation); };
    manifestOptions.MetafileMask = MetafileMaskPayload;
    PackageBuilder builder = LoadShow(o, manifestOptions);
    PackageBuilder::Progress progress;
    if (::isatty(STDERR_FILENO)) progress = ProgressBar();
    try {
        builder.WriteShow(o.out, player, progress);
    } catch (const PackageBuildError& e) {
        throw InputError(e.what());
    }
    const PackageHeader h = builder.FinalHeader();
    std::cout << o.out << ": " << h.ImageCount << " images, " << h.MaskCount << " masks, " << h.SoundCount
              << " sounds, " << h.MelodyCount << " melodies, package " << h.PackageSize << " bytes\n";
}

}  // namespace

void AddBuildCommand(CLI::App& app) {
    auto o = std::make_shared<BuildOptions>();
    CLI::App* cmd = app.add_subcommand("build", "Build a show from a TOML manifest or a folder");
    cmd->add_option("SHOW.toml", o->manifest,
                    "The manifest (format: docs/manifest.md), or a folder of pictures, GIFs, videos and music")
        ->required();
    cmd->add_option("-o,--output", o->out, "The show file to write")->required();
    cmd->add_option("--player", o->player, "The player binary (default: quillsaver next to quillcrate, else the installed one)");
    cmd->add_flag("--captions", o->captions, "With a folder: caption each item with its file name");
    cmd->add_flag("--keep-orientation", o->keepOrientation,
                  "Store JPEGs as they are instead of turning them upright by their EXIF orientation");
    cmd->callback([o] { Build(*o); });
}

}  // namespace qs::tool
