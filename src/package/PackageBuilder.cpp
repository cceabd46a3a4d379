/*
 * Collects a show's sections, items and strings, then writes them as one package. Contents are
 * held as Payloads, which keep their bytes in memory, in an unlinked temporary file or as a path
 * read only when writing. FinalHeader works out every size and count from them, and Write then
 * streams the sections in Sections() order, the string block, the header and the magic.
 * FinalHeader, Records and Write must agree on sizes and order, because the offsets in the records
 * are computed and not measured. Failures are thrown as PackageBuildError.
 */
#include "package/PackageBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "package/Bytes.h"
#include "package/PosixFile.h"
#include "package/TempFiles.h"

namespace qs {

namespace {

constexpr size_t kCopyBlock = 1 << 20;

// Sizes are summed in 64 bits and narrowed here, so too large a sum is reported instead of
// wrapping: 2147483647 passes, 2147483648 throws.
int32_t CheckedInt32(int64_t value, const std::string& what) {
    if (value < 0 || value > INT32_MAX)
        throw PackageBuildError(what + " of " + std::to_string(value) +
                                " bytes does not fit the package format (at most 2 GiB - 1)");
    return static_cast<int32_t>(value);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    UniqueFd fd = OpenForReading(path);
    // The size comes from the opened descriptor, so it belongs to the file that is read even if
    // the path is replaced meanwhile. A file that shrinks before the read makes ReadExactAt fail.
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
        throw PackageBuildError("cannot read " + path + ": " + ErrnoText(errno));
    if (!S_ISREG(st.st_mode)) throw PackageBuildError("cannot read " + path + ": not a regular file");
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    if (!ReadExactAt(fd.Get(), bytes.data(), bytes.size(), 0))
        throw PackageBuildError("cannot read " + path + ": " + ErrnoText(errno));
    return bytes;
}

void CheckExtension(const std::string& ext, size_t capacity, const std::string& what) {
    if (ext.size() > capacity)
        throw PackageBuildError(what + " \"" + ext + "\" is longer than " + std::to_string(capacity) +
                                " bytes");
    if (auto reason = ExtensionFault(ext)) throw PackageBuildError(what + ": " + *reason);
}

}  // namespace

std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> data) {
    // compressBound gives the worst case, so the buffer cannot be too small. compress2 takes size
    // as the capacity and sets it to the length used, which the resize then applies.
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw PackageBuildError("zlib could not compress the data");
    out.resize(size);
    return out;
}

Payload Payload::FromBytes(std::vector<uint8_t> data, Compression compression) {
    Payload p;
    // Taken before data is moved into the payload below.
    p.UnpackedSize = static_cast<int64_t>(data.size());
    if (compression != Compression::Never) {
        std::vector<uint8_t> packed = ZlibCompress(data);
        // Unless compression is Always, the packed form must be strictly smaller: 1000 bytes that
        // pack to 1000 stay stored. Always keeps the stream even when it is larger, as it is for
        // empty data, whose stream still has a header and checksum.
        if (compression == Compression::Always || packed.size() < data.size()) {
            p.Compressed = true;
            p.Bytes = std::move(packed);
        }
    }
    if (!p.Compressed) p.Bytes = std::move(data);
    p.Size = static_cast<int64_t>(p.Bytes.size());
    return p;
}

