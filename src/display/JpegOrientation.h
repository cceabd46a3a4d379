#pragma once
// Turning phone photos upright: a JPEG's EXIF orientation tag says how the camera held it; the
// player draws pixels as stored, so the show's builder turns the pixels and resets the tag.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qs {

// The EXIF orientation (1 .. 8) of a JPEG; 1 when it has no EXIF block, no tag or a value out of
// range. Reads only the markers before the image data; any bytes are safe.
int ExifOrientation(std::span<const uint8_t> jpeg);

struct UprightJpeg {
    std::vector<uint8_t> Bytes;
    int FromOrientation = 1;
    // True when the DCT blocks were moved as they are (no quality lost); false after a re-encode.
    bool Lossless = false;
};

// Quality of the re-encode used when the lossless transform cannot keep the picture whole.
inline constexpr int kUprightQuality = 95;

// The JPEG turned so that it shows upright when drawn as stored: the other markers (EXIF, ICC
// profile, comments) are kept, the orientation tag is set to 1 and a comment records the turn.
// Nothing when the picture is already upright. Throws PictureError (no file named) when the JPEG
// cannot be transformed or decoded. Any thread.
std::optional<UprightJpeg> TurnUpright(std::span<const uint8_t> jpeg);

// The orientation TurnUpright turned a JPEG from (read from its comment); nothing for a JPEG it
// did not write. `jpegStart` may be just the file's first bytes.
std::optional<int> TurnedFromOrientation(std::span<const uint8_t> jpegStart);

}  // namespace qs
