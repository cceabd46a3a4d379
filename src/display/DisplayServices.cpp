#include "display/DisplayServices.h"

#include <stdexcept>

#include "package/Extract.h"

namespace qs {

std::string ExtractForDisplay(const DisplayServices& services, const std::string& name, const DataLocation& at,
                              std::string* error) {
    if (services.TempFolder.empty()) throw std::runtime_error("no private temporary folder for " + name);
    const std::string path = services.TempFolder + name;
    const ExtractResult result =
        ExtractItem(services.ExePath, path, at.Compressed, at.UnpackedSize, at.PackedSize, at.Offset);
    if (error) *error = result.Ok ? std::string() : result.Error;
    return path;
}

}  // namespace qs