namespace {

// Files above this size are compressed through a temporary file instead of memory.
constexpr int64_t kSpoolAbove = 16 << 20;

// Frees zlib's state when SpoolCompressed throws midway as well as when it returns.
class DeflateStream {
public:
    DeflateStream() { ok_ = deflateInit(&z_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~DeflateStream() {
        if (ok_) deflateEnd(&z_);
    }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    bool Ok() const { return ok_; }
    z_stream& Get() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// The zlib stream of a file of size bytes, written to an unlinked temporary file.
Payload SpoolCompressed(const std::string& path, int64_t size) {
    UniqueFd in = OpenForReading(path);
    if (!in.Valid()) throw PackageBuildError("cannot read " + path + ": " + ErrnoText(errno));
    std::string spoolName = SystemTempPath() + "quillcrate-spool-XXXXXX";
    UniqueFd spool(::mkostemp(spoolName.data(), O_CLOEXEC));
    // mkostemp has put the real name in place of the X's, so the unlink below removes the right
    // file. From then on the open descriptor alone keeps it alive, and nothing is left behind if
    // the build fails.
    if (!spool.Valid()) throw PackageBuildError("cannot create a temporary file: " + ErrnoText(errno));
    ::unlink(spoolName.c_str());
    DeflateStream stream;
    if (!stream.Ok()) throw PackageBuildError("zlib could not start");
    z_stream& z = stream.Get();
    std::vector<uint8_t> input(kCopyBlock), output(kCopyBlock);
    int64_t read = 0, written = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // The old block must be used up first, since the read overwrites the memory next_in points
        // into.
        if (z.avail_in == 0 && read < size) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(input.size(), size - read));
            if (!ReadExactAt(in.Get(), input.data(), n, read))
                throw PackageBuildError("cannot read " + path + " (did it change while building?)");
            read += static_cast<int64_t>(n);
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        // Z_FINISH is passed once the whole file has been handed over, and repeated until zlib
        // reports the end of the stream. For a file of exactly 17 MiB the first 16 blocks go in
        // with Z_NO_FLUSH and the seventeenth with Z_FINISH. Each call gets an empty output
        // buffer, so it can always make progress.
        rc = deflate(&z, read == size ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) throw PackageBuildError("zlib could not compress " + path);
        const auto n = static_cast<size_t>(z.next_out - output.data());
        if (!WriteAll(spool.Get(), output.data(), n))
            throw PackageBuildError("cannot write a temporary file: " + ErrnoText(errno));
        written += static_cast<int64_t>(n);
    }
    Payload p;
    // Shared, so copies of the payload use one descriptor and the temporary file lasts as long as
    // the last of them. StreamFrom reads at explicit positions, so the write position left at the
    // end does no harm.
    p.Spool = std::make_shared<const UniqueFd>(std::move(spool));
    p.Size = written;
    p.UnpackedSize = size;
    p.Compressed = true;
    return p;
}

}  // namespace

Payload Payload::FromFile(const std::string& path, Compression compression) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw PackageBuildError("cannot read " + path + ": " + ErrnoText(errno));
    if (!S_ISREG(st.st_mode)) throw PackageBuildError("cannot read " + path + ": not a regular file");
    if (compression != Compression::Never) {
        // Exactly 16 MiB still goes through memory; one byte more takes the spool.
        if (st.st_size <= kSpoolAbove) return FromBytes(ReadWholeFile(path), compression);
        Payload packed = SpoolCompressed(path, st.st_size);
        // A spool that saved nothing is dropped here, and the payload below refers to the original
        // file instead.
        if (compression == Compression::Always || packed.Size < st.st_size) return packed;
    }
    // Only the path and the present size are kept. The content is read during Write, so the file
    // has to stay in place and unchanged until then.
    Payload p;
    p.Path = path;
    p.Size = p.UnpackedSize = st.st_size;
    return p;
}

void PackageBuilder::SetSection(Section section, std::vector<uint8_t> data, std::string extension) {
    // A section with an Unpacked field in the header is a zlib stream, the others are stored.
    // Always and Never force the form that SetSectionPayload insists on.
    const bool zlib = SectionOf(section).Unpacked != nullptr;
    SetSectionPayload(section, Payload::FromBytes(std::move(data), zlib ? Compression::Always : Compression::Never),
                      std::move(extension));
}

void PackageBuilder::SetSectionPayload(Section section, Payload payload, std::string extension) {
    const SectionInfo& info = SectionOf(section);
    if (section == Section::ImageSection || section == Section::MaskSection ||
        section == Section::SoundSection || section == Section::MelodySection)
        throw PackageBuildError(std::string(info.Name) + " is made of records, not one file");
    const bool zlib = info.Unpacked != nullptr;
    if (payload.Compressed != zlib)
        throw PackageBuildError(std::string(info.Name) + (zlib ? " must be a zlib stream" : " must be stored"));
    // The extension is used only by sections with a header field for it; for the others the
    // argument is ignored.
    if (info.Ext) {
        CheckExtension(extension, kExtensionCapacity, std::string(info.Name) + " extension");
        Header.*info.Ext = std::move(extension);
    }
    // A second call for the same section replaces the first. The flag tells a section set to empty
    // data from one not set.
    wholes_[static_cast<int>(section)] = {std::move(payload), true};
}

int PackageBuilder::AddImage(ItemEntry entry, Payload payload) {
    const std::string what = "image " + std::to_string(images_.size());
    CheckExtension(entry.Extension, kExtensionCapacity, what + " extension");
    // A trial encoding into a throwaway buffer: text too long for its field fails now, with the
    // image's number in the message, and not halfway through Write. The offset and sizes are still
    // provisional; Records fills them in.
    std::vector<uint8_t> scratch(kItemEntrySize);
    try {
        EncodeItemEntry(entry, scratch);
    } catch (const std::length_error& e) {
        throw PackageBuildError(what + ": " + e.what());
    }
    images_.push_back({std::move(entry), {}, {}, std::move(payload)});
    // The zero-based index of the new record; the other Add methods return the same for their own
    // tables.
    return static_cast<int>(images_.size()) - 1;
}

