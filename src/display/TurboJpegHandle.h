#pragma once

#include <turbojpeg.h>

#include <memory>

namespace qs {

// A TurboJPEG compressor, decompressor or transformer, destroyed on every path out.
struct TurboJpegCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TurboJpegCloser>;

}  // namespace qs
