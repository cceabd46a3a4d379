/*
 * Loads a picture file into memory in one call. The type and size checks run on the open
 * descriptor, so they hold for the file that is then read even if the path is replaced meanwhile.
 * They also come before the buffer is allocated.
 */
#include "display/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "display/PictureDecoder.h"
#include "package/PosixFile.h"

namespace qs {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw PictureError(path + ": " + what); }

}  // namespace

std::vector<uint8_t> ReadPictureFile(const std::string& path, int64_t maxBytes) {
    // Temporary files are ours; a symlink in their place is not followed.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) Fail(path, ErrnoText(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail(path, ErrnoText(errno));
    if (!S_ISREG(st.st_mode)) Fail(path, "not a regular file");
    if (st.st_size > maxBytes) Fail(path, "file of " + std::to_string(st.st_size) + " bytes is too large");
    // The size from fstat fixes the buffer, so bytes appended to the file during the read are left
    // out.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(path, ErrnoText(errno));
        if (n == 0) break;  // shrank while reading: decode what is there
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace qs
