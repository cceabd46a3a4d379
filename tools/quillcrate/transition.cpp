// quillcrate transition --effect E --size WxH --steps S [--old A.png] [--new B.png]
//                       [--frame-period MS] (--out DIR | --gif FILE)
// Plays an effect with the real transition engine (its worker thread, this thread as the
// user-interface thread) onto a headless surface and writes every frame.
#include <CLI/CLI.hpp>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "Commands.h"
#include "Pictures.h"
#include "core/Raster.h"
#include "display/PictureReader.h"
#include "platform/QtPictureDecoder.h"
#include "trans/BitmapSurface.h"
#include "trans/QueueDispatcher.h"
#include "trans/Transition.h"

namespace qs::tool {
namespace {

struct TransitionOptions {
    int effect = 0;
    std::string size, oldPath, newPath, outDir, gifPath;
    int steps = 0;
    int framePeriod = 0;
};

// A picture from a file, or a solid colour of the surface's size when no file is given.
Bitmap32 LoadPicture(const std::string& path, const char* option, int w, int h, uint32_t fallback) {
    if (path.empty()) {
        Bitmap32 b(w, h);
        FillRect(b, b.BoundsRect(), fallback);
        return b;
    }
    // The player's reader: the format by extension, the size checked before decoding.
    QtPictureDecoder qtDecoder;
    try {
        return PictureReader(&qtDecoder).Read(path, std::filesystem::path(path).extension().string()).Pixels;
    } catch (const PictureError& e) {
        throw InputError(std::string(option) + " " + e.what());
    }
}

// An animated GIF written frame by frame (a 4K transition would not fit in memory at once), each
// frame with its own 256-colour palette. It goes to a temporary file beside the target that Close
// renames into place, so a failed run leaves no half file and a link of that name is replaced, not
// written through.
class GifWriter {
public:
    GifWriter(const std::string& path, int w, int h, int delayCs)
        : path_(path), temp_(path + ".partial-XXXXXX"), w_(w), h_(h), delayCs_(delayCs) {
        const int fd = ::mkstemp(temp_.data());
        if (fd < 0) throw InputError("cannot write " + path);
        // mkstemp makes the file private; give it the permissions a new file would get.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        int error = 0;
        gif_ = EGifOpenFileHandle(fd, &error);
        if (!gif_) {
            ::close(fd);
            ::unlink(temp_.c_str());
            throw InputError("cannot write " + path + ": " + GifErrorString(error));
        }
        EGifSetGifVersion(gif_, true);
        if (EGifPutScreenDesc(gif_, w, h, 8, 0, nullptr) == GIF_ERROR) Fail();
        // Loop for ever.
        static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
            Fail();
    }
    ~GifWriter() {
        if (!gif_) return;
        EGifCloseFile(gif_, nullptr);
        ::unlink(temp_.c_str());
    }

    void Add(const Bitmap32& frame) {
        const size_t n = static_cast<size_t>(w_) * h_;
        std::vector<GifByteType> r(n), g(n), b(n), indices(n);
        for (size_t i = 0; i < n; ++i) {
            uint32_t p = frame.Bits()[i];
            r[i] = (p >> 16) & 255;
            g[i] = (p >> 8) & 255;
            b[i] = p & 255;
        }
        int colours = 256;
        GifColorType palette[256] = {};
        if (GifQuantizeBuffer(w_, h_, &colours, r.data(), g.data(), b.data(), indices.data(), palette) == GIF_ERROR)
            Fail();
        std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(256, palette),
                                                                        GifFreeMapObject);
        GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delayCs_, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        if (!map || EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_ERROR ||
            EGifPutImageDesc(gif_, 0, 0, w_, h_, false, map.get()) == GIF_ERROR)
            Fail();
        for (int y = 0; y < h_; ++y)
            if (EGifPutLine(gif_, indices.data() + static_cast<size_t>(y) * w_, w_) == GIF_ERROR) Fail();
    }

