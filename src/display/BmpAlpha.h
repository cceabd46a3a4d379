#pragma once
#include <cstdint>
#include <span>

#include "core/Bitmap32.h"

namespace qs {

// Image readers drop the fourth byte of an uncompressed 32-bit BMP, yet masks carry their opacity
// there. When `file` is such a BMP (BI_RGB, or BI_BITFIELDS: the bits of a V4/V5 alpha mask, else
// the fourth byte) of exactly the size of `pixels`, its alpha is copied into `pixels` and true is
// returned; otherwise
// `pixels` is left alone and false is returned. Reads only inside `file`.
bool TakeBmp32Alpha(std::span<const uint8_t> file, Bitmap32& pixels);

}  // namespace qs
