// quillcrate new DIR -o show.toml [--captions] [--force]: a commented manifest for every picture,
// GIF, video and music file of a folder, ready to edit and build.
#include <CLI/CLI.hpp>

#include <QSaveFile>
#include <QString>
#include <filesystem>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "FolderManifest.h"

namespace qs::tool {
namespace {

struct NewOptions {
    std::string folder, out;
    bool captions = false, force = false;
};

void WriteManifest(const NewOptions& o) {
    std::error_code ec;
    if (!o.force && std::filesystem::symlink_status(o.out, ec).type() != std::filesystem::file_type::not_found)
        throw InputError(o.out + " exists (give --force to replace it)");
    const std::string manifestFolder = std::filesystem::path(o.out).parent_path().string();
    const FolderManifest manifest = MakeFolderManifest(o.folder, manifestFolder, {o.captions});
    // Written beside and renamed into place: a symlink at the output is replaced, never followed.
    QSaveFile file(QString::fromStdString(o.out));
    file.setDirectWriteFallback(false);
    const QByteArray text = QByteArray::fromStdString(manifest.Text);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw InputError("cannot write " + o.out);
    for (const std::string& skipped : manifest.Skipped) std::cerr << "quillcrate: skipped " << skipped << "\n";
    std::cout << o.out << ": " << manifest.Items << " items, " << manifest.Melodies << " melodies\n";
}

}  // namespace

void AddNewCommand(CLI::App& app) {
    auto o = std::make_shared<NewOptions>();
    CLI::App* cmd = app.add_subcommand("new", "Write a manifest for the pictures, GIFs, videos and music of a folder");
    cmd->add_option("DIR", o->folder, "The folder (its subfolders are not read)")->required();
    cmd->add_option("-o,--output", o->out, "The manifest to write")->required();
    cmd->add_flag("--captions", o->captions, "Caption each item with its file name");
    cmd->add_flag("--force", o->force, "Replace an existing manifest");
    cmd->callback([o] { WriteManifest(*o); });
}

}  // namespace qs::tool
