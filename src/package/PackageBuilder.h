#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/PackageRecords.h"
#include "package/PosixFile.h"

namespace qs {

// Thrown when a package cannot be built: a size beyond the format's int32 fields, a text longer
// than its field, an unsafe extension, or a file that cannot be read or written.
class PackageBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Compression {
    Auto,    // zlib when that makes the data smaller, stored otherwise
    Always,  // zlib
    Never,   // stored as it is
};

// The bytes of one packaged file, prepared for writing: stored or a zlib stream. A stored file is
// kept as a path and streamed when the package is written; a large file's zlib stream waits in an
// unlinked temporary file, so no large item is ever held in memory.
struct Payload {
    std::vector<uint8_t> Bytes;  // the data as it goes into the package (when Path and Spool are unset)
    std::string Path;            // stored file read at writing time
    std::shared_ptr<const UniqueFd> Spool;  // or the zlib stream in a temporary file
    int64_t Size = 0;            // bytes in the package
    int64_t UnpackedSize = 0;    // bytes of the file
    bool Compressed = false;

    static Payload FromBytes(std::vector<uint8_t> data, Compression compression);
    // Throws PackageBuildError when the file cannot be read.
    static Payload FromFile(const std::string& path, Compression compression);
};

// zlib stream (RFC 1950) of data, as zlib's compress functions write it.
std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> data);

// Writes packages: the author's side of the format. Fill Header (the settings fields; sizes,
// counts and PackageSize are computed) and Strings, add items, then write. Used by quillcrate
// build and by tests to make fixture shows. Not thread-safe; plain data otherwise.
class PackageBuilder {
public:
    PackageHeader Header;
    PackageStrings Strings;

    // One of the six whole sections. BackPicture, ExitBanner and Logo are always zlib streams and
    // take their extension into the header; the others are stored raw and ignore extension.
    void SetSection(Section section, std::vector<uint8_t> data, std::string extension = {});
    void SetSectionPayload(Section section, Payload payload, std::string extension = {});

    // Records get their DataOffset, UnpackedSize and PackedSize here; every other field of
    // entry is written as given. Each returns the new record's index.
    int AddImage(ItemEntry entry, Payload payload);
    int AddImage(ItemEntry entry, std::vector<uint8_t> data, Compression c = Compression::Auto);
    int AddMask(uint8_t maskFormat, Payload payload);
    int AddMask(uint8_t maskFormat, std::vector<uint8_t> data, Compression c = Compression::Auto);
    int AddSound(std::string soundExt, Payload payload);
    int AddSound(std::string soundExt, std::vector<uint8_t> data, Compression c = Compression::Auto);
    // A melody record carries only its extension; the other fields get their neutral values.
    int AddMelody(std::string extension, Payload payload);
    int AddMelody(std::string extension, std::vector<uint8_t> data, Compression c = Compression::Auto);

    // Total bytes of the package (sections, strings, header, magic).
    int64_t PackageSize() const;
    // The header as it will be written (sizes, counts and PackageSize filled in).
    PackageHeader FinalHeader() const;

    using Sink = std::function<void(std::span<const uint8_t>)>;
    // progress(done, total) after every block written, for a progress bar.
    using Progress = std::function<void(int64_t done, int64_t total)>;

    // Writes the package bytes in file order.
    void Write(const Sink& sink, const Progress& progress = {}) const;
    std::vector<uint8_t> Build() const;

    // Writes the program image at playerPath (none when empty) followed by the package to
    // outPath, through a temporary file renamed into place, mode 0755.
    void WriteShow(const std::string& outPath, const std::string& playerPath = {},
                   const Progress& progress = {}) const;

private:
    struct Item {
        ItemEntry Entry;  // images and melodies
        MaskEntry Mask;
        SoundEntry Sound;
        Payload Data;
    };
    struct Whole {
        Payload Data;
        bool Set = false;
    };

    std::vector<uint8_t> Records(Section section, int64_t sectionOffset) const;
    const std::vector<Item>& ItemsOf(Section section) const;

    std::vector<Item> images_, masks_, sounds_, melodies_;
    Whole wholes_[kSectionCount];
};

}  // namespace qs
