#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "display/PictureDecoder.h"
#include "package/Package.h"
#include "package/TempFiles.h"

namespace qs {

class PictureReader;
class TextRenderer;
class ScreenGrabber;
class RandomSource;
class GifImage;

// What the display pipeline reads of the show and asks of the host. Not owning: everything
// pointed to outlives the pipeline. Show, Reader and Random must be set. The pipeline's worker
// that prepares the next item uses Show, Reader, Text and the extraction from its own thread.
struct DisplayServices {
    const Package* Show = nullptr;
    std::string ExePath;     // the file the items are extracted from
    // A fixed folder ending with '/' (tools, tests); empty: the user's private temporary folder,
    // asked for again at every extraction, so one removed during a long run is made again.
    std::string TempFolder;
    const PictureReader* Reader = nullptr;
    TextRenderer* Text = nullptr;      // null: captions are not drawn
    ScreenGrabber* Screen = nullptr;   // null: desktop copies leave their target as it is
    RandomSource* Random = nullptr;
    // Logo and captions are made for the screen; in a window narrower than the screen (a small
    // preview) they are drawn at the window's width over the screen's. 1 otherwise.
    double DecorationScale = 1.0;
};

// An item file extracted for display: its path, and why the extraction failed (empty when it
// did not; the load of the file then fails and reports it).
struct ExtractedFile {
    std::string Path;
    std::string Error;
    bool Cancelled = false;  // stopped on request; the partial file is removed
};

// Extracts one item into the temporary folder + TempFileBase(name) + extension. Throws when there
// is no usable temporary folder. Setting `cancel` stops the extraction within a block (ExtractItem),
// as StopAllExtractions does.
ExtractedFile ExtractForDisplay(const DisplayServices& services, TempName name, std::string_view extension,
                                const DataLocation& at, const std::atomic<bool>* cancel = nullptr);

// Decodes an extracted file by `extension`; the PictureError of a failed decoding also names the
// extraction's failure.
DecodedPicture ReadExtracted(const DisplayServices& services, const ExtractedFile& file, const std::string& extension,
                             const DecodeSizeHint& hint = {}, Bitmap32* recycled = nullptr);

// Reads an extracted GIF item for its frames; errors as ReadExtracted.
std::shared_ptr<const GifImage> ReadExtractedGif(const ExtractedFile& file);

}  // namespace qs
