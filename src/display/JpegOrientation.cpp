/*
 * Finds the EXIF orientation of a JPEG held in memory and rewrites the file so that its pixels are
 * stored the way they are shown. TurnUpright first tries a lossless transform and falls back to
 * decoding and encoding again; both results then get orientation 1 and a comment naming the old
 * value, which TurnedFromOrientation reads back. Every header search walks the same segment list,
 * whose entries are offsets into the bytes, so they no longer hold once something is inserted
 * before them.
 */
#include "display/JpegOrientation.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "display/PictureDecoder.h"
#include "display/TurboJpegHandle.h"

namespace qs {
namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kApp0 = 0xE0, kApp1 = 0xE1, kApp15 = 0xEF, kCom = 0xFE;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr std::string_view kTurnedNote = "quillcrate: turned upright from EXIF orientation ";

// One marker segment before the image data: bytes [Start, End) hold FF, the marker, the length and
// the payload [Data, End).
struct Segment {
    uint8_t Marker = 0;
    size_t Start = 0, Data = 0, End = 0;
};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The segments between SOI and the first scan (or the first damaged length).
std::vector<Segment> HeaderSegments(std::span<const uint8_t> b) {
    std::vector<Segment> segments;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != kSoi) return segments;
    size_t pos = 2;
    // Four bytes are the marker and its length, so both can be read without passing the end.
    while (pos + 4 <= b.size() && b[pos] == 0xFF) {
        const uint8_t marker = b[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == kSos || marker == kEoi) break;
        const size_t length = Be16(&b[pos + 2]);
        // The length counts its own two bytes but not the marker. A segment at 2 with length 16
        // has its payload at 6 and ends at 20, where the next one starts.
        if (length < 2 || pos + 2 + length > b.size()) break;
        segments.push_back({marker, pos, pos + 4, pos + 2 + length});
        pos += 2 + length;
    }
    return segments;
}

// Where the orientation value sits in an EXIF APP1 segment, with its byte order.
struct OrientationField {
    // Counted from the start of the file, not of the TIFF header.
    size_t Offset = 0;
    bool BigEndian = false;
};

std::optional<OrientationField> FindOrientation(std::span<const uint8_t> b, const Segment& s) {
    static constexpr uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    // The 8 is the size of the TIFF header after the signature; it covers the byte order and the
    // directory offset read below.
    if (s.Marker != kApp1 || s.End - s.Data < sizeof kExif + 8 ||
        std::memcmp(&b[s.Data], kExif, sizeof kExif) != 0)
        return std::nullopt;
    const size_t tiff = s.Data + sizeof kExif, tiffSize = s.End - tiff;
    const bool big = b[tiff] == 'M' && b[tiff + 1] == 'M';
    if (!big && !(b[tiff] == 'I' && b[tiff + 1] == 'I')) return std::nullopt;
    auto u16 = [&](size_t at) { return big ? Be16(&b[at]) : static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) {
        return big ? uint32_t{Be16(&b[at])} << 16 | Be16(&b[at + 2]) : uint32_t{u16(at)} | uint32_t{u16(at + 2)} << 16;
    };
    const uint32_t ifd = u32(tiff + 4);
    // Subtracting after the first test keeps a huge directory offset from wrapping past the check.
    if (ifd > tiffSize || tiffSize - ifd < 2) return std::nullopt;
    const size_t count = u16(tiff + ifd);
    for (size_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each and follow the two-byte count: with the directory at 8 they
        // start at 10, 22, 34 and so on, relative to the TIFF header.
        const size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > tiffSize) break;
        const size_t at = tiff + entry;
        // Type 3 with count 1 is a single 16-bit value, which TIFF stores in the entry itself, in
        // the first two of its last four bytes.
        if (u16(at) == kOrientationTag && u16(at + 2) == 3 && u32(at + 4) == 1) return OrientationField{at + 8, big};
    }
    return std::nullopt;
}

// An APP1 segment without the field, such as one holding XMP, does not end the search; the first
// field found wins.
std::optional<OrientationField> FindOrientation(std::span<const uint8_t> b) {
    for (const Segment& s : HeaderSegments(b))
        if (auto field = FindOrientation(b, s)) return field;
    return std::nullopt;
}

// Overwrites the two value bytes in the file's own byte order, so the size and all offsets stay as
// they were. Without the field nothing changes.
void SetOrientationOne(std::vector<uint8_t>& b) {
    if (auto field = FindOrientation(b)) {
        b[field->Offset] = field->BigEndian ? 0 : 1;
        b[field->Offset + 1] = field->BigEndian ? 1 : 0;
    }
}

