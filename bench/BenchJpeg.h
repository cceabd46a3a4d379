#pragma once
// The benchmarks' pictures: RGB rows made by each bench, written as a JPEG by TurboJPEG.
#include <turbojpeg.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qs::bench {

// subsampling: a TJSAMP_ value; quality 1-100. Throws when TurboJPEG refuses.
inline std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int subsampling,
                                       int quality) {
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (!tj || tjCompress2(tj.get(), rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampling, quality, 0) != 0)
        throw std::runtime_error(tj ? tjGetErrorStr2(tj.get()) : "TurboJPEG does not start");
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    return jpeg;
}

}  // namespace qs::bench
