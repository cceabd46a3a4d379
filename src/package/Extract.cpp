/*
 * Copies or inflates one item from a source file into a freshly prepared destination, block by
 * block. ExtractItem checks the numbers, opens both files and passes the descriptors to CopyStored
 * or InflateItem, which ask CancelAsked before each block and report how far they came. The
 * process-wide stop flag and the caller's own flag are both read there; once the former is set,
 * later extractions end before their first block too. The ExtractToFile forms run the same path
 * and drop the result.
 */
#include "package/Extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "package/PosixFile.h"

namespace qs {

namespace {

constexpr size_t kInflateInputBlock = 65536;

// Set from a signal handler: only a lock-free atomic may be touched there.
std::atomic<bool> g_stopAll{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Opens the destination for writing from its start without following a symlink or writing
// through a second hard link: such a name is removed and a new file made. Anything else that is
// not a plain file (a folder, a device) is left alone and the extraction fails.
UniqueFd OpenDestination(const std::string& path) {
    // O_TRUNC is left out on purpose: the file may have a second name, and its content must
    // survive until the link count is known. O_NONBLOCK keeps the open from hanging on a FIFO that
    // has no reader.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    UniqueFd fd(::open(path.c_str(), kFlags, 0600));
    // ELOOP is the one failure that goes on, since it means a symlink holds the name; the others
    // are returned with errno still set for the message.
    if (!fd.Valid() && errno != ELOOP) return fd;
    struct stat st {};
    if (fd.Valid()) {
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
        if (st.st_nlink == 1) return ::ftruncate(fd.Get(), 0) == 0 ? std::move(fd) : UniqueFd();
        fd = UniqueFd();
    }
    if (::unlink(path.c_str()) != 0) return UniqueFd();
    // O_EXCL makes this fail if something took the name again after the unlink, rather than
    // opening it.
    return UniqueFd(::open(path.c_str(), kFlags | O_EXCL, 0600));
}

ExtractResult Fail(int64_t written, std::string error) { return {false, written, std::move(error)}; }

// Asked before each block, so stopping costs at most one block whatever the item's size.
bool CancelAsked(const std::atomic<bool>* cancel) {
    // Relaxed order is enough: the flags only say stop and do not publish other data.
    return g_stopAll.load(std::memory_order_relaxed) || (cancel && cancel->load(std::memory_order_relaxed));
}

ExtractResult Cancelled(int64_t written) { return {false, written, "cancelled", true}; }

ExtractResult CopyStored(int src, int dest, int64_t count, int64_t offset, const std::atomic<bool>* cancel) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kExtractBlockSize)));
    int64_t written = 0;
    while (written < count) {
        if (CancelAsked(cancel)) return Cancelled(written);
        // The last block is the remainder: 1200000 bytes go as 524288, 524288 and 151424. A count
        // of 0 skips the loop and leaves the empty file.
        const size_t n = static_cast<size_t>(std::min(count - written, kExtractBlockSize));
        if (!ReadExactAt(src, buffer.data(), n, offset + written))
            return Fail(written, "cannot read " + std::to_string(n) + " bytes at offset " +
                                     std::to_string(offset + written));
        if (!WriteAll(dest, buffer.data(), n)) return Fail(written, "cannot write: " + ErrnoText(errno));
        written += static_cast<int64_t>(n);
    }
    return {true, written, {}};
}