// Five bytes are compared because the identifier includes its closing zero.
bool IsJfif(std::span<const uint8_t> b, const Segment& s) {
    return s.Marker == kApp0 && s.End - s.Data >= 5 && std::memcmp(&b[s.Data], "JFIF", 5) == 0;
}

std::vector<uint8_t> CommentSegment(int fromOrientation) {
    const std::string text = std::string(kTurnedNote) + std::to_string(fromOrientation);
    // The length includes its own two bytes: 49 characters of note and one digit make 52, written
    // as 00 34.
    const size_t length = text.size() + 2;
    std::vector<uint8_t> out{0xFF, kCom, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Inserts `extra` after the leading APPn segments of a JPEG written by TurboJPEG.
void InsertAfterAppSegments(std::vector<uint8_t>& jpeg, std::span<const uint8_t> extra) {
    // Just past SOI, which is where `extra` goes when no APPn segment leads.
    size_t at = 2;
    for (const Segment& s : HeaderSegments(jpeg)) {
        if (s.Marker < kApp0 || s.Marker > kApp15) break;
        at = s.End;
    }
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
}

// Owns memory that TurboJPEG allocates, which has to go back through tjFree. Take copies the bytes
// out, so the result outlives the buffer; the struct itself must not be copied, or the memory
// would be freed twice.
struct TjBuffer {
    unsigned char* Data = nullptr;
    unsigned long Size = 0;
    ~TjBuffer() { tjFree(Data); }
    std::vector<uint8_t> Take() const { return {Data, Data + Size}; }
};

[[noreturn]] void Fail(void* handle) { throw PictureError(std::string("JPEG: ") + tjGetErrorStr2(handle)); }

// TurboJPEG's lossless operation for each orientation (index = orientation).
constexpr int kTransformFor[9] = {TJXOP_NONE,      TJXOP_NONE,  TJXOP_HFLIP,      TJXOP_ROT180, TJXOP_VFLIP,
                                  TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};

// The DCT blocks moved as they are; nothing when the picture's edge blocks are partial, where the
// transform would have to drop a strip of pixels.
std::optional<std::vector<uint8_t>> TransformLossless(std::span<const uint8_t> jpeg, int orientation) {
    TjHandle tj(tjInitTransform());
    if (!tj) throw PictureError("JPEG: cannot start the transformer");
    tjtransform transform{};
    // `orientation` indexes the table unchecked and must be 0 to 8; ExifOrientation gives only 1
    // to 8.
    transform.op = kTransformFor[orientation];
    transform.options = TJXOPT_PERFECT;
    TjBuffer out;
    // Any failure counts as "not possible losslessly", not just partial edge blocks; a file too
    // damaged to decode is then reported by Reencode.
    if (tjTransform(tj.get(), jpeg.data(), jpeg.size(), 1, &out.Data, &out.Size, &transform, 0) != 0)
        return std::nullopt;
    return out.Take();
}

// Orientations 5 to 8 involve a quarter turn or a transposition, so width and height trade places.
bool SwapsSides(int orientation) { return orientation >= 5; }

// Stored column and row of the pixel shown at (x, y); w and h are the stored size.
std::pair<int, int> StoredPixel(int orientation, int x, int y, int w, int h) {
    switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        // For a stored 4 x 3 picture, shown as 3 x 4, the shown corner (0, 0) comes from stored
        // (0, 2) and shown (2, 0) from stored (0, 0): a clockwise quarter turn.
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        case 8: return {w - 1 - y, x};
        default: return {x, y};
    }
}

// Grey and CMYK pictures keep their own channels through the turn, so the pixels are not converted
// to RGB and back.
int PixelFormatFor(int colorspace) {
    if (colorspace == TJCS_GRAY) return TJPF_GRAY;
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return TJPF_CMYK;
    return TJPF_RGB;
}

// 4:2:2 halves the colour resolution across and 4:4:0 halves it down, so swapping the sides turns
// one into the other.
int TurnedSubsampling(int subsampling, int orientation) {
    if (!SwapsSides(orientation)) return subsampling;
    if (subsampling == TJSAMP_422) return TJSAMP_440;
    if (subsampling == TJSAMP_440) return TJSAMP_422;
    return subsampling;
}

// Decodes, turns the pixels and encodes again at kUprightQuality, then carries the original's
// APPn and comment segments over (all but its JFIF header, which the encoder writes).
std::vector<uint8_t> Reencode(std::span<const uint8_t> jpeg, int orientation) {
    TjHandle dec(tjInitDecompress());
    if (!dec) throw PictureError("JPEG: cannot start the decoder");
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(dec.get(), jpeg.data(), jpeg.size(), &w, &h, &subsampling, &colorspace) != 0)
        Fail(dec.get());
    CheckPictureSize("JPEG", w, h);
    const int format = PixelFormatFor(colorspace);
    const int bpp = tjPixelSize[format];
    std::vector<uint8_t> stored(static_cast<size_t>(w) * h * bpp);
    // A mere warning, as for a truncated file, is let through; rows that were never decoded keep
    // the zeros `stored` was filled with.
    if (tjDecompress2(dec.get(), jpeg.data(), jpeg.size(), stored.data(), w, 0, h, format, 0) != 0 &&
        tjGetErrorCode(dec.get()) == TJERR_FATAL)
        Fail(dec.get());

    const int tw = SwapsSides(orientation) ? h : w, th = SwapsSides(orientation) ? w : h;
    std::vector<uint8_t> turned(stored.size());
    for (int y = 0; y < th; ++y) {
        uint8_t* row = &turned[static_cast<size_t>(y) * tw * bpp];
        for (int x = 0; x < tw; ++x) {
            // Going through the shown pixels and looking up each source writes every turned pixel
            // exactly once.
            const auto [sx, sy] = StoredPixel(orientation, x, y, w, h);
            std::memcpy(row + static_cast<size_t>(x) * bpp, &stored[(static_cast<size_t>(sy) * w + sx) * bpp], bpp);
        }
    }

    TjHandle enc(tjInitCompress());
    if (!enc) throw PictureError("JPEG: cannot start the encoder");
    const int outSubsampling = format == TJPF_GRAY ? TJSAMP_GRAY : TurnedSubsampling(subsampling, orientation);
    TjBuffer out;
    if (tjCompress2(enc.get(), turned.data(), tw, 0, th, format, &out.Data, &out.Size, outSubsampling,
                    kUprightQuality, TJFLAG_ACCURATEDCT) != 0)
        Fail(enc.get());
    std::vector<uint8_t> result = out.Take();

    std::vector<uint8_t> kept;
    // Segments are copied whole, marker and length included, so EXIF data and colour profiles
    // survive; the EXIF still holds the old orientation at this point.
    for (const Segment& s : HeaderSegments(jpeg))
        if (((s.Marker >= kApp0 && s.Marker <= kApp15) || s.Marker == kCom) && !IsJfif(jpeg, s))
            kept.insert(kept.end(), jpeg.begin() + s.Start, jpeg.begin() + s.End);
    InsertAfterAppSegments(result, kept);
    return result;
}

}  // namespace

