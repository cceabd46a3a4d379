#pragma once
// Files for tests: a private temporary folder removed at the end, whole-file read and write,
// deterministic byte patterns and a tiny BMP writer, so fixtures are generated with known bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qs::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qs-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Bytes that do not compress (an xorshift sequence) and bytes that do (a short repeated text).
inline std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed ? seed : 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

inline std::vector<uint8_t> PatternBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>("quill-pattern "[i % 14]);
    return bytes;
}

// A BMP (BI_RGB) of width x height at 24 or 32 bits a pixel; pixel(x, y) gives 0xAARRGGBB with y
// counted from the top, and its alpha byte is written at 32 bits only. Rows go bottom-up unless topDown.
inline std::vector<uint8_t> MakeBmp(int width, int height, const std::function<uint32_t(int, int)>& pixel,
                                    int bitsPerPixel = 24, bool topDown = false) {
    const int bytesPerPixel = bitsPerPixel / 8;
    const int rowSize = (width * bytesPerPixel + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(rowSize * height);
    std::vector<uint8_t> b(54 + dataSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(topDown ? -height : height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bitsPerPixel);
    put32(34, dataSize);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.data() + 54 + static_cast<size_t>(topDown ? y : height - 1 - y) * rowSize;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixel(x, y);
            for (int k = 0; k < bytesPerPixel; ++k) row[x * bytesPerPixel + k] = static_cast<uint8_t>(c >> (8 * k));
        }
    }
    return b;
}

// A 32-bit BMP whose fourth byte is the pixel's alpha.
inline std::vector<uint8_t> MakeBmp32(int width, int height, const std::function<uint32_t(int, int)>& pixel,
                                      bool topDown = false) {
    return MakeBmp(width, height, pixel, 32, topDown);
}

// A 32-bit BMP with a V5 header (BI_BITFIELDS and an alpha mask), as GIMP and ImageMagick write
// masks with opacity; the channel masks place red, green, blue and alpha as given.
inline std::vector<uint8_t> MakeBmp32V5(int width, int height, const std::function<uint32_t(int, int)>& pixel,
                                        uint32_t alphaMask = 0xFF000000u, uint32_t redMask = 0x00FF0000u,
                                        uint32_t greenMask = 0x0000FF00u, uint32_t blueMask = 0x000000FFu) {
    constexpr size_t kHeaders = 14 + 124;
    const uint32_t dataSize = static_cast<uint32_t>(width * height * 4);
    std::vector<uint8_t> b(kHeaders + dataSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Places the 8-bit channel value under its mask (masks here are 8 contiguous bits).
    auto place = [](uint32_t value, uint32_t mask) { return mask ? (value << __builtin_ctz(mask)) & mask : 0u; };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<uint32_t>(kHeaders) + dataSize);
    put32(10, kHeaders);
    put32(14, 124);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = 32;
    put32(30, 3);  // BI_BITFIELDS
    put32(34, dataSize);
    put32(54, redMask), put32(58, greenMask), put32(62, blueMask), put32(66, alphaMask);
    put32(70, 0x73524742u);  // 'sRGB'
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.data() + kHeaders + static_cast<size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixel(x, y);
            const uint32_t v = place(c >> 24, alphaMask) | place((c >> 16) & 0xFF, redMask) |
                               place((c >> 8) & 0xFF, greenMask) | place(c & 0xFF, blueMask);
            for (int k = 0; k < 4; ++k) row[x * 4 + k] = static_cast<uint8_t>(v >> (8 * k));
        }
    }
    return b;
}

inline std::vector<uint8_t> SolidBmp(int width, int height, uint32_t rgb) {
    return MakeBmp(width, height, [rgb](int, int) { return rgb; });
}

}  // namespace qs::test