    void Close() {
        int error = 0;
        GifFileType* gif = gif_;
        gif_ = nullptr;
        if (EGifCloseFile(gif, &error) == GIF_ERROR) {
            ::unlink(temp_.c_str());
            throw InputError("cannot finish " + path_ + ": " + GifErrorString(error));
        }
        if (::rename(temp_.c_str(), path_.c_str()) != 0) {
            ::unlink(temp_.c_str());
            throw InputError("cannot write " + path_);
        }
    }

private:
    [[noreturn]] void Fail() { throw InputError(std::string("cannot write the GIF: ") + GifErrorString(gif_->Error)); }

    std::string path_, temp_;
    GifFileType* gif_ = nullptr;
    int w_, h_, delayCs_;
};

void RunTransition(const TransitionOptions& o) {
    const auto [w, h] = ParseSize(o.size);
    if (o.framePeriod < 0) throw UsageError("--frame-period must not be negative");
    Bitmap32 oldPicture = LoadPicture(o.oldPath, "--old", w, h, 0xFF000000u);
    Bitmap32 newPicture = LoadPicture(o.newPath, "--new", w, h, 0xFFFFFFFFu);

    // The surface starts as the old picture at its top-left, black where the picture does not reach.
    BitmapSurface surface(w, h);
    FillRect(surface.Pixels(), surface.Pixels().BoundsRect(), 0xFF000000u);
    CopyPixels(surface.Pixels(), 0, 0, oldPicture, oldPicture.BoundsRect());

    std::unique_ptr<GifWriter> gif;
    QDir dir;
    if (!o.gifPath.empty()) {
        // Delay in hundredths of a second; without pacing, a watchable 40 ms.
        int delay = o.framePeriod > 0 ? std::max(2, (o.framePeriod + 5) / 10) : 4;
        gif = std::make_unique<GifWriter>(o.gifPath, w, h, delay);
        gif->Add(surface.Pixels());
    } else {
        dir = QDir(QString::fromStdString(o.outDir));
        if (!dir.exists() && !QDir().mkpath(dir.path())) throw InputError("cannot create " + o.outDir);
    }
    auto write = [&](const QString& name) {
        if (gif)
            gif->Add(surface.Pixels());
        else
            WritePng(surface.Pixels(), dir.filePath(name).toStdString());
    };

    QueueDispatcher dispatcher;
    bool finished = false;
    int frames = 0;
    std::exception_ptr failure;
    const bool worker = StartTransition(
        surface, dispatcher, newPicture, o.effect, o.framePeriod, o.steps, false, [&] { finished = true; },
        [&](int frame) {
            frames = frame;
            // A write failure must not escape into the worker; it is reported once the worker ends.
            if (failure) return;
            try {
                write(QString::asprintf("frame-%04d.png", frame));
            } catch (...) {
                failure = std::current_exception();
                TransitionAbort = true;
            }
        });
    if (worker) dispatcher.PumpUntil([&] { return finished; }, std::chrono::hours(24));
    if (failure) std::rethrow_exception(failure);
    write("final.png");
    if (gif) gif->Close();
    std::cout << "frames: " << frames << "\n";
}

}  // namespace

void AddTransitionCommand(CLI::App& app) {
    auto o = std::make_shared<TransitionOptions>();
    CLI::App* cmd = app.add_subcommand("transition", "Play a transition headless and write its frames");
    cmd->add_option("--effect", o->effect, "Effect id: 0 plain copy, 1..120, anything else a random effect")
        ->required();
    cmd->add_option("--size", o->size, "Surface size WxH")->required();
    cmd->add_option("--steps", o->steps, "Step count (below 4 counts as 4)")->required();
    cmd->add_option("--old", o->oldPath, "Starting picture (default black)");
    cmd->add_option("--new", o->newPath, "Picture to reach (default white)");
    cmd->add_option("--frame-period", o->framePeriod, "Minimum ms between frame starts (default 0, no pacing)");
    auto* out = cmd->add_option("--out", o->outDir, "Folder for frame-0001.png ... and final.png");
    auto* gif = cmd->add_option("--gif", o->gifPath, "Animated GIF file of all frames");
    out->excludes(gif);
    gif->excludes(out);
    cmd->callback([o, out, gif] {
        if (out->count() + gif->count() != 1) throw UsageError("transition needs one of --out DIR or --gif FILE");
        RunTransition(*o);
    });
}

}  // namespace qs::tool