int PackageBuilder::AddImage(ItemEntry entry, std::vector<uint8_t> data, Compression c) {
    return AddImage(std::move(entry), Payload::FromBytes(std::move(data), c));
}

int PackageBuilder::AddMask(uint8_t maskFormat, Payload payload) {
    Item item;
    item.Mask.MaskFormat = maskFormat;
    item.Data = std::move(payload);
    masks_.push_back(std::move(item));
    return static_cast<int>(masks_.size()) - 1;
}

int PackageBuilder::AddMask(uint8_t maskFormat, std::vector<uint8_t> data, Compression c) {
    return AddMask(maskFormat, Payload::FromBytes(std::move(data), c));
}

int PackageBuilder::AddSound(std::string soundExt, Payload payload) {
    CheckExtension(soundExt, kSoundExtCapacity, "sound " + std::to_string(sounds_.size()) + " extension");
    Item item;
    item.Sound.SoundExt = std::move(soundExt);
    item.Data = std::move(payload);
    sounds_.push_back(std::move(item));
    return static_cast<int>(sounds_.size()) - 1;
}

int PackageBuilder::AddSound(std::string soundExt, std::vector<uint8_t> data, Compression c) {
    return AddSound(std::move(soundExt), Payload::FromBytes(std::move(data), c));
}

int PackageBuilder::AddMelody(std::string extension, Payload payload) {
    CheckExtension(extension, kExtensionCapacity, "melody " + std::to_string(melodies_.size()) + " extension");
    Item item;
    item.Entry.Extension = std::move(extension);
    // Melodies are written as ItemEntry records like images, so the seven caption fields exist for
    // them too and are set to -1.
    item.Entry.CaptionPosition = item.Entry.CaptionColor = -1;
    item.Entry.CaptionOffsetX = item.Entry.CaptionOffsetY = -1;
    item.Entry.CaptionBoxColor = item.Entry.CaptionStyle = item.Entry.CaptionSize = -1;
    item.Data = std::move(payload);
    melodies_.push_back(std::move(item));
    return static_cast<int>(melodies_.size()) - 1;
}

int PackageBuilder::AddMelody(std::string extension, std::vector<uint8_t> data, Compression c) {
    return AddMelody(std::move(extension), Payload::FromBytes(std::move(data), c));
}

// Only for the four record sections: any other section would fall through to the melodies. Callers
// test IsTable first.
const std::vector<PackageBuilder::Item>& PackageBuilder::ItemsOf(Section section) const {
    switch (section) {
        case Section::ImageSection: return images_;
        case Section::MaskSection: return masks_;
        case Section::SoundSection: return sounds_;
        default: return melodies_;
    }
}

namespace {

// Must match the record type that Records encodes for the section, since FinalHeader sizes the
// table with it.
int RecordSizeOf(Section section) {
    switch (section) {
        case Section::MaskSection: return kMaskEntrySize;
        case Section::SoundSection: return kSoundEntrySize;
        default: return kItemEntrySize;
    }
}

bool IsTable(Section s) {
    return s == Section::ImageSection || s == Section::MaskSection || s == Section::SoundSection ||
           s == Section::MelodySection;
}

}  // namespace

PackageHeader PackageBuilder::FinalHeader() const {
    // Works on a copy, so the builder can still be changed and asked again. Sizes and counts the
    // caller left in Header are overwritten.
    PackageHeader h = Header;
    int64_t total = 0;
    for (const auto& s : Sections()) {
        int64_t size = 0;
        if (IsTable(s.Id)) {
            const auto& items = ItemsOf(s.Id);
            // A table section is its records followed by the items' data as stored, so the packed
            // size counts for compressed items.
            size = int64_t(items.size()) * RecordSizeOf(s.Id);
            for (const auto& item : items) size += item.Data.Size;
        } else {
            const Whole& w = wholes_[static_cast<int>(s.Id)];
            size = w.Set ? w.Data.Size : 0;
            if (s.Unpacked)
                h.*s.Unpacked = w.Set ? CheckedInt32(w.Data.UnpackedSize, std::string(s.Name)) : 0;
        }
        h.*s.Size = CheckedInt32(size, std::string(s.Name));
        total += size;
    }
    h.ImageCount = static_cast<int32_t>(images_.size());
    h.MaskCount = static_cast<int32_t>(masks_.size());
    h.SoundCount = static_cast<int32_t>(sounds_.size());
    h.MelodyCount = static_cast<int32_t>(melodies_.size());
    int64_t strings = 0;
    for (const auto& f : PackageStringFields()) {
        const size_t length = (Strings.*f.Member).size();
        // The length is written as a 16-bit prefix, which ends at 65535.
        if (length > 0xFFFF)
            throw PackageBuildError(std::string("string ") + f.Name + " is longer than 65535 bytes");
        // Each string takes its prefix plus its bytes: "abc" and an empty string together take 5 +
        // 2 = 7.
        strings += 2 + int64_t(length);
    }
    h.StringBlockSize = CheckedInt32(strings, "the string block");
    // Sections that each fit can still add up to too much, so the total is checked as well.
    h.PackageSize = CheckedInt32(total + strings + kPackageTrailerSize, "the package");
    return h;
}

