/*
 * Fills the alpha of a bitmap from the raw bytes of a 32-bit BMP file. TakeBmp32Alpha checks the
 * headers, the dimensions and the length of the pixel data before its first write, so a false
 * result leaves the bitmap as it was. U32 and U16 read little-endian fields without checking
 * bounds; their callers must make sure the bytes exist.
 */
#include "display/BmpAlpha.h"

#include <bit>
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
    // INT32_MIN is ruled out before std::abs, since its absolute value does not fit an int.
    if (bits != 32 || width != pixels.Width() || height == INT32_MIN || std::abs(height) != pixels.Height()) return false;
    // The fourth byte, unless a V4/V5 header names where the alpha sits.
    uint32_t alphaMask = 0xFF000000u;
    if (compression == kBiBitfields) {
        // The mask lies at bytes 66 to 69, beyond the 54 checked so far, hence the second size
        // test. A mask of 0 keeps the fourth byte.
        if (infoSize >= 56 && file.size() >= 14 + 56 && U32(file, 14 + 52) != 0) alphaMask = U32(file, 14 + 52);
    } else if (compression != kBiRgb) {
        return false;
    }
    // The mask is never 0 here, so the shift stays below 32. Mask 0xF0000000 gives shift 28 and
    // maxValue 15; a raw 8 then becomes (8 * 255 + 7) / 15 = 136.
    const int shift = std::countr_zero(alphaMask);
    const uint32_t maxValue = alphaMask >> shift;
    const size_t stride = static_cast<size_t>(width) * 4;
    if (pixelOffset > file.size() || (file.size() - pixelOffset) / stride < static_cast<size_t>(pixels.Height()))
        return false;
    const bool bottomUp = height > 0;
    for (int row = 0; row < pixels.Height(); ++row) {
        // A positive height stores the last row first: with 3 rows, row 0 comes from file row 2.
        const size_t fileRow = bottomUp ? static_cast<size_t>(pixels.Height() - 1 - row) : static_cast<size_t>(row);
        const size_t rowStart = pixelOffset + fileRow * stride;
        uint32_t* dst = pixels.Row(row);
        for (int x = 0; x < width; ++x) {
            const uint32_t raw = (U32(file, rowStart + static_cast<size_t>(x) * 4) & alphaMask) >> shift;
            // A mask of other than 8 bits is scaled to 0..255, rounded.
            const uint32_t alpha = maxValue == 255 ? raw : static_cast<uint32_t>((uint64_t{raw} * 255 + maxValue / 2) / maxValue);
            dst[x] = (dst[x] & 0x00FFFFFFu) | alpha << 24;
        }
    }
    return true;
}

}  // namespace qs
