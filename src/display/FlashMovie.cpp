/*
 * Finds a Flash movie's size from the first 25 bytes of its content, without playing it.
 * ReadMovieHeader reads a short prefix and extracts the 17 bytes that hold the frame rectangle,
 * inflating them first when the file starts with CWS. MovieWidth and MovieHeight then pick bit
 * fields out of those bytes, whose positions depend on the bit count stored in front.
 */
#include "display/FlashMovie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/TextCase.h"

namespace qs {
namespace {

constexpr size_t kSignatureSize = 8;  // signature, version, file length
// 8 + 17 = 25 bytes, the least a file must have.
constexpr size_t kHeaderEnd = kSignatureSize + std::tuple_size_v<MovieHeader>;
// Enough of a compressed movie's stream to inflate its first 17 bytes.
constexpr size_t kCompressedPrefix = 4096;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Up to `count` bytes from the start of the file (fewer at its end).
std::vector<uint8_t> ReadPrefix(const std::string& path, size_t count) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) throw MovieHeaderError(path + ": cannot open the movie: " + std::strerror(errno));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw MovieHeaderError(path + ": not a regular file");
    std::vector<uint8_t> bytes(count);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw MovieHeaderError(path + ": cannot read the movie: " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Expects at least kSignatureSize bytes in `file`, or the subtraction for avail_in would wrap;
// ReadMovieHeader checks this first.
MovieHeader InflateRect(const std::string& path, const std::vector<uint8_t>& file) {
    MovieHeader header{};
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw MovieHeaderError(path + ": cannot inflate the movie");
    z.next_in = const_cast<Bytef*>(file.data() + kSignatureSize);
    z.avail_in = static_cast<uInt>(file.size() - kSignatureSize);
    z.next_out = header.data();
    z.avail_out = static_cast<uInt>(header.size());
    const int status = inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    // Z_OK is the usual result, since the output fills up long before the stream ends. A prefix
    // that runs out too early shows as space left in avail_out.
    if ((status != Z_OK && status != Z_STREAM_END) || z.avail_out != 0)
        throw MovieHeaderError(path + ": the compressed movie's header is damaged");
    return header;
}

// Bits [first, first + n) of the header, most significant first, as an unsigned number.
uint32_t Field(const MovieHeader& h, int first, int n) {
    uint32_t value = 0;
    for (int k = first; k < first + n; ++k) value = (value << 1) | ((h[k / 8] >> (7 - k % 8)) & 1u);
    return value;
}

// The top five bits of the first byte, so 0..31: 0x78 gives 15.
int BitCount(const MovieHeader& h) { return h[0] >> 3; }

}  // namespace

bool IsFlashItem(std::string_view extension) { return EqualNoCase(extension, ".SWF") || EqualNoCase(extension, ".FLA"); }

MovieHeader ReadMovieHeader(const std::string& path) {
    const std::vector<uint8_t> file = ReadPrefix(path, kCompressedPrefix);
    if (file.size() < kHeaderEnd) throw MovieHeaderError(path + ": the movie is shorter than its header");
    if (file[0] == 'C' && file[1] == 'W' && file[2] == 'S') return InflateRect(path, file);
    MovieHeader header;
    std::memcpy(header.data(), file.data() + kSignatureSize, header.size());
    return header;
}

int32_t MovieWidth(const MovieHeader& header) {
    const int n = BitCount(header);
    // Four n-bit fields follow the 5-bit count, and this is the second. With n = 15 it takes bits
    // 20..34, and a value of 11000 gives 550 pixels.
    return static_cast<int32_t>(Field(header, 5 + n, n) / 20);
}

int32_t MovieHeight(const MovieHeader& header) {
    const int n = BitCount(header);
    // The fourth field ends at bit 5 + 4 * n, at most 129, so it stays within the header's 136
    // bits.
    return static_cast<int32_t>(Field(header, 5 + 3 * n, n) / 20);
}

}  // namespace qs