// Repeats the whole calculation, so it throws for the same oversized contents as Write.
int64_t PackageBuilder::PackageSize() const { return FinalHeader().PackageSize; }

std::vector<uint8_t> PackageBuilder::Records(Section section, int64_t sectionOffset) const {
    const auto& items = ItemsOf(section);
    const int recordSize = RecordSizeOf(section);
    std::vector<uint8_t> bytes(items.size() * recordSize);
    // Melody data counts from its own section; everything else from the package start.
    int64_t dataOffset = (section == Section::MelodySection ? 0 : sectionOffset) +
                         int64_t(items.size()) * recordSize;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const int32_t offset = CheckedInt32(dataOffset, "a data offset");
        const int32_t unpacked = CheckedInt32(item.Data.UnpackedSize, "an item");
        // Zero marks a stored item; the packed size is given only for a zlib stream.
        const int32_t packed = item.Data.Compressed ? CheckedInt32(item.Data.Size, "an item") : 0;
        auto record = std::span<uint8_t>(bytes).subspan(i * recordSize, recordSize);
        if (section == Section::MaskSection) {
            // Filled in on a copy, as in the other branches, because the offset depends on
            // everything added before this item and is worked out anew for each call.
            MaskEntry m = item.Mask;
            m.DataOffset = offset, m.UnpackedSize = unpacked, m.PackedSize = packed;
            EncodeMaskEntry(m, record);
        } else if (section == Section::SoundSection) {
            SoundEntry s = item.Sound;
            s.DataOffset = offset, s.UnpackedSize = unpacked, s.PackedSize = packed;
            EncodeSoundEntry(s, record);
        } else {
            ItemEntry e = item.Entry;
            e.DataOffset = offset, e.UnpackedSize = unpacked, e.PackedSize = packed;
            EncodeItemEntry(e, record);
        }
        // Advances by the stored size, matching Write, which puts the payloads back to back in the
        // same order.
        dataOffset += item.Data.Size;
    }
    return bytes;
}

namespace {

// Passes bytes on and keeps the running total for the progress report. It holds references, so the
// sink and the progress function must outlive it.
class CountingSink {
public:
    CountingSink(const PackageBuilder::Sink& sink, const PackageBuilder::Progress& progress, int64_t total)
        : sink_(sink), progress_(progress), total_(total) {}
    void operator()(std::span<const uint8_t> bytes) {
        sink_(bytes);
        done_ += static_cast<int64_t>(bytes.size());
        // Reported after the sink has returned, so bytes count only once they are delivered; a
        // sink that throws ends the write without a report.
        if (progress_) progress_(done_, total_);
    }

private:
    const PackageBuilder::Sink& sink_;
    const PackageBuilder::Progress& progress_;
    int64_t total_;
    int64_t done_ = 0;
};

void StreamFrom(int fd, int64_t size, const std::string& name, CountingSink& out) {
    std::vector<uint8_t> buffer(kCopyBlock);
    // Reads exactly the size recorded in the payload, because the header and offsets already rely
    // on it: a file that has become shorter throws, and bytes added since are not read.
    for (int64_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(kCopyBlock, size - at));
        if (!ReadExactAt(fd, buffer.data(), n, at))
            throw PackageBuildError("cannot read " + name + " (did it change while building?)");
        out(std::span<const uint8_t>(buffer.data(), n));
        at += static_cast<int64_t>(n);
    }
}

