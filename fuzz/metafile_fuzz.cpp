// Any bytes as a WMF or EMF through the metafile child's decoder (libwmf, libemf2svg, Qt SVG):
// read or refused with a PictureError, never a crash. Drawn small so each input stays quick.
#include <algorithm>
#include <new>

#include "platform/metafile/MetafileRender.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qs::EnsureOffscreenGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        qs::Metafile metafile({data, size});
        const qs::PictureSize natural = metafile.Natural();
        metafile.Render({std::min(natural.Width, 64), std::min(natural.Height, 64)});
    } catch (const qs::PictureError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
