#pragma once
// The metafile child's decoder: WMF through libwmf (fonts from the URW set), EMF through
// libemf2svg and Qt's SVG renderer. Only the child process started by MetafileDecoder runs this
// (and the fuzz target): the libraries are not trusted with the player's own memory.
#include <cstdint>
#include <memory>
#include <span>

#include "core/Bitmap32.h"
#include "display/PictureDecoder.h"

namespace qs {

class Metafile {
public:
    // Reads a WMF (placeable or not) or an EMF, chosen by its header bytes. Throws PictureError.
    explicit Metafile(std::span<const uint8_t> bytes);
    ~Metafile();
    Metafile(const Metafile&) = delete;
    Metafile& operator=(const Metafile&) = delete;

    // The picture's own size in pixels at 96 pixels an inch.
    PictureSize Natural() const;
    // The whole picture drawn into size over white, opaque. Throws PictureError.
    Bitmap32 Render(PictureSize size);

    class Reader;

private:
    std::unique_ptr<Reader> reader_;
};

// Makes the Qt application the SVG renderer's text needs (offscreen, once per process).
void EnsureOffscreenGuiApplication();

}  // namespace qs
