/*
 * Reads a package from the end of a file and turns it into a Package whose sizes and offsets have
 * been checked against the file. Reading runs backwards first: the fixed-size trailer gives the
 * header, the header's PackageSize gives PackageStart, and all other positions are summed from
 * there. The order matters, because the string block and record tables are read with sizes that
 * only CheckHeader has bounded. Faults in the file come back as PackageError values naming the
 * field and its absolute offset. The Locate functions turn records into file positions, both for
 * callers and for the reader's own range checks.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "package/Bytes.h"
#include "package/Package.h"
#include "package/PosixFile.h"

namespace qs {

// A negative Offset marks a fault with no position in the file, such as a failed open, so the
// message then leaves the offset out.
std::string PackageError::Message() const {
    if (Offset < 0) return Field + ": " + Reason;
    return Field + " at offset " + std::to_string(Offset) + ": " + Reason;
}

// Sections lie back to back from PackageStart in the order of Sections(), so a section starts
// where the sizes before it add up. With PackageStart 1000 and leading sizes 200 and 300, the
// third section starts at 1500. Reordering Sections() would therefore move the computed positions.
int64_t SectionPosition(const Package& package, Section section) {
    int64_t position = package.PackageStart;
    for (const auto& s : Sections()) {
        if (s.Id == section) break;
        position += package.Header.*s.Size;
    }
    return position;
}

int64_t SectionSize(const Package& package, Section section) {
    return package.Header.*SectionOf(section).Size;
}

// The string block directly follows the last section, so its position is PackageStart plus all
// section sizes.
int64_t StringBlockPosition(const Package& package) {
    int64_t position = package.PackageStart;
    for (const auto& s : Sections()) position += package.Header.*s.Size;
    return position;
}

namespace {

// A packed size above zero marks a zlib stream; zero means the data is stored and its length is
// the unpacked size. The sum is made in int64_t, so a large base cannot overflow. A negative
// packed size counts as stored here and is turned down later by CheckData.
DataLocation Locate(int64_t base, int32_t dataOffset, int32_t unpacked, int32_t packed) {
    return {base + dataOffset, unpacked, packed, packed > 0};
}

}  // namespace

// A section with an Unpacked header field is treated as a zlib stream whatever its size; one
// without it is stored, so both sizes are the same.
DataLocation LocateSection(const Package& package, Section section) {
    const auto& info = SectionOf(section);
    const int64_t size = package.Header.*info.Size;
    const int64_t position = SectionPosition(package, section);
    if (info.Unpacked) return {position, package.Header.*info.Unpacked, size, true};
    return {position, size, size, false};
}

// Image, mask and sound offsets count from PackageStart, not from the start of their own section.
DataLocation LocateImage(const Package& package, const ItemEntry& e) {
    return Locate(package.PackageStart, e.DataOffset, e.UnpackedSize, e.PackedSize);
}
DataLocation LocateMask(const Package& package, const MaskEntry& e) {
    return Locate(package.PackageStart, e.DataOffset, e.UnpackedSize, e.PackedSize);
}
DataLocation LocateSound(const Package& package, const SoundEntry& e) {
    return Locate(package.PackageStart, e.DataOffset, e.UnpackedSize, e.PackedSize);
}
// Melody offsets count from the start of the melody section, unlike the other three kinds. With
// PackageStart 1000 and the section at 5000, a DataOffset of 80 means 5080 here but 1080 for an
// image.
DataLocation LocateMelody(const Package& package, const ItemEntry& e) {
    return Locate(SectionPosition(package, Section::MelodySection), e.DataOffset, e.UnpackedSize,
                  e.PackedSize);
}

namespace {

using Fault = std::optional<PackageError>;

PackageError Error(std::string field, int64_t offset, std::string reason) {
    return {std::move(field), offset, std::move(reason)};
}

// Absolute offset of a header field, for messages.
int64_t HeaderFieldOffset(const Package& p, const char* name) {
    // The field's offset within the header is added to the header's position in the file. A name
    // that is not listed falls back to the header's start.
    for (const auto& f : HeaderFields())
        if (std::string_view(f.Name) == name) return p.FileSize - kPackageTrailerSize + f.Offset;
    return p.FileSize - kPackageTrailerSize;
}

// Checks the inflated size claimed for a zlib stream of packed bytes.
std::optional<std::string> UnpackedFault(int64_t unpacked, int64_t packed) {
    // Callers pass a packed size above zero. The product is computed in 64 bits, so sizes taken
    // from int32 fields do not wrap before the comparison.
    if (unpacked < 0) return "negative size " + std::to_string(unpacked);
    if (unpacked > packed * kMaxInflateRatio)
        return "claims " + std::to_string(unpacked) + " bytes from a stream of " +
               std::to_string(packed) + " (more than zlib can inflate)";
    if (unpacked > kMaxUnpackedSize)
        return "claims " + std::to_string(unpacked) + " bytes, above the limit of " +
               std::to_string(kMaxUnpackedSize);
    return std::nullopt;
}

// Ties a section that starts with a record table to the header field holding its record count, so
// that one set of checks and one read loop serve all four kinds.
struct TableSpec {
    Section Id;
    int32_t PackageHeader::*Count;
    const char* CountName;
    int RecordSize;
};
// AnyImage and ReadPackage pick these rows by index (0 images, 1 masks, 2 sounds, 3 melodies), so
// the order must stay in step with them.
constexpr TableSpec kTables[] = {
    {Section::ImageSection, &PackageHeader::ImageCount, "ImageCount", kItemEntrySize},
    {Section::MaskSection, &PackageHeader::MaskCount, "MaskCount", kMaskEntrySize},
    {Section::SoundSection, &PackageHeader::SoundCount, "SoundCount", kSoundEntrySize},
    {Section::MelodySection, &PackageHeader::MelodyCount, "MelodyCount", kItemEntrySize},
};

Fault CheckHeader(const Package& p) {
    const PackageHeader& h = p.Header;
    const int64_t headerStart = p.FileSize - kPackageTrailerSize;
    // Comes first because PackageStart was derived from this value: the two bounds put it between
    // 0 and the header's start, which the sums below rely on.
    if (h.PackageSize < kPackageTrailerSize || h.PackageSize > p.FileSize)
        return Error("PackageSize", HeaderFieldOffset(p, "PackageSize"),
                     std::to_string(h.PackageSize) + " does not fit a file of " +
                         std::to_string(p.FileSize) + " bytes");
    // Sections and the string block must lie between P and the header.
    int64_t end = p.PackageStart;
    for (const auto& s : Sections()) {
        const int64_t size = h.*s.Size;
        const char* field = nullptr;
        // Finds the field's name by comparing member pointers, so each section's Size must also be
        // listed in HeaderFields(); the error text is built from the name found.
        for (const auto& f : HeaderFields())
            if (f.Int32 == s.Size) field = f.Name;
        if (size < 0) return Error(field, HeaderFieldOffset(p, field), "negative size " + std::to_string(size));
        end += size;
        // Tested after each addition, so the error names the first section that does not fit. With
        // PackageStart 1000, the header at 5000 and sizes 3000 and 1500, the end moves to 4000 and
        // then 5500, and the second section is reported.
        if (end > headerStart)
            return Error(field, HeaderFieldOffset(p, field),
                         std::string("section ") + s.Name + " runs past the package header (ends at " +
                             std::to_string(end) + ", header at " + std::to_string(headerStart) + ")");
        // Empty sections are skipped: with a packed size of 0 the ratio limit would be 0 too, and
        // any positive unpacked size would be refused.
        if (s.Unpacked && size > 0) {
            const char* unpackedField = nullptr;
            for (const auto& f : HeaderFields())
                if (f.Int32 == s.Unpacked) unpackedField = f.Name;
            if (auto reason = UnpackedFault(h.*s.Unpacked, size))
                return Error(unpackedField, HeaderFieldOffset(p, unpackedField), *reason);
        }
    }
    if (h.StringBlockSize < 0)
        return Error("StringBlockSize", HeaderFieldOffset(p, "StringBlockSize"),
                     "negative size " + std::to_string(h.StringBlockSize));
    // Only an upper bound: the string block may end before the header starts.
    if (end + h.StringBlockSize > headerStart)
        return Error("StringBlockSize", HeaderFieldOffset(p, "StringBlockSize"),
                     "string block runs past the package header");
    // Must follow the section checks, since room is worked out from section sizes already known
    // not to be negative. The division rounds down, so a 100-byte section with 40-byte records has
    // room for 2. This also limits how much ReadTable allocates for a count taken from the file.
    for (const auto& t : kTables) {
        const int64_t count = h.*t.Count;
        const int64_t room = SectionSize(p, t.Id) / t.RecordSize;
        if (count < 0 || count > room)
            return Error(t.CountName, HeaderFieldOffset(p, t.CountName),
                         std::to_string(count) + " records do not fit the section (room for " +
                             std::to_string(room) + ")");
    }
    return std::nullopt;
}

Expected<Package, PackageError> ReadHeaderFrom(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return MakeUnexpected(Error("file", -1, ErrnoText(errno)));
    // The trailer is found from the file's size and read at a position, which a pipe or device
    // does not offer.
    if (!S_ISREG(st.st_mode)) return MakeUnexpected(Error("file", -1, "not a regular file"));
    Package p;
    p.FileSize = st.st_size;
    // Keeps headerStart below from going negative.
    if (p.FileSize < kPackageTrailerSize)
        return MakeUnexpected(Error("PackageHeader", 0,
                                    "file of " + std::to_string(p.FileSize) +
                                        " bytes is too short to hold a package"));
    uint8_t tail[kPackageTrailerSize];
    const int64_t headerStart = p.FileSize - kPackageTrailerSize;
    if (!ReadExactAt(fd, tail, sizeof tail, headerStart))
        return MakeUnexpected(Error("PackageHeader", headerStart, "cannot be read"));
    const std::string_view magic(reinterpret_cast<const char*>(tail) + kPackageHeaderSize, 10);
    // Checked before the header is decoded, so a file without a package gets this plain message
    // and not a complaint about some header field.
    if (magic != kPackageMagic)
        return MakeUnexpected(Error("magic", headerStart + kPackageHeaderSize,
                                    "no package (the file does not end with \"QUILLCRATE\")"));
    if (auto fault = DecodeHeader(std::span<const uint8_t>(tail, kPackageHeaderSize), p.Header))
        return MakeUnexpected(Error(fault->Field, headerStart + fault->Offset, fault->Reason));
    // Whatever precedes the package is skipped: a 10000-byte file with PackageSize 4000 has its
    // package at 6000. CheckHeader then confirms that the value is usable.
    p.PackageStart = p.FileSize - p.Header.PackageSize;
    if (auto fault = CheckHeader(p)) return MakeUnexpected(std::move(*fault));
    return p;
}

// Needs a header that passed CheckHeader, as the size is cast to size_t for the allocation. Each
// text is a little-endian uint16 length followed by that many bytes, in the order of
// PackageStringFields(). The bytes 03 00 61 62 63 give "abc" and move at from 0 to 5. Bytes left
// after the last field are ignored.
Fault ReadStrings(int fd, Package& p) {
    const int64_t start = StringBlockPosition(p);
    const int64_t size = p.Header.StringBlockSize;
    std::vector<uint8_t> block(static_cast<size_t>(size));
    if (!ReadExactAt(fd, block.data(), block.size(), start))
        return Error("StringBlock", start, "cannot be read");
    size_t at = 0;
    for (const auto& f : PackageStringFields()) {
        const std::string field = std::string("strings.") + f.Name;
        if (at + 2 > block.size())
            return Error(field, start + int64_t(at), "length runs past the string block");
        const size_t length = GetUInt16LE(block, at);
        at += 2;
        // By now at is past the length prefix, so the message subtracts 2 to point at the prefix
        // itself.
        if (at + length > block.size())
            return Error(field, start + int64_t(at) - 2,
                         "text of " + std::to_string(length) + " bytes runs past the string block");
        p.Strings.*f.Member = std::string(block.begin() + at, block.begin() + at + length);
        at += length;
    }
    return std::nullopt;
}

// Names a record's field as "Section[i].Field"; the text is built only when a fault is reported,
// since tables of thousands of records are read at every start.
struct RecordName {
    // Only a view, so the section name must outlive this object.
    std::string_view Section;
    size_t Index;
    std::string operator+(std::string_view field) const {
        return std::string(Section) + "[" + std::to_string(Index) + "]." + std::string(field);
    }
};

// Checks that one item's data lies inside its section and that its sizes are sane.
Fault CheckData(const RecordName& prefix, int64_t recordPos, const DataLocation& at,
                int32_t dataOffset, int64_t sectionStart, int64_t sectionEnd) {
    if (dataOffset < 0)
        return Error(prefix + "DataOffset", recordPos, "negative offset " + std::to_string(dataOffset));
    // Positions 4 and 8 in these messages take the three checked fields to be the record's first
    // int32 values: DataOffset, UnpackedSize, PackedSize.
    if (at.UnpackedSize < 0)
        return Error(prefix + "UnpackedSize", recordPos + 4, "negative size " + std::to_string(at.UnpackedSize));
    if (at.PackedSize < 0)
        return Error(prefix + "PackedSize", recordPos + 8, "negative size " + std::to_string(at.PackedSize));
    // Stored data needs no ratio check, because its unpacked size is its length in the file and
    // the range check below bounds it.
    if (at.Compressed)
        if (auto reason = UnpackedFault(at.UnpackedSize, at.PackedSize))
            return Error(prefix + "UnpackedSize", recordPos + 4, *reason);
    const int64_t length = at.Compressed ? at.PackedSize : at.UnpackedSize;
    // The end is exclusive: in a section [1000, 5000), 100 bytes at 4900 pass and 101 fail. Empty
    // data may sit exactly at the section's end.
    if (at.Offset < sectionStart || at.Offset + length > sectionEnd)
        return Error(prefix + "DataOffset", recordPos,
                     "data [" + std::to_string(at.Offset) + ", " + std::to_string(at.Offset + length) +
                         ") lies outside its section [" + std::to_string(sectionStart) + ", " +
                         std::to_string(sectionEnd) + ")");
    return std::nullopt;
}

// An empty result means the record was decoded. A fault's Offset counts from the record's first
// byte, and ReadRecords adds the record's file position to it.
template <class Record>
using Decoder = std::optional<RecordFault> (*)(std::span<const uint8_t>, Record&);

// Records are read through a small reused buffer: a table of thousands of items would otherwise
// cost one fresh zeroed allocation of its whole size, whose page faults dominate the start time.
constexpr size_t kTableChunkBytes = 64 * 1024;

// Reads, decodes and checks each record of the table in turn into the record `at(i)` gives, then
// calls stop(i); a true answer ends the reading there.
template <class Record, class LocateFn, class RecordAt, class Stop>
Fault ReadRecords(int fd, const Package& p, const TableSpec& t, Decoder<Record> decode, LocateFn locate, RecordAt at,
                  Stop stop) {
    // The record table sits at the start of its section, and the same start and end bound the data
    // its records point to.
    const int64_t start = SectionPosition(p, t.Id);
    const int64_t end = start + SectionSize(p, t.Id);
    const size_t count = static_cast<size_t>(p.Header.*t.Count);
    const size_t recordSize = static_cast<size_t>(t.RecordSize);
    // Whole records per chunk, so none is split between two reads. With 40-byte records a chunk
    // holds 1638, and 4000 records take chunks of 1638, 1638 and 724. The minimum of 1 keeps the
    // loop advancing should a record be larger than the chunk.
    const size_t perChunk = std::max<size_t>(1, kTableChunkBytes / recordSize);
    std::vector<uint8_t> chunk(std::min(count, perChunk) * recordSize);
    for (size_t first = 0; first < count; first += perChunk) {
        const size_t n = std::min(perChunk, count - first);
        const int64_t chunkPos = start + int64_t(first) * t.RecordSize;
        if (!ReadExactAt(fd, chunk.data(), n * recordSize, chunkPos))
            return Error(SectionOf(t.Id).Name, chunkPos, "record table cannot be read");
        for (size_t k = 0; k < n; ++k) {
            const size_t i = first + k;
            const int64_t recordPos = chunkPos + int64_t(k) * t.RecordSize;
            const RecordName name{SectionOf(t.Id).Name, i};
            auto record = std::span<const uint8_t>(chunk).subspan(k * recordSize, recordSize);
            Record& into = at(i);
            // Decoding must succeed before locate and CheckData look at the record's fields.
            if (auto fault = decode(record, into))
                return Error(name + fault->Field, recordPos + fault->Offset, fault->Reason);
            if (auto fault = CheckData(name, recordPos, locate(p, into), into.DataOffset, start, end)) return fault;
            // Asked only after the record has passed its checks. Stopping counts as success, and
            // later records are neither decoded nor checked.
            if (stop(i)) return std::nullopt;
        }
    }
    return std::nullopt;
}

template <class Record, class LocateFn>
Fault ReadTable(int fd, const Package& p, const TableSpec& t, Decoder<Record> decode, LocateFn locate,
                std::vector<Record>& out) {
    // Sized once before reading, so the references handed out by the lambda stay valid. After a
    // fault the vector is only partly filled, and ReadPackage then drops the whole package.
    out.resize(static_cast<size_t>(p.Header.*t.Count));
    return ReadRecords(
        fd, p, t, decode, locate, [&out](size_t i) -> Record& { return out[i]; }, [](size_t) { return false; });
}

}  // namespace

// The strings and record tables of the returned Package stay empty; only the header and the file
// positions are filled in.
Expected<Package, PackageError> ReadHeaderOnly(const std::string& path) {
    UniqueFd fd = OpenForReading(path);
    if (!fd.Valid()) return MakeUnexpected(Error("file", -1, "cannot open " + path + ": " + ErrnoText(errno)));
    return ReadHeaderFrom(fd.Get(), path);
}

// Stops at the first match, so a faulty record is reported only if it comes before one. No match
// is a successful false, not an error.
Expected<bool, PackageError> AnyImage(const std::string& path, const std::function<bool(const ItemEntry&)>& match) {
    UniqueFd fd = OpenForReading(path);
    if (!fd.Valid()) return MakeUnexpected(Error("file", -1, "cannot open " + path + ": " + ErrnoText(errno)));
    auto header = ReadHeaderFrom(fd.Get(), path);
    if (!header) return MakeUnexpected(std::move(header).error());
    const Package& p = header.value();
    ItemEntry record;  // one, reused: no table-sized allocation
    bool found = false;
    // The assignment inside the stop callback both keeps the answer and, when true, ends the
    // reading.
    Fault fault = ReadRecords(
        fd.Get(), p, kTables[0], DecodeItemEntry, LocateImage, [&record](size_t) -> ItemEntry& { return record; },
        [&](size_t) { return found = match(record); });
    if (fault) return MakeUnexpected(std::move(*fault));
    return found;
}

Expected<Package, PackageError> ReadPackage(const std::string& path) {
    UniqueFd fd = OpenForReading(path);
    if (!fd.Valid()) return MakeUnexpected(Error("file", -1, "cannot open " + path + ": " + ErrnoText(errno)));
    auto header = ReadHeaderFrom(fd.Get(), path);
    if (!header) return header;
    Package p = std::move(header).value();
    // Each step runs only while no fault is set, so the first fault is the one returned and a
    // partly read package does not reach the caller.
    Fault fault = ReadStrings(fd.Get(), p);
    if (!fault) fault = ReadTable<ItemEntry>(fd.Get(), p, kTables[0], DecodeItemEntry, LocateImage, p.Images);
    if (!fault) fault = ReadTable<MaskEntry>(fd.Get(), p, kTables[1], DecodeMaskEntry, LocateMask, p.Masks);
    if (!fault) fault = ReadTable<SoundEntry>(fd.Get(), p, kTables[2], DecodeSoundEntry, LocateSound, p.Sounds);
    if (!fault) fault = ReadTable<ItemEntry>(fd.Get(), p, kTables[3], DecodeItemEntry, LocateMelody, p.Melodies);
    if (fault) return MakeUnexpected(std::move(*fault));
    return p;
}

}  // namespace qs
