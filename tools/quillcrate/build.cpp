// quillcrate build SHOW.toml -o OUT [--player PATH]: the player followed by the package the
// manifest describes, written as one show file.
#include <CLI/CLI.hpp>
#include <QBuffer>
#include <QImage>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "FolderManifest.h"
#include "Manifest.h"
#include "PictureCheck.h"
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

// The text every quillsaver binary carries (app/main.cpp), kept reversed here so that quillcrate
// itself does not carry it.
std::string PlayerMarker() {
    const std::string reversed = "1v:rekram-reyalp-revaslliuq";
    return std::string(reversed.rbegin(), reversed.rend());
}

// Whether the open file holds text anywhere; read in blocks that overlap by the text's length.
bool FileContains(std::ifstream& in, const std::string& text) {
    std::string window;
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        window.append(block.data(), static_cast<size_t>(in.gcount()));
        if (window.find(text) != std::string::npos) return true;
        window.erase(0, window.size() > text.size() ? window.size() - text.size() : 0);
    }
    return false;
}

// The player is appended as it stands and run as the show, so only a real quillsaver will do: an
// executable ELF file carrying our marker and no package yet (a built show is not a player).
void CheckPlayer(const std::string& player) {
    const std::string where = "player " + player + ": ";
    struct stat st {};
    if (::stat(player.c_str(), &st) != 0 || ::access(player.c_str(), R_OK) != 0)
        throw InputError(where + "cannot be read (give the quillsaver binary with --player)");
    if (!S_ISREG(st.st_mode)) throw InputError(where + "not a regular file");
    if (!(st.st_mode & S_IXUSR)) throw InputError(where + "not an executable file");
    std::ifstream in(player, std::ios::binary);
    char head[4] = {};
    if (!in.read(head, 4) || std::string(head, 4) != "\x7F" "ELF")
        throw InputError(where + "not a program (an ELF executable); give the quillsaver binary");
    if (!FileContains(in, PlayerMarker())) throw InputError(where + "not the quillsaver player");
    const auto size = static_cast<int64_t>(st.st_size);
    if (size >= kPackageTrailerSize) {
        std::string tail(kPackageMagic.size(), '\0');
        in.clear();
        in.seekg(size - static_cast<int64_t>(tail.size()));
        if (in.read(tail.data(), static_cast<std::streamsize>(tail.size())) && tail == kPackageMagic)
            throw InputError(where + "is a built show, not the bare player");
    }
}

// JPEGs go in upright unless the command line or the manifest keeps them as they are.
Payload ImagePayload(const ImageFile& file, bool keepOrientation) {
    try {
        // A file that cannot be read is reported as any unreadable item file is.
        struct stat st {};
        if (keepOrientation || file.KeepOrientation || ::stat(file.Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Payload::FromFile(file.Path, file.Compress);
    } catch (const PackageBuildError& e) {
        throw InputError(file.Key + ".file: " + e.what());
    }
    UprightPayload upright = UprightImagePayload(file.Path, file.Extension, file.Compress);
    if (upright.FromOrientation != 1)
        std::cout << file.Key << ": " << file.Path << " turned upright from EXIF orientation "
                  << upright.FromOrientation << (upright.Lossless ? " (lossless)" : " (re-encoded)") << "\n";
    return std::move(upright.Data);
}

// A manifest file, or a folder read as `quillcrate new` would write its manifest.
PackageBuilder LoadShow(const BuildOptions& o, const ManifestOptions& manifestOptions, ManifestReport& report) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.manifest, ec)) return LoadManifest(o.manifest, manifestOptions, &report);
    const FolderManifest manifest = MakeFolderManifest(o.manifest, o.manifest, {o.captions});
    for (const std::string& skipped : manifest.Skipped) std::cerr << "quillcrate: skipped " << skipped << "\n";
    return LoadManifestText(manifest.Text, o.manifest + " (folder)", o.manifest, manifestOptions, &report);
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
    CheckPlayer(player);
    if (SameFile(player, o.out)) throw InputError("the output " + o.out + " is the player itself");
    ManifestOptions manifestOptions;
    manifestOptions.ImagePayload = [&o](const ImageFile& file) { return ImagePayload(file, o.keepOrientation); };
    manifestOptions.MetafileMask = MetafileMaskPayload;
    ManifestReport report;
    PackageBuilder builder = LoadShow(o, manifestOptions, report);
    if (builder.FinalHeader().ImageCount == 0)
        throw InputError(o.manifest + ": images: the show has no items (add an [[images]] entry)");
    for (const std::string& warning : CheckPictures(o.manifest, report.Pictures))
        std::cerr << "quillcrate: warning: " << warning << "\n";
    for (const std::string& note : report.Notes) std::cout << o.manifest << ": " << note << "\n";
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