int ExifOrientation(std::span<const uint8_t> jpeg) {
    const auto field = FindOrientation(jpeg);
    if (!field) return 1;
    const uint16_t value = field->BigEndian ? Be16(&jpeg[field->Offset])
                                            : static_cast<uint16_t>(jpeg[field->Offset] | jpeg[field->Offset + 1] << 8);
    // Values outside 1 to 8 count as upright, as does a missing field.
    return value >= 1 && value <= 8 ? value : 1;
}

std::optional<UprightJpeg> TurnUpright(std::span<const uint8_t> jpeg) {
    const int orientation = ExifOrientation(jpeg);
    if (orientation == 1) return std::nullopt;
    UprightJpeg result;
    result.FromOrientation = orientation;
    if (auto lossless = TransformLossless(jpeg, orientation)) {
        result.Bytes = std::move(*lossless);
        result.Lossless = true;
    } else {
        result.Bytes = Reencode(jpeg, orientation);
    }
    // Either route can carry the old EXIF value over; left in place, it would have viewers turn
    // the upright picture a second time.
    SetOrientationOne(result.Bytes);
    InsertAfterAppSegments(result.Bytes, CommentSegment(orientation));
    return result;
}

std::optional<int> TurnedFromOrientation(std::span<const uint8_t> jpegStart) {
    for (const Segment& s : HeaderSegments(jpegStart)) {
        if (s.Marker != kCom) continue;
        const std::string_view text(reinterpret_cast<const char*>(&jpegStart[s.Data]), s.End - s.Data);
        // The exact length keeps out longer comments that merely begin alike, and the digit starts
        // at 2 because orientation 1 is never turned.
        if (text.size() == kTurnedNote.size() + 1 && text.substr(0, kTurnedNote.size()) == kTurnedNote &&
            text.back() >= '2' && text.back() <= '8')
            return text.back() - '0';
    }
    return std::nullopt;
}

}  // namespace qs
