// quillcrate build SHOW.toml -o OUT [--player PATH]: the player followed by the package the
// manifest describes, written as one show file.
#include <CLI/CLI.hpp>
#include <QBuffer>
#include <QImage>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <cstring>
#include <memory>
#include <thread>

#include "BuildProgress.h"
#include "Commands.h"
#include "FolderManifest.h"
#include "ImageWorkers.h"
#include "Manifest.h"
#include "PictureCheck.h"
#include "PictureImport.h"
#include "Upright.h"
#include "display/ItemKinds.h"
#include "display/MetafileDecoder.h"
#include "platform/MetafileChild.h"

namespace qs::tool {

namespace {

struct BuildOptions {
    std::string manifest, out, player;
    bool keepOrientation = false, keepColors = false, captions = false;
    int jobs = 0;  // 0: every CPU this process may run on
};

int UsableCpus() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The decoders take and free buffers of tens of MB for every photo. By default those are mapped
// afresh each time and every page faulted in again, and the threads then queue on the process's
// memory map: keep them in the heap for reuse instead (a short-lived tool; 12-MP photos need 24 MB).
void KeepPictureBuffers() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest allowed value
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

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

// A picture goes in as the player reads it: converted from a format it does not read or from a
// colour profile other than sRGB, and turned upright unless the command line or the manifest
// keeps it as it is. Runs on a worker thread.
MadeImage MakeImage(const ImageFile& file, const BuildOptions& o) {
    MadeImage made;
    try {
        // A file that cannot be read is reported as any unreadable item file is.
        struct stat st {};
        if (::stat(file.Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            made.Stored.Data = Payload::FromFile(file.Path, file.Compress);
            return made;
        }
        const bool keepOrientation = o.keepOrientation || file.KeepOrientation;
        if (ItemKindOf(file.Extension) == ItemKind::Picture) {
            std::optional<ImportedPicture> imported;
            try {
                imported = ImportPicture(file.Path, file.Extension, {keepOrientation, o.keepColors});
            } catch (const PictureError& e) {
                // A JPEG or PNG the player reads is left for the picture check to judge as it is.
                if (IsConvertedPictureExtension(file.Extension))
                    throw InputError(o.manifest + ": " + file.Key + " (" + AuthorName(o.manifest, file.Path) + "): " + e.what());
            }
            if (imported) {
                made.Stored = {MadePayload(std::move(imported->Bytes), file.Compress), imported->Extension};
                if (!imported->Note.empty()) made.Notes.push_back(file.Key + ": " + file.Path + ": " + imported->Note);
                return made;
            }
        }
        if (keepOrientation) {
            made.Stored.Data = Payload::FromFile(file.Path, file.Compress);
            return made;
        }
    } catch (const PackageBuildError& e) {
        throw InputError(file.Key + ".file: " + e.what());
    }
    UprightPayload upright = UprightImagePayload(file.Path, file.Extension, file.Compress);
    if (upright.FromOrientation != 1)
        made.Notes.push_back(file.Key + ": " + file.Path + " turned upright from EXIF orientation " +
                             std::to_string(upright.FromOrientation) + (upright.Lossless ? " (lossless)" : " (re-encoded)"));
    made.Stored.Data = std::move(upright.Data);
    return made;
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

// The show file while it is written: a temporary file beside the output, renamed into place when
// whole. Ctrl-C, a hang-up or a kill removes it, so no partial show is ever left behind.
char partialPath[4096];
volatile sig_atomic_t havePartial = 0;

void RemovePartialAndStop(int signal) {
    if (havePartial) ::unlink(partialPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = RemovePartialAndStop;
    sigemptyset(&action.sa_mask);
    for (const int s : kStopSignals) ::sigaction(s, &action, nullptr);
}

// The stop signals held back while the temporary name is made known or given up.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : kStopSignals) sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
};

void CopyPlayer(const std::string& player, const PackageBuilder::Sink& sink) {
    const UniqueFd in = OpenForReading(player);
    const int64_t size = FileSize(player);
    if (!in.Valid()) throw InputError("player " + player + ": " + ErrnoText(errno));
    std::vector<uint8_t> block(1 << 20);
    for (int64_t at = 0; at < size;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block.size()), size - at));
        if (!ReadExactAt(in.Get(), block.data(), n, at)) throw InputError("player " + player + ": cannot be read");
        sink(std::span<const uint8_t>(block.data(), n));
        at += static_cast<int64_t>(n);
    }
}

void WriteShow(const PackageBuilder& builder, const std::string& player, const std::string& out, BuildProgress& progress) {
    std::string temp = out + ".partial-XXXXXX";
    UniqueFd fd;
    {
        const HeldSignals held;
        fd = UniqueFd(::mkostemp(temp.data(), O_CLOEXEC));
        if (!fd.Valid()) throw InputError("cannot create " + out + ": " + ErrnoText(errno));
        if (temp.size() < sizeof partialPath) {
            std::memcpy(partialPath, temp.c_str(), temp.size() + 1);
            havePartial = 1;
        }
    }
    try {
        const PackageBuilder::Sink sink = [&](std::span<const uint8_t> b) {
            if (!WriteAll(fd.Get(), b.data(), b.size())) throw InputError("cannot write " + out + ": " + ErrnoText(errno));
        };
        CopyPlayer(player, sink);
        progress.Begin("written", 0, builder.PackageSize());
        try {
            builder.Write(sink, [&](int64_t done, int64_t) { progress.Written(done); });
        } catch (const PackageBuildError& e) {
            throw InputError(e.what());
        }
        if (::fchmod(fd.Get(), 0755) != 0 || ::fsync(fd.Get()) != 0)
            throw InputError("cannot write " + out + ": " + ErrnoText(errno));
        fd = UniqueFd();
        const HeldSignals held;
        if (::rename(temp.c_str(), out.c_str()) != 0) throw InputError("cannot write " + out + ": " + ErrnoText(errno));
        havePartial = 0;
    } catch (...) {
        const HeldSignals held;
        ::unlink(temp.c_str());
        havePartial = 0;
        throw;
    }
}

void Build(const BuildOptions& o) {
    const std::string player = o.player.empty() ? DefaultPlayer() : o.player;
    if (player.empty()) throw InputError("no quillsaver player found next to quillcrate, installed or on PATH (give it with --player)");
    CheckPlayer(player);
    if (SameFile(player, o.out)) throw InputError("the output " + o.out + " is the player itself");
    CatchStopSignals();
    KeepPictureBuffers();
    const int threads = o.jobs > 0 ? o.jobs : UsableCpus();
    BuildProgress progress(::isatty(STDERR_FILENO), threads);
    int pictures = 0;
    ImageWorkers workers(
        threads, [&o](const ImageFile& file) { return MakeImage(file, o); },
        [&progress](const ImageFile& file) { progress.Step(FileSize(file.Path)); });
    ManifestOptions manifestOptions;
    manifestOptions.PrepareImages = [&](const std::vector<ImageFile>& files) {
        int64_t bytes = 0;
        for (const ImageFile& f : files) bytes += FileSize(f.Path);
        pictures = static_cast<int>(files.size());
        progress.Begin("items", pictures, bytes);
        workers.Start(files);
    };
    manifestOptions.ImagePayload = [&](const ImageFile& file) {
        MadeImage made = workers.Take(file);
        for (const std::string& note : made.Notes) progress.Print(note, stdout);
        return std::move(made.Stored);
    };
    manifestOptions.MetafileMask = MetafileMaskPayload;
    ManifestReport report;
    PackageBuilder builder = LoadShow(o, manifestOptions, report);
    if (builder.FinalHeader().ImageCount == 0)
        throw InputError(o.manifest + ": images: the show has no items (add an [[images]] entry)");
    progress.Begin("checked", static_cast<int64_t>(report.Pictures.size()), 0);
    for (const std::string& warning : CheckPictures(o.manifest, report.Pictures, threads, [&] { progress.Step(0); }))
        progress.Print("quillcrate: warning: " + warning, stderr);
    for (const std::string& note : report.Notes) progress.Print(o.manifest + ": " + note, stdout);
    WriteShow(builder, player, o.out, progress);
    progress.Finish(pictures);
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
                  "Store pictures as they are stored instead of turning them upright (EXIF orientation, HEIF irot/imir)");
    cmd->add_flag("--keep-colors", o->keepColors,
                  "Keep the colour numbers as they are instead of converting pictures with a colour profile to sRGB");
    cmd->add_option("-j,--jobs", o->jobs, "Pictures prepared at the same time (default: one per CPU)")
        ->check(CLI::Range(1, 256));
    cmd->callback([o] { Build(*o); });
}

}  // namespace qs::tool
