#pragma once
#include <functional>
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

// One image file of a manifest, as the payload maker receives it.
struct ImageFile {
    std::string Key;  // "images[3]"
    std::string Path, Extension;
    Compression Compress = Compression::Auto;
    bool KeepOrientation = false;  // keep_orientation of the image or the manifest
};

// An image's bytes as the package carries them.
struct StoredImage {
    Payload Data;
    std::string Extension;  // the item's extension when the bytes are in another format (".jpg"); empty: the file's
};

struct ManifestOptions {
    // Makes an image's payload; unset stores the file as it is. Throws InputError.
    std::function<StoredImage(const ImageFile&)> ImagePayload;
    // Called once with every image file before the first payload is asked for, so that they can
    // be made at the same time. Images the reader will refuse may be missing.
    std::function<void(const std::vector<ImageFile>&)> PrepareImages;
    // Turns a WMF or EMF mask (key, path, compression) into a PNG payload: the package carries
    // masks as BMP, PNG or GIF. Unset refuses such masks. Throws InputError.
    std::function<Payload(const std::string&, const std::string&, Compression)> MetafileMask;
};

// Reads a show manifest (TOML, format in docs/manifest.md) and the media files it names into a
// builder ready to write. Paths in the manifest are relative to the manifest's folder. Throws
// InputError naming the manifest file, the key and the reason. report, when given, is filled.
PackageBuilder LoadManifest(const std::string& manifestPath, const ManifestOptions& options = {},
                            ManifestReport* report = nullptr);
// The same for manifest text that is no file: `name` stands for it in messages, paths are
// relative to baseFolder.
PackageBuilder LoadManifestText(const std::string& text, const std::string& name, const std::string& baseFolder,
                                const ManifestOptions& options = {}, ManifestReport* report = nullptr);

// UTF-8 text to the package's single-byte code page (Windows-1252; U+0080..U+00FF map to their
// byte, so every byte value can be written). Returns false when a character has no byte.
bool ToSingleByte(std::string_view utf8, std::string& out);

// The sections that are one file each (what a manifest's [sections] and extract --section take),
// in file order.
std::vector<std::string> WholeSectionNames();

}  // namespace qs::tool
