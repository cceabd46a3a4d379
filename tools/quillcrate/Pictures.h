#pragma once
// What the picture-writing subcommands (render, transition) share: the surface size they accept
// and how a frame becomes a PNG file.
#include <cstdint>
#include <string>
#include <utility>

#include "core/Bitmap32.h"

namespace qs::tool {

// Largest surface accepted: each side and the pixel count (the transition engine holds four copies).
inline constexpr int kMaxSide = 16384;
inline constexpr int64_t kMaxPixels = int64_t{8192} * 8192;

// "WxH" within the limits above, as {W, H}; throws UsageError otherwise.
std::pair<int, int> ParseSize(const std::string& text);

// Writes the picture (alpha ignored) through a temporary file renamed into place, so a failed
// write leaves no half file. Throws InputError.
void WritePng(const Bitmap32& picture, const std::string& path);

}  // namespace qs::tool
