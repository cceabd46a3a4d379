#include "display/BmpAlpha.h"

#include <cstdlib>

namespace qs {
namespace {

uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

}  // namespace

bool TakeBmp32Alpha(std::span<const uint8_t> file, Bitmap32& pixels) {
    // File header (14 bytes), then an info header of at least 40 bytes.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
    const uint32_t pixelOffset = U32(file, 10);
    const uint32_t infoSize = U32(file, 14);
    if (infoSize < 40) return false;
    const auto width = static_cast<int32_t>(U32(file, 18));
    const auto height = static_cast<int32_t>(U32(file, 22));
    const uint16_t bits = U16(file, 28);
    const uint32_t compression = U32(file, 30);
    if (bits != 32 || width != pixels.Width() || height == INT32_MIN || std::abs(height) != pixels.Height()) return false;
    if (compression == kBiBitfields) {
        // A V4/V5 header with an alpha mask is read with its alpha by the image readers already.
        if (infoSize >= 56 && file.size() >= 14 + 56 && U32(file, 14 + 52) != 0) return false;
    } else if (compression != kBiRgb) {
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    if (pixelOffset > file.size() || (file.size() - pixelOffset) / stride < static_cast<size_t>(pixels.Height()))
        return false;
    const bool bottomUp = height > 0;
    for (int row = 0; row < pixels.Height(); ++row) {
        const size_t fileRow = bottomUp ? static_cast<size_t>(pixels.Height() - 1 - row) : static_cast<size_t>(row);
        const uint8_t* src = file.data() + pixelOffset + fileRow * stride;
        uint32_t* dst = pixels.Row(row);
        for (int x = 0; x < width; ++x) dst[x] = (dst[x] & 0x00FFFFFFu) | uint32_t{src[x * 4 + 3]} << 24;
    }
    return true;
}

}  // namespace qs
