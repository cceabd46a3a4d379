#pragma once
#include <string>
#include <vector>

#include "package/PackageBuilder.h"

namespace qs::tool {

// A file of the manifest that the player decodes as a picture (or may: an image item's kind is
// decided by its extension), for build to check before writing.
struct ManifestPicture {
    std::string Key;        // "images[2]", "masks[0]", "sections.Logo"
    std::string Path;       // the file as the manifest resolves it
    std::string Extension;  // the extension the player decodes it by
    bool ShowNeedsIt = true;  // false: the show still runs without it (preview, banners)
};

// What the manifest reader tells build beyond the package: files to check and notes for the
// author (values quillcrate filled in).
struct ManifestReport {
    std::vector<ManifestPicture> Pictures;
    std::vector<std::string> Notes;
};

// Reads a show manifest (TOML, format in docs/manifest.md) and the media files it names into a
// builder ready to write. Paths in the manifest are relative to the manifest's folder. Throws
// InputError naming the manifest file, the key and the reason. report, when given, is filled.
PackageBuilder LoadManifest(const std::string& manifestPath, ManifestReport* report = nullptr);

// UTF-8 text to the package's single-byte code page (Windows-1252; U+0080..U+00FF map to their
// byte, so every byte value can be written). Returns false when a character has no byte.
bool ToSingleByte(std::string_view utf8, std::string& out);

// The sections that are one file each (what a manifest's [sections] and extract --section take),
// in file order.
std::vector<std::string> WholeSectionNames();

}  // namespace qs::tool
