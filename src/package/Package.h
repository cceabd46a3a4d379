#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/Expected.h"
#include "package/PackageRecords.h"

namespace qs {

// Limits for untrusted packages. A zlib stream cannot inflate to more than about 1032 times its
// size, so a larger claim is a lie; the absolute cap keeps one item from filling the disk.
inline constexpr int64_t kMaxInflateRatio = 1032;
inline constexpr int64_t kMaxUnpackedSize = int64_t{1} << 30;  // 1 GiB

// Why a package could not be read: the field, its absolute offset in the file (-1 when no
// offset applies, e.g. the file cannot be opened) and the reason.
struct PackageError {
    std::string Field;
    int64_t Offset = -1;
    std::string Reason;

    // "ImageSection[2].DataOffset at offset 1234: ..." (one line).
    std::string Message() const;
};

// The package as the reader keeps it: header, strings and the four record tables. Item data
// stays in the file; the Locate functions below say where.
struct Package {
    int64_t FileSize = 0;      // N, the file's length when it was read
    int64_t PackageStart = 0;  // P = N - PackageSize
    PackageHeader Header;
    PackageStrings Strings;
    std::vector<ItemEntry> Images;
    std::vector<MaskEntry> Masks;
    std::vector<SoundEntry> Sounds;
    std::vector<ItemEntry> Melodies;
};

// Where one item's bytes lie and how to turn them into its file (the arguments of ExtractToFile).
struct DataLocation {
    int64_t Offset = 0;  // absolute position in the file
    int64_t UnpackedSize = 0;
    int64_t PackedSize = 0;
    bool Compressed = false;

    bool operator==(const DataLocation&) const = default;
};

// Reads and checks header, magic, strings and all record tables of the package appended to the
// file at path. Every count, size and data range is checked against the file, so a package that
// comes back can be extracted without reading outside its sections. Any thread; no shared state.
Expected<Package, PackageError> ReadPackage(const std::string& path);

// Whether an item of the package's table answers `match`, read record by record (no table-sized
// allocation) up to the first that does; header and records are checked as ReadPackage checks them.
Expected<bool, PackageError> AnyImage(const std::string& path, const std::function<bool(const ItemEntry&)>& match);

// Header and magic only (the preview and exit-banner paths): the same header checks as
// ReadPackage, strings and tables left empty.
Expected<Package, PackageError> ReadHeaderOnly(const std::string& path);

// Position of a section: P plus the sizes of the sections before it.
int64_t SectionPosition(const Package& package, Section section);
int64_t SectionSize(const Package& package, Section section);
// P plus the sum of the ten section sizes.
int64_t StringBlockPosition(const Package& package);

// A whole section as one item: the three zlib sections (BackPicture, ExitBanner, Logo) inflate
// to their Unpacked size; the others are stored with both sizes equal to the section size.
DataLocation LocateSection(const Package& package, Section section);
// Image, mask and sound data count from P; melody data from the start of MelodySection.
DataLocation LocateImage(const Package& package, const ItemEntry& entry);
DataLocation LocateMask(const Package& package, const MaskEntry& entry);
DataLocation LocateSound(const Package& package, const SoundEntry& entry);
DataLocation LocateMelody(const Package& package, const ItemEntry& entry);

}  // namespace qs
