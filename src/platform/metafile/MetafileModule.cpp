// The module's side: the renderer behind the entry point the metafile child looks up.
#include "platform/metafile/MetafileModule.h"

#include <cstring>
#include <memory>
#include <span>

#include "platform/metafile/MetafileRender.h"

namespace qs {
namespace {

// Wraps a Metafile in the interface the child calls through, and copies each drawn bitmap into
// memory the caller provides.
class Drawing final : public MetafileDrawing {
public:
    explicit Drawing(std::span<const uint8_t> bytes) : metafile_(bytes) {}

    PictureSize Natural() const override { return metafile_.Natural(); }

    void Render(PictureSize size, uint32_t* pixels) override {
        const Bitmap32 drawn = metafile_.Render(size);
        // The copy below trusts size for both bitmaps; a smaller one would be read past its end.
        if (drawn.Width() != size.Width || drawn.Height() != size.Height)
            throw PictureError("metafile: drawn at another size than asked");
        const auto row = static_cast<size_t>(size.Width);
        // Rows land without gaps: at width 100, row 2 starts at word 200 and takes 400 bytes.
        for (int y = 0; y < size.Height; ++y) std::memcpy(pixels + row * static_cast<size_t>(y), drawn.Row(y), row * 4);
    }

private:
    Metafile metafile_;
};

}  // namespace
}  // namespace qs

extern "C" qs::MetafileDrawing* qs_metafile_open(const uint8_t* bytes, size_t size) {
    // If reading throws, new frees the storage and the caller has nothing to delete.
    return new qs::Drawing(std::span<const uint8_t>(bytes, size));
}
