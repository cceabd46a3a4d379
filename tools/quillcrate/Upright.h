#pragma once
// Phone photos upright at build time: a JPEG whose EXIF orientation is not 1 goes into the package
// already turned, so every player shows it as the camera meant.
#include <cstdint>
#include <optional>
#include <string>

#include "package/Package.h"
#include "package/PackageBuilder.h"

namespace qs::tool {

struct UprightPayload {
    Payload Data;
    int FromOrientation = 1;  // 1: stored as it is
    bool Lossless = false;
};

// The file as a payload, turned upright when it is a JPEG with an orientation tag other than 1
// (extension decides, as in the player). A turned picture waits in an unlinked temporary file.
// Throws InputError naming the file when it cannot be read or turned.
UprightPayload UprightImagePayload(const std::string& path, const std::string& extension, Compression compression);

// Bytes made at build time as a payload: kept in an unlinked temporary file (JPEG and PNG do not
// shrink under zlib) unless the manifest asks for compression.
Payload MadePayload(std::vector<uint8_t> bytes, Compression compression);

// The orientation quillcrate build turned a packaged JPEG from (read from the item's first bytes),
// nothing when it was stored as it came.
std::optional<int> TurnedOrientation(const std::string& showPath, const DataLocation& at);

}  // namespace qs::tool
