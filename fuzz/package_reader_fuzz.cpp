// Reads any bytes as a show; whatever the reader accepts must extract without reading outside the
// file or crashing.
#include "FuzzFile.h"
#include "package/Extract.h"
#include "package/Package.h"

namespace {

// Keeps each run fast: a claim above this is valid but not worth inflating here.
constexpr int64_t kMaxExtract = int64_t{4} << 20;

void Extract(const std::string& source, const qs::Package& p, const qs::DataLocation& at) {
    // An accepted package never points outside its own bytes before the header.
    const int64_t length = at.Compressed ? at.PackedSize : at.UnpackedSize;
    if (at.Offset < p.PackageStart || length < 0 || at.Offset + length > p.FileSize - qs::kPackageTrailerSize)
        std::abort();
    if (at.UnpackedSize > kMaxExtract) return;
    qs::ExtractToFile(source, qs::fuzz::OutputFolder() + "/item", at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qs::fuzz::MemoryFile file(data, size);
    const std::string path = file.Path();
    auto header = qs::ReadHeaderOnly(path);
    auto package = qs::ReadPackage(path);
    if (package && !header) std::abort();  // the full read checks everything the header read does
    if (!package) return 0;
    const qs::Package& p = *package;
    for (const auto& e : p.Images) Extract(path, p, qs::LocateImage(p, e));
    for (const auto& e : p.Masks) Extract(path, p, qs::LocateMask(p, e));
    for (const auto& e : p.Sounds) Extract(path, p, qs::LocateSound(p, e));
    for (const auto& e : p.Melodies) Extract(path, p, qs::LocateMelody(p, e));
    for (const auto& s : qs::Sections())
        if (qs::SectionSize(p, s.Id) > 0) Extract(path, p, qs::LocateSection(p, s.Id));
    return 0;
}
