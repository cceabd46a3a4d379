// Any bytes as a WMF or EMF through the metafile child's decoder (libwmf, libemf2svg, Qt SVG):
// read or refused with a PictureError, never a crash. Drawn small so each input stays quick.
#include <algorithm>
#include <new>

#include "platform/MetafileRender.h"

// libwmf keeps some allocations until the process ends; the child process that runs this decoder
// ends after one picture, so those are not leaks worth reporting here.
extern "C" int __lsan_is_turned_off() { return 1; }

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
