#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qs {

// A movie file whose header cannot be read (missing, shorter than 25 bytes, unreadable).
class MovieHeaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 17 bytes of a movie's header from offset 8: the frame-size rectangle, bit count first.
using MovieHeader = std::array<uint8_t, 17>;

// Whether an item with this Extension (with its dot, any case) is a Flash movie: ".SWF" or ".FLA".
bool IsFlashItem(std::string_view extension);

// The 17 bytes from offset 8 of the movie at path. A compressed movie ("CWS") keeps its rectangle
// inside its zlib stream; those bytes are inflated, so its size is as real as an uncompressed
// one's. Throws MovieHeaderError when the file is shorter than 25 bytes (or its compressed start
// is damaged) or cannot be read; symlinks are not followed.
MovieHeader ReadMovieHeader(const std::string& path);

// The movie's natural width and height in pixels: the Xmax and Ymax fields of the rectangle, in
// twips, divided by 20.
int32_t MovieWidth(const MovieHeader& header);
int32_t MovieHeight(const MovieHeader& header);

}  // namespace qs
