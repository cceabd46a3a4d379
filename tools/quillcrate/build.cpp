// quillcrate build SHOW.toml -o OUT [--player PATH]: the player followed by the package the
// manifest describes, written as one show file.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Manifest.h"
#include "PictureCheck.h"

namespace qs::tool {

namespace {

struct BuildOptions {
    std::string manifest, out, player;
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

void Build(const BuildOptions& o) {
    const std::string player = o.player.empty() ? DefaultPlayer() : o.player;
    if (player.empty()) throw InputError("no quillsaver player found next to quillcrate, installed or on PATH (give it with --player)");
    CheckPlayer(player);
    if (SameFile(player, o.out)) throw InputError("the output " + o.out + " is the player itself");
    ManifestReport report;
    PackageBuilder builder = LoadManifest(o.manifest, &report);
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
    CLI::App* cmd = app.add_subcommand("build", "Build a show from a TOML manifest");
    cmd->add_option("SHOW.toml", o->manifest, "The manifest (format: docs/manifest.md)")->required();
    cmd->add_option("-o,--output", o->out, "The show file to write")->required();
    cmd->add_option("--player", o->player, "The player binary (default: quillsaver next to quillcrate, else the installed one)");
    cmd->callback([o] { Build(*o); });
}

}  // namespace qs::tool
