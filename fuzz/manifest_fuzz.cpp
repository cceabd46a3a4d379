// Any text as a show manifest: it is read or refused with a message, never a crash. Files it
// names are looked up next to it (mostly missing, which exercises the refusals too). A manifest
// that is read builds a package the reader takes back with the same header.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Commands.h"
#include "FuzzFile.h"
#include "Manifest.h"
#include "package/Package.h"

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
        const qs::PackageBuilder builder = qs::tool::LoadManifest(path);
        const std::vector<uint8_t> bytes = builder.Build();
        const qs::fuzz::MemoryFile file(bytes.data(), bytes.size());
        const auto package = qs::ReadPackage(file.Path());
        if (!package || !(package->Header == builder.FinalHeader())) std::abort();
    } catch (const qs::tool::InputError&) {
    } catch (const qs::PackageBuildError&) {
    }
    return 0;
}
