#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qs {

// The whole content of a regular file, at most `maxBytes`. Throws PictureError naming the file
// when it cannot be opened, is not a regular file, is larger, or a read fails.
std::vector<uint8_t> ReadPictureFile(const std::string& path, int64_t maxBytes);

}  // namespace qs