void WritePayload(const Payload& p, CountingSink& out) {
    if (p.Spool) return StreamFrom(p.Spool->Get(), p.Size, "a temporary file", out);
    // With no spool, an empty path means the bytes are in memory. They go out in blocks so that
    // progress moves during a large item; empty data makes no call.
    if (p.Path.empty()) {
        for (size_t at = 0; at < p.Bytes.size(); at += kCopyBlock)
            out(std::span<const uint8_t>(p.Bytes).subspan(at, std::min(kCopyBlock, p.Bytes.size() - at)));
        return;
    }
    UniqueFd fd = OpenForReading(p.Path);
    if (!fd.Valid()) throw PackageBuildError("cannot read " + p.Path + ": " + ErrnoText(errno));
    StreamFrom(fd.Get(), p.Size, p.Path, out);
}

}  // namespace

void PackageBuilder::Write(const Sink& sink, const Progress& progress) const {
    // Computed before the first byte goes out, so contents that are too large fail without any
    // output.
    const PackageHeader h = FinalHeader();
    CountingSink out(sink, progress, h.PackageSize);
    int64_t sectionOffset = 0;
    for (const auto& s : Sections()) {
        if (IsTable(s.Id)) {
            // The records go first and the data after them, in item order, as Records assumed for
            // its offsets.
            out(Records(s.Id, sectionOffset));
            for (const auto& item : ItemsOf(s.Id)) WritePayload(item.Data, out);
        } else if (wholes_[static_cast<int>(s.Id)].Set) {
            WritePayload(wholes_[static_cast<int>(s.Id)].Data, out);
        }
        // Moves on by the size in the header; a section that was not set adds 0.
        sectionOffset += h.*s.Size;
    }
    std::vector<uint8_t> strings(static_cast<size_t>(h.StringBlockSize));
    size_t at = 0;
    for (const auto& f : PackageStringFields()) {
        const std::string& text = Strings.*f.Member;
        // The cast loses nothing, since FinalHeader has refused longer strings. The text follows
        // its length directly, with no terminator.
        PutUInt16LE(strings, at, static_cast<uint16_t>(text.size()));
        std::copy(text.begin(), text.end(), strings.begin() + at + 2);
        at += 2 + text.size();
    }
    out(strings);
    // Header and magic come last, so a reader can find them from the end of the file whatever
    // precedes the package.
    std::vector<uint8_t> tail(kPackageTrailerSize);
    try {
        EncodeHeader(h, std::span<uint8_t>(tail).first(kPackageHeaderSize));
    } catch (const std::length_error& e) {
        throw PackageBuildError(std::string("header: ") + e.what());
    }
    std::copy(kPackageMagic.begin(), kPackageMagic.end(), tail.begin() + kPackageHeaderSize);
    out(tail);
}

std::vector<uint8_t> PackageBuilder::Build() const {
    std::vector<uint8_t> bytes;
    Write([&](std::span<const uint8_t> b) { bytes.insert(bytes.end(), b.begin(), b.end()); });
    return bytes;
}

void PackageBuilder::WriteShow(const std::string& outPath, const std::string& playerPath,
                               const Progress& progress) const {
    // Made beside outPath so that the rename stays within one file system and replaces the old
    // show in a single step.
    std::string temp = outPath + ".partial-XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.Valid()) throw PackageBuildError("cannot create " + outPath + ": " + ErrnoText(errno));
    try {
        auto sink = [&](std::span<const uint8_t> b) {
            if (!WriteAll(fd.Get(), b.data(), b.size()))
                throw PackageBuildError("cannot write " + outPath + ": " + ErrnoText(errno));
        };
        // The player goes in front of the package. Its length need not be known to Write, because
        // offsets count from the package or melody section start, and its bytes are left out of
        // the progress report.
        if (!playerPath.empty()) {
            Payload player = Payload::FromFile(playerPath, Compression::Never);
            // A named Sink, because CountingSink keeps a reference to it; a temporary converted
            // from the lambda would be gone before the first write.
            const Sink s = sink;
            const Progress none;
            CountingSink counting(s, none, player.Size);
            WritePayload(player, counting);
        }
        Write(sink, progress);
        // mkostemp creates the file readable and writable by its owner only, while a show has to
        // be executable. The fsync comes before the rename so that the final name is not given to
        // data still waiting to reach the disk.
        if (::fchmod(fd.Get(), 0755) != 0 || ::fsync(fd.Get()) != 0)
            throw PackageBuildError("cannot write " + outPath + ": " + ErrnoText(errno));
        fd = UniqueFd();
        if (::rename(temp.c_str(), outPath.c_str()) != 0)
            throw PackageBuildError("cannot write " + outPath + ": " + ErrnoText(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        // Each throw above happens before a rename has succeeded, so outPath still holds whatever
        // it held before.
        throw;
    }
}

}  // namespace qs
