#pragma once
// HEIF files carrying the transforms cameras write, `irot` (rotation) and `imir` (mirror): the
// property added, byte by byte, to the primary item of a file another tool wrote, since the
// encoders at hand write neither. Throws std::runtime_error on a layout it does not handle.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qs::test {

namespace heif_boxes {

struct Box {
    size_t At = 0, End = 0, Body = 0;  // Body: after the size and type (a full box's version follows)
    std::string Type;
};

inline uint64_t ReadBe(const std::vector<uint8_t>& f, size_t at, size_t bytes) {
    if (at + bytes > f.size()) throw std::runtime_error("HEIF box runs past the end of the file");
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | f[at + i];
    return v;
}

inline void WriteBe(std::vector<uint8_t>& f, size_t at, size_t bytes, uint64_t v) {
    if (bytes < 8 && v >> (bytes * 8)) throw std::runtime_error("HEIF field too narrow for the moved offset");
    for (size_t i = bytes; i-- > 0; v >>= 8) f[at + i] = static_cast<uint8_t>(v);
}

inline std::vector<Box> Children(const std::vector<uint8_t>& f, size_t from, size_t to) {
    std::vector<Box> boxes;
    while (from + 8 <= to) {
        uint64_t size = ReadBe(f, from, 4);
        if (size == 0) size = to - from;
        if (size == 1) throw std::runtime_error("64-bit HEIF box sizes are not handled");
        if (size < 8 || from + size > to) throw std::runtime_error("damaged HEIF box");
        boxes.push_back({from, from + size, from + 8, std::string(f.begin() + from + 4, f.begin() + from + 8)});
        from += size;
    }
    return boxes;
}

inline const Box& Only(const std::vector<Box>& boxes, const std::string& type) {
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.Type == type; });
    if (it == boxes.end()) throw std::runtime_error("no HEIF '" + type + "' box");
    return *it;
}

inline void GrowBox(std::vector<uint8_t>& f, const Box& box, size_t by) {
    WriteBe(f, box.At, 4, box.End - box.At + by);
}

// Adds `by` to every iloc file offset (construction method 0, this file) at or past `from`.
inline void ShiftLocations(std::vector<uint8_t>& f, const Box& iloc, size_t from, size_t by) {
    const int version = f[iloc.Body];
    size_t p = iloc.Body + 4;
    const size_t offsetSize = f[p] >> 4, lengthSize = f[p] & 15, baseSize = f[p + 1] >> 4;
    const size_t indexSize = version == 1 || version == 2 ? f[p + 1] & 15 : 0;
    p += 2;
    const size_t idSize = version < 2 ? 2 : 4;
    const uint64_t items = ReadBe(f, p, idSize);
    p += idSize;
    for (uint64_t i = 0; i < items; ++i) {
        p += idSize;
        int method = 0;
        if (version == 1 || version == 2) method = static_cast<int>(ReadBe(f, p, 2) & 15), p += 2;
        const bool here = method == 0 && ReadBe(f, p, 2) == 0;  // data_reference_index 0: this file
        p += 2;
        const size_t baseAt = p;
        const uint64_t base = ReadBe(f, p, baseSize);
        p += baseSize;
        const uint64_t extents = ReadBe(f, p, 2);
        p += 2;
        const bool moveBase = here && baseSize > 0 && base >= from;
        if (moveBase) WriteBe(f, baseAt, baseSize, base + by);
        for (uint64_t e = 0; e < extents; ++e) {
            p += indexSize;
            const uint64_t offset = ReadBe(f, p, offsetSize);
            if (here && !moveBase && base + offset >= from) {
                if (offsetSize == 0) throw std::runtime_error("iloc extent without an offset field cannot move");
                WriteBe(f, p, offsetSize, offset + by);
            }
            p += offsetSize + lengthSize;
        }
    }
    if (p > iloc.End) throw std::runtime_error("damaged HEIF 'iloc' box");
}

// Where the primary item's associations end in ipma, and the width of one association (1 or 2).
inline std::pair<size_t, size_t> PrimaryAssociations(std::vector<uint8_t>& f, const Box& ipma, uint64_t primary,
                                                     size_t newIndex) {
    const int version = f[ipma.Body];
    const bool wide = f[ipma.Body + 3] & 1;
    const size_t idSize = version < 1 ? 2 : 4, width = wide ? 2 : 1;
    if (newIndex >= (wide ? 0x8000u : 0x80u)) throw std::runtime_error("too many HEIF properties for 'ipma'");
    size_t p = ipma.Body + 4;
    const uint64_t entries = ReadBe(f, p, 4);
    p += 4;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t id = ReadBe(f, p, idSize);
        p += idSize;
        const size_t countAt = p, count = f[p];
        p += 1 + count * width;
        if (p > ipma.End) throw std::runtime_error("damaged HEIF 'ipma' box");
        if (id != primary) continue;
        if (count == 255) throw std::runtime_error("the primary item has too many properties");
        f[countAt] = static_cast<uint8_t>(count + 1);
        return {p, width};
    }
    throw std::runtime_error("the primary item has no properties in 'ipma'");
}

}  // namespace heif_boxes

// The file with `property` (a whole box) added to ipco and associated, as essential, with the
// primary item after its other properties, so a reader applies it after them.
inline std::vector<uint8_t> WithPrimaryItemProperty(std::vector<uint8_t> f, const std::vector<uint8_t>& property) {
    using namespace heif_boxes;
    const Box meta = Only(Children(f, 0, f.size()), "meta");
    const std::vector<Box> inMeta = Children(f, meta.Body + 4, meta.End);
    const Box& pitm = Only(inMeta, "pitm");
    const uint64_t primary = ReadBe(f, pitm.Body + 4, f[pitm.Body] == 0 ? 2 : 4);
    const Box& iprp = Only(inMeta, "iprp");
    const std::vector<Box> inIprp = Children(f, iprp.Body, iprp.End);
    const Box& ipco = Only(inIprp, "ipco");
    const Box& ipma = Only(inIprp, "ipma");

    const size_t newIndex = Children(f, ipco.Body, ipco.End).size() + 1;  // property indices count from 1
    const auto [associationAt, width] = PrimaryAssociations(f, ipma, primary, newIndex);
    std::vector<uint8_t> association(width);
    WriteBe(association, 0, width, (uint64_t{1} << (width * 8 - 1)) | newIndex);  // top bit: essential

    // Insertions in the original file's positions, the later first so the earlier stay valid.
    std::vector<std::pair<size_t, std::vector<uint8_t>>> inserts{{ipco.End, property}, {associationAt, association}};
    std::sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [at, bytes] : inserts) ShiftLocations(f, Only(inMeta, "iloc"), at, bytes.size());
    GrowBox(f, ipco, property.size());
    GrowBox(f, ipma, width);
    GrowBox(f, iprp, property.size() + width);
    GrowBox(f, meta, property.size() + width);
    for (const auto& [at, bytes] : inserts)
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    return f;
}

// irot: the picture is shown turned this many quarter turns anticlockwise.
inline std::vector<uint8_t> IrotBox(int quarterTurnsAnticlockwise) {
    return {0, 0, 0, 9, 'i', 'r', 'o', 't', static_cast<uint8_t>(quarterTurnsAnticlockwise & 3)};
}

// imir: mode 0 exchanges top and bottom, mode 1 left and right (the meaning as amended, which
// cameras and libheif follow; the first edition's "axis" wording was read both ways).
inline std::vector<uint8_t> ImirBox(int mode) {
    return {0, 0, 0, 9, 'i', 'm', 'i', 'r', static_cast<uint8_t>(mode & 1)};
}

}  // namespace qs::test