// Pairs inflateInit with inflateEnd on every return path. It is not copyable because zlib's
// internal state belongs to this one z_stream.
class InflateStream {
public:
    InflateStream() { ok_ = inflateInit(&z_) == Z_OK; }
    ~InflateStream() {
        if (ok_) inflateEnd(&z_);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
    bool Ok() const { return ok_; }
    z_stream& Get() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Inflates as it reads and writes what each step produced, so a damaged stream leaves everything
// before the damage in the file and memory stays at two fixed buffers whatever the item's size.
ExtractResult InflateItem(int src, int dest, int64_t unpacked, int64_t packed, int64_t offset,
                          const std::atomic<bool>* cancel) {
    InflateStream stream;
    if (!stream.Ok()) return Fail(0, "zlib could not start");
    z_stream& z = stream.Get();
    // At least one byte each, so zlib gets a real pointer even for a size of 0; a small item gets
    // buffers no larger than itself.
    std::vector<uint8_t> in(static_cast<size_t>(std::clamp<int64_t>(packed, 1, kInflateInputBlock)));
    std::vector<uint8_t> out(static_cast<size_t>(std::clamp<int64_t>(unpacked, 1, kExtractBlockSize)));
    int64_t consumed = 0;
    int64_t written = 0;
    while (written < unpacked) {
        if (CancelAsked(cancel)) return Cancelled(written);
        // Refills only when zlib has used up the previous block, because the read overwrites the
        // buffer next_in points into.
        if (z.avail_in == 0 && consumed < packed) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(in.size(), packed - consumed));
            if (!ReadExactAt(src, in.data(), n, offset + consumed))
                return Fail(written, "cannot read the stream at offset " + std::to_string(offset + consumed));
            consumed += static_cast<int64_t>(n);
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = out.data();
        // Capped by what is still owed, so a stream holding more than it claims cannot write past
        // the unpacked size.
        z.avail_out = static_cast<uInt>(std::min<int64_t>(out.size(), unpacked - written));
        const int rc = inflate(&z, Z_NO_FLUSH);
        const auto produced = static_cast<size_t>(z.next_out - out.data());
        // Written before rc is looked at, so output produced ahead of an error still reaches the
        // file.
        if (produced > 0 && !WriteAll(dest, out.data(), produced))
            return Fail(written, "cannot write: " + ErrnoText(errno));
        written += static_cast<int64_t>(produced);
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR means no progress was possible. With packed bytes left the next round
        // supplies them; with none left the loop would spin forever, so it ends here.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && consumed == packed)
            return Fail(written, "the zlib stream ends early");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return Fail(written, std::string("damaged zlib stream") + (z.msg ? std::string(" (") + z.msg + ")" : ""));
    }
    // Reached with too few bytes when the stream ended properly but was shorter than the item's
    // stated size.
    if (written < unpacked)
        return Fail(written, "the zlib stream gave " + std::to_string(written) + " of " +
                                 std::to_string(unpacked) + " bytes");
    return {true, written, {}};
}

}  // namespace

void StopAllExtractions() noexcept { g_stopAll.store(true, std::memory_order_relaxed); }

bool ExtractionsStopped() noexcept { return g_stopAll.load(std::memory_order_relaxed); }

ExtractResult ExtractItem(const std::string& sourcePath, const std::string& destPath, bool compressed,
                          int64_t unpackedSize, int64_t packedSize, int64_t offset,
                          const std::atomic<bool>* cancel) {
    if (unpackedSize < 0 || packedSize < 0 || offset < 0) return Fail(0, "negative size or offset");
    // The source is opened first, so a missing source leaves an existing destination untouched.
    UniqueFd src = OpenForReading(sourcePath);
    if (!src.Valid()) return Fail(0, "cannot open " + sourcePath + ": " + ErrnoText(errno));
    UniqueFd dest = OpenDestination(destPath);
    if (!dest.Valid()) return Fail(0, "cannot create " + destPath + ": " + ErrnoText(errno));
    // packedSize matters only here; a stored item is copied by its unpacked size alone.
    if (compressed) return InflateItem(src.Get(), dest.Get(), unpackedSize, packedSize, offset, cancel);
    return CopyStored(src.Get(), dest.Get(), unpackedSize, offset, cancel);
}

void ExtractToFile(const std::string& sourcePath, const std::string& destPath, bool compressed,
                   int64_t unpackedSize, int64_t packedSize, int64_t offset) {
    ExtractItem(sourcePath, destPath, compressed, unpackedSize, packedSize, offset);
}

void ExtractToFile(const std::string& sourcePath, const std::string& destPath, const DataLocation& at) {
    ExtractItem(sourcePath, destPath, at.Compressed, at.UnpackedSize, at.PackedSize, at.Offset);
}

}  // namespace qs
