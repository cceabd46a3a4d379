#pragma once
// Windows metafiles written byte by byte, so tests know every shape and colour: a filled rectangle
// and a filled ellipse without outline on a picture of known size, as a placeable WMF and as an
// EMF (both at 96 pixels an inch, so one unit is one pixel).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qs::test {

struct MetafileShapes {
    int Width = 100, Height = 50;
    int RectLeft = 10, RectTop = 10, RectRight = 40, RectBottom = 40;
    uint32_t RectColor = 0x0000FF;  // COLORREF 0x00BBGGRR: red
    int EllipseLeft = 55, EllipseTop = 5, EllipseRight = 95, EllipseBottom = 45;
    uint32_t EllipseColor = 0xFF0000;  // blue
};

class LeWriter {
public:
    void U16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Set32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> MakeWmf(const MetafileShapes& s = {}) {
    LeWriter w;
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    const uint16_t placeable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, static_cast<uint16_t>(s.Width),
                                    static_cast<uint16_t>(s.Height), 96, 0, 0};
    uint16_t checksum = 0;
    for (uint16_t word : placeable) {
        w.U16(word);
        checksum ^= word;
    }
    w.U16(checksum);
    const size_t header = w.bytes.size();
    w.U16(1), w.U16(9), w.U16(0x0300), w.U32(0), w.U16(3), w.U32(8), w.U16(0);
    auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
        w.U32(3 + static_cast<uint32_t>(params.size()));
        w.U16(function);
        for (uint16_t p : params) w.U16(p);
    };
    auto brush = [&](uint32_t color) { record(0x02FC, {0, static_cast<uint16_t>(color), static_cast<uint16_t>(color >> 16), 0}); };
    record(0x020B, {0, 0});                                                          // SETWINDOWORG
    record(0x020C, {static_cast<uint16_t>(s.Height), static_cast<uint16_t>(s.Width)});  // SETWINDOWEXT
    record(0x02FA, {5, 0, 0, 0, 0});                                                  // CREATEPENINDIRECT PS_NULL -> 0
    record(0x012D, {0});                                                              // SELECTOBJECT pen
    brush(s.RectColor);                                                               // -> 1
    record(0x012D, {1});
    record(0x041B, {static_cast<uint16_t>(s.RectBottom), static_cast<uint16_t>(s.RectRight),
                    static_cast<uint16_t>(s.RectTop), static_cast<uint16_t>(s.RectLeft)});  // RECTANGLE
    brush(s.EllipseColor);                                                                  // -> 2
    record(0x012D, {2});
    record(0x0418, {static_cast<uint16_t>(s.EllipseBottom), static_cast<uint16_t>(s.EllipseRight),
                    static_cast<uint16_t>(s.EllipseTop), static_cast<uint16_t>(s.EllipseLeft)});  // ELLIPSE
    record(0x0000, {});                                                                           // EOF
    w.Set32(header + 6, static_cast<uint32_t>((w.bytes.size() - header) / 2));
    return std::move(w.bytes);
}

inline std::vector<uint8_t> MakeEmf(const MetafileShapes& s = {}) {
    LeWriter w;
    uint32_t records = 0;
    auto record = [&](uint32_t type, std::initializer_list<uint32_t> params) {
        w.U32(type);
        w.U32(8 + 4 * static_cast<uint32_t>(params.size()));
        for (uint32_t p : params) w.U32(p);
        ++records;
    };
    auto u = [](int v) { return static_cast<uint32_t>(v); };
    // Header: bounds in pixels (inclusive), frame in 0.01 mm, a 96 dpi reference device.
    record(1, {0, 0, u(s.Width - 1), u(s.Height - 1), 0, 0, u(s.Width * 2540 / 96), u(s.Height * 2540 / 96),
               0x464D4520, 0x10000, 0 /* bytes */, 0 /* records */, 3 /* handles */, 0, 0, 0, 1920, 1080, 508, 286,
               0, 0, 0});
    record(37, {0x80000008});                                         // SELECTOBJECT NULL_PEN
    record(39, {1, 0, s.RectColor, 0});                                // CREATEBRUSHINDIRECT -> 1
    record(37, {1});
    record(43, {u(s.RectLeft), u(s.RectTop), u(s.RectRight), u(s.RectBottom)});  // RECTANGLE
    record(40, {1});                                                              // DELETEOBJECT
    record(39, {2, 0, s.EllipseColor, 0});                                        // -> 2
    record(37, {2});
    record(42, {u(s.EllipseLeft), u(s.EllipseTop), u(s.EllipseRight), u(s.EllipseBottom)});  // ELLIPSE
    record(14, {0, 16, 20});                                                                 // EOF
    w.Set32(48, static_cast<uint32_t>(w.bytes.size()));
    w.Set32(52, records);
    return std::move(w.bytes);
}

// A decompression bomb: a small EMF whose one bitmap record claims 30000 x 30000 pixels of RLE8
// data that ends at once, so a reader that trusts the header allocates gigabytes.
inline std::vector<uint8_t> MakeEmfBomb() {
    std::vector<uint8_t> emf = MakeEmf();
    emf.resize(emf.size() - 20);  // drop EOF, append the bitmap record, then EOF again
    LeWriter w;
    w.bytes = std::move(emf);
    constexpr uint32_t kSide = 30000, kHeader = 80, kInfo = 40 + 256 * 4, kBits = 4;
    w.U32(81), w.U32(kHeader + kInfo + kBits);                      // STRETCHDIBITS
    w.U32(0), w.U32(0), w.U32(99), w.U32(49);                        // bounds
    w.U32(0), w.U32(0), w.U32(0), w.U32(0), w.U32(kSide), w.U32(kSide);  // dest, src, src size
    w.U32(kHeader), w.U32(kInfo), w.U32(kHeader + kInfo), w.U32(kBits);  // info and bits
    w.U32(0), w.U32(0x00CC0020), w.U32(100), w.U32(50);                  // DIB_RGB_COLORS, SRCCOPY, dest size
    w.U32(40), w.U32(kSide), w.U32(kSide), w.U16(1), w.U16(8), w.U32(1 /* BI_RLE8 */), w.U32(kBits), w.U32(0),
        w.U32(0), w.U32(256), w.U32(0);
    for (int i = 0; i < 256; ++i) w.U32(static_cast<uint32_t>(i * 0x010101));
    w.U16(0x0000), w.U16(0x0100);  // end of line, end of bitmap
    w.U32(14), w.U32(20), w.U32(0), w.U32(16), w.U32(20);
    w.Set32(48, static_cast<uint32_t>(w.bytes.size()));
    return std::move(w.bytes);
}

}  // namespace qs::test
