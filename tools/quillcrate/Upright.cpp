/*
 * Makes the payloads for pictures that go into a package and reads back whether a packaged JPEG
 * was turned. A JPEG is read whole and offered to TurnUpright; if that yields a picture, its new
 * bytes become the payload through MadePayload, otherwise the file itself does. Picture and
 * package errors caught on the way leave as InputError. TurnedOrientation goes the other way,
 * needing only the start of the stored item.
 */
#include "Upright.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include "Commands.h"
#include "display/FileBytes.h"
#include "display/JpegOrientation.h"
#include "display/PictureDecoder.h"
#include "package/PosixFile.h"
#include "package/TempFiles.h"

namespace qs::tool {
namespace {

// The same limit the player's JPEG reader has.
constexpr int64_t kMaxJpegBytes = int64_t{512} << 20;
// The turn note sits after the APPn segments (EXIF, ICC profile), well within this.
constexpr size_t kNoteSearchBytes = size_t{1} << 20;

Payload SpoolStored(const std::vector<uint8_t>& bytes) {
    std::string name = SystemTempPath() + "quillcrate-upright-XXXXXX";
    UniqueFd spool(::mkostemp(name.data(), O_CLOEXEC));
    if (!spool.Valid()) throw InputError("cannot create a temporary file: " + ErrnoText(errno));
    ::unlink(name.c_str());
    if (!WriteAll(spool.Get(), bytes.data(), bytes.size()))
        throw InputError("cannot write a temporary file: " + ErrnoText(errno));
    Payload p;
    // The file has no name any more, so this descriptor alone keeps its bytes alive; copies of the
    // payload share it, and the last one to go frees the space.
    p.Spool = std::make_shared<const UniqueFd>(std::move(spool));
    p.Size = p.UnpackedSize = static_cast<int64_t>(bytes.size());
    return p;
}

// Unpacks at most `wanted` bytes from the front of a zlib stream. Input cut off midway still gives
// what was decoded up to there: with 1000 wanted and 300 left unfilled, 700 come back.
std::vector<uint8_t> InflateStart(const std::vector<uint8_t>& packed, size_t wanted) {
    std::vector<uint8_t> out(wanted);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

}  // namespace

UprightPayload UprightImagePayload(const std::string& path, const std::string& extension, Compression compression) {
    UprightPayload result;
    if (PictureFormatForExtension(extension) == PictureFormat::Jpeg) {
        try {
            std::vector<uint8_t> bytes = ReadPictureFile(path, kMaxJpegBytes);
            if (std::optional<UprightJpeg> upright = TurnUpright(bytes)) {
                result.FromOrientation = upright->FromOrientation;
                result.Lossless = upright->Lossless;
                result.Data = MadePayload(std::move(upright->Bytes), compression);
                return result;
            }
        } catch (const PictureError& e) {
            throw InputError(path + ": cannot turn it upright (" + e.what() + "); keep it with keep_orientation");
        }
    }
    // Also reached by a JPEG that TurnUpright returned nothing for; FromOrientation then stays 1.
    try {
        result.Data = Payload::FromFile(path, compression);
    } catch (const PackageBuildError& e) {
        throw InputError(e.what());
    }
    return result;
}

Payload MadePayload(std::vector<uint8_t> bytes, Compression compression) {
    return compression == Compression::Always ? Payload::FromBytes(std::move(bytes), compression) : SpoolStored(bytes);
}

std::optional<int> TurnedOrientation(const std::string& showPath, const DataLocation& at) {
    const UniqueFd fd = OpenForReading(showPath);
    if (!fd.Valid()) return std::nullopt;
    const int64_t available = at.Compressed ? at.PackedSize : at.UnpackedSize;
    // A 3 MiB item is read for its first 1 MiB, a 200 KiB one whole; a negative size counts as 0.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(available, 0, kNoteSearchBytes)));
    if (!ReadExactAt(fd.Get(), bytes.data(), bytes.size(), at.Offset)) return std::nullopt;
    if (at.Compressed) bytes = InflateStart(bytes, kNoteSearchBytes);
    return TurnedFromOrientation(bytes);
}

}  // namespace qs::tool
