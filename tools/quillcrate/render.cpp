// quillcrate render SHOW --item N --size WxH -o OUT.png [--seed N] [--defaults]
// Composes one item as the running saver composes it on a W x H screen: background, picture with
// its flags, mask and size mode, logo and caption, with the effective settings.
#include <CLI/CLI.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QString>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>

#include "Commands.h"
#include "Pictures.h"
#include "display/DisplayPipeline.h"
#include "display/PictureReader.h"
#include "display/RandomSource.h"
#include "package/Package.h"
#include "package/Settings.h"
#include "package/Store.h"
#include "package/TempFiles.h"
#include "platform/QtPictureDecoder.h"
#include "platform/QtTextRenderer.h"

namespace qs::tool {
namespace {

struct RenderOptions {
    std::string show, size, out;
    int64_t item = 0;
    std::optional<uint64_t> seed;
    bool defaults = false;
};

// A private folder for the items while they are composed, so that a saver running at the same
// time keeps its own temporary files. Removed with everything in it.
class PrivateTempFolder {
public:
    PrivateTempFolder() {
        std::string pattern = SystemTempPath() + "quillcrate-render-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw InputError("cannot create a temporary folder in " + SystemTempPath());
        path_ = pattern;
    }
    ~PrivateTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    std::string WithSlash() const { return path_ + "/"; }

private:
    std::string path_;
};

// Qt's own warnings (a missing runtime folder, font fallbacks) are not the tool's output, whose
// standard error carries one line per failure.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "quillcrate: " << message.toStdString() << "\n";
}

// Fonts and Qt's image readers need a GUI application; rendering needs no display.
class HeadlessGui {
public:
    HeadlessGui() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler(QuietQtMessages);
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }

private:
    int argc_ = 1;
    char name_[11] = "quillcrate";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// A display failure names the temporary file it read; the user knows the item by its number and
// extension, so messages keep only the reason.
std::string WithoutTempPath(const std::string& error, const std::string& tempFolder) {
    if (error.compare(0, tempFolder.size(), tempFolder) != 0) return error;
    const auto colon = error.find(": ");
    return colon == std::string::npos ? "cannot be read" : error.substr(colon + 2);
}

std::string ItemFailure(int64_t item, const ItemEntry& entry, const std::string& error, const std::string& tempFolder) {
    return "item " + std::to_string(item) + " (" + entry.Extension + "): " + WithoutTempPath(error, tempFolder);
}

UserSettings EffectiveSettings(const Package& package, bool defaults) {
    if (defaults) return PackagedDefaults(package.Header, package.Strings);
    try {
        const FileStore store(FileStore::DefaultFolder());
        return ReadUserSettings(store, package.Strings.Title, package.Header, package.Strings);
    } catch (const std::exception& e) {
        throw InputError(std::string("stored settings: ") + e.what() + " (--defaults ignores them)");
    }
}

void Render(const RenderOptions& o) {
    const auto [width, height] = ParseSize(o.size);
    auto package = ReadPackage(o.show);
    if (!package) throw InputError(o.show + ": " + package.error().Message());
    const Package& show = *package;
    if (o.item < 0 || o.item >= static_cast<int64_t>(show.Images.size()))
        throw InputError("--item " + std::to_string(o.item) + ": the package has " +
                         std::to_string(show.Images.size()) + " images");
    const UserSettings settings = EffectiveSettings(show, o.defaults);

    HeadlessGui gui;
    PrivateTempFolder temp;
    QtPictureDecoder qtDecoder;
    const PictureReader reader(&qtDecoder);
    QtTextRenderer text;
    SeededRandom random(o.seed ? *o.seed : std::random_device{}());
    DisplayServices services;
    services.Show = &show;
    services.ExePath = o.show;
    services.TempFolder = temp.WithSlash();
    services.Reader = &reader;
    services.Text = &text;
    services.Random = &random;

    DisplayPipeline pipeline(services);
    try {
        pipeline.StartRun(width, height);
    } catch (const std::exception& e) {
        throw InputError("background picture (" + show.Header.BackPictureExt +
                         "): " + WithoutTempPath(e.what(), temp.WithSlash()));
    }
    const bool dualMonitor = false;  // one screen of W x H
    const LoadedItem loaded =
        pipeline.LoadImage(static_cast<int32_t>(o.item), false, ItemLoadSettingsFrom(settings, dualMonitor));
    switch (loaded.Status) {
        case ItemLoadStatus::Composed:
            WritePng(loaded.Stage, o.out);
            return;
        case ItemLoadStatus::Media:
            // The saver shows background and logo under a clip's panel: so does the picture.
            ::unlink(loaded.MediaFile.c_str());
            WritePng(loaded.Stage, o.out);
            std::cerr << "quillcrate: note: item " << o.item
                      << " is a video or Flash clip, which render does not play; the picture shows background and logo\n";
            return;
        default:
            throw InputError(ItemFailure(o.item, show.Images[o.item], loaded.Error, temp.WithSlash()));
    }
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
    auto o = std::make_shared<RenderOptions>();
    CLI::App* cmd = app.add_subcommand("render", "Compose one item as the running saver shows it, into a PNG");
    cmd->add_option("SHOW", o->show, "The show file")->required();
    cmd->add_option("--item", o->item, "Image item N")->required();
    cmd->add_option("--size", o->size, "Screen size WxH")->required();
    cmd->add_option("-o,--output", o->out, "The PNG file to write")->required();
    cmd->add_option("--seed", o->seed, "Fixes every random draw (placement, background)");
    cmd->add_flag("--defaults", o->defaults, "Ignore the user's stored settings");
    cmd->callback([o] { Render(*o); });
}

}  // namespace qs::tool
