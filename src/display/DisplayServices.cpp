#include "display/DisplayServices.h"

#include <stdexcept>

#include "display/PictureReader.h"
#include "package/Extract.h"

namespace qs {

ExtractedFile ExtractForDisplay(const DisplayServices& services, TempName name, std::string_view extension,
                                const DataLocation& at) {
    const std::string fileName = std::string(TempFileBase(name)).append(extension);
    std::string folder = services.TempFolder;
    if (folder.empty()) {
        auto own = qs::TempFolder();
        if (!own) throw std::runtime_error("no private temporary folder for " + fileName + ": " + own.error());
        folder = std::move(own.value());
    }
    ExtractedFile file{folder + fileName, {}};
    const ExtractResult result =
        ExtractItem(services.ExePath, file.Path, at.Compressed, at.UnpackedSize, at.PackedSize, at.Offset);
    if (!result.Ok) file.Error = result.Error;
    return file;
}

DecodedPicture ReadExtracted(const DisplayServices& services, const ExtractedFile& file, const std::string& extension,
                             const DecodeSizeHint& hint) {
    try {
        return services.Reader->Read(file.Path, extension, hint);
    } catch (const PictureError& e) {
        if (file.Error.empty()) throw;
        throw PictureError(std::string(e.what()) + " (" + file.Error + ")");
    }
}

}  // namespace qs
