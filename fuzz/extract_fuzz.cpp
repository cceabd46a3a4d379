// Extraction of any byte range, stored or as a zlib stream: the first 13 bytes choose the
// arguments, the rest is the source file.
#include <sys/stat.h>

#include "FuzzFile.h"
#include "package/Extract.h"

namespace {

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 13) return 0;
    const bool compressed = data[0] & 1;
    const int64_t unpacked = Get32(data + 1) % (int64_t{4} << 20);
    const int64_t packed = Get32(data + 5) % (size + 16);
    const int64_t offset = Get32(data + 9) % (size + 16);
    qs::fuzz::MemoryFile file(data + 13, size - 13);
    const std::string dest = qs::fuzz::OutputFolder() + "/item";
    const qs::ExtractResult r = qs::ExtractItem(file.Path(), dest, compressed, unpacked, packed, offset);
    struct stat st {};
    if (::stat(dest.c_str(), &st) != 0) std::abort();
    // The report matches the file, never more than asked for.
    if (st.st_size != r.Written || r.Written > unpacked) std::abort();
    if (r.Ok && r.Written != unpacked) std::abort();
    return 0;
}
