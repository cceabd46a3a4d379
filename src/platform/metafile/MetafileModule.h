#pragma once
// The metafile renderer (libwmf, libemf2svg, Qt SVG) is a module of its own,
// quillsaver-metafile.so, that only the metafile child opens: linked into the player, its ten
// libraries cost every start about 3 ms. These are its entry points, looked up by name.
#include <cstddef>
#include <cstdint>

#include "display/PictureDecoder.h"

namespace qs {

// One metafile read by the module.
class MetafileDrawing {
public:
    virtual ~MetafileDrawing() = default;
    // The picture's own size in pixels at 96 pixels an inch.
    virtual PictureSize Natural() const = 0;
    // The whole picture drawn into size over white, opaque, as size.Width x size.Height
    // 0xAARRGGBB words at pixels. Throws PictureError.
    virtual void Render(PictureSize size, uint32_t* pixels) = 0;
};

extern "C" {
// Reads a WMF or an EMF; the caller owns the drawing. Throws PictureError.
using MetafileModuleOpen = MetafileDrawing* (*)(const uint8_t* bytes, size_t size);
// Confines the calling process for good before it reads any metafile (qs_metafile_confine):
// files open for reading only, no file created, changed or removed, no socket, no program
// started. Gives null when done, else why not (the process must then decode nothing).
using MetafileModuleConfine = const char* (*)();
}

inline constexpr char kMetafileModuleFile[] = "quillsaver-metafile.so";

}  // namespace qs
