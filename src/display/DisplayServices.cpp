/*
 * Carries an item from the package into a temporary file and from there into a decoded picture or
 * GIF. A failed extraction does not throw: its message travels in ExtractedFile and is added to
 * the error of the decoding that follows. Only a missing temporary folder throws at once.
 */
#include "display/DisplayServices.h"

#include <unistd.h>

#include <stdexcept>

#include "display/GifImage.h"
#include "display/PictureReader.h"
#include "package/Extract.h"

namespace qs {

ExtractedFile ExtractForDisplay(const DisplayServices& services, TempName name, std::string_view extension,
                                const DataLocation& at, const std::atomic<bool>* cancel) {
    // The name depends on kind and extension alone, so two items alike in both use the same path,
    // one after the other.
    const std::string fileName = std::string(TempFileBase(name)).append(extension);
    std::string folder = services.TempFolder;
    if (folder.empty()) {
        auto own = qs::TempFolder();
        if (!own) throw std::runtime_error("no private temporary folder for " + fileName + ": " + own.error());
        folder = std::move(own.value());
    }
    // Folder and name are joined as they are, hence the '/' a fixed folder must end with.
    ExtractedFile file{folder + fileName, {}};
    const ExtractResult result =
        ExtractItem(services.ExePath, file.Path, at.Compressed, at.UnpackedSize, at.PackedSize, at.Offset, cancel);
    if (!result.Ok) file.Error = result.Error;
    // Half an item is of use to nobody, and a show closing on a signal must leave no file behind.
    file.Cancelled = result.Cancelled;
    if (file.Cancelled) ::unlink(file.Path.c_str());
    return file;
}

namespace {

// Runs read(); a PictureError it throws also names the extraction's failure.
template <typename Read>
auto NamingExtractionError(const ExtractedFile& file, Read read) {
    try {
        return read();
    } catch (const PictureError& e) {
        // With no extraction error the original exception goes on unchanged. Otherwise texts "A"
        // and "B" become "A (B)"; exceptions of other types pass through untouched.
        if (file.Error.empty()) throw;
        throw PictureError(std::string(e.what()) + " (" + file.Error + ")");
    }
}

}  // namespace

DecodedPicture ReadExtracted(const DisplayServices& services, const ExtractedFile& file, const std::string& extension,
                             const DecodeSizeHint& hint, Bitmap32* recycled) {
    return NamingExtractionError(file, [&] { return services.Reader->Read(file.Path, extension, hint, recycled); });
}

std::shared_ptr<const GifImage> ReadExtractedGif(const ExtractedFile& file) {
    return NamingExtractionError(file, [&] { return GifImage::Read(file.Path); });
}

}  // namespace qs
