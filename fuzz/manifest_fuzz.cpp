// Any text as a show manifest: it is read or refused with a message, never a crash. Files it
// names are looked up next to it (mostly missing, which exercises the refusals too).
#include <unistd.h>

#include <fstream>

#include "Commands.h"
#include "FuzzFile.h"
#include "Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qs::fuzz::OutputFolder() + "/show.toml";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    static const bool media = [] {
        // A small file the manifests may name.
        std::ofstream(qs::fuzz::OutputFolder() + "/a.bmp", std::ios::binary) << "BM tiny picture";
        return true;
    }();
    (void)media;
    try {
        qs::PackageBuilder builder = qs::tool::LoadManifest(path);
        if (builder.PackageSize() < qs::kPackageTrailerSize) std::abort();
    } catch (const qs::tool::InputError& e) {
        if (std::string(e.what()).empty()) std::abort();
    } catch (const qs::PackageBuildError&) {
    }
    return 0;
}
