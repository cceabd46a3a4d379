#pragma once
#include <string>

#include "package/Package.h"

namespace qs {

class PictureReader;
class TextRenderer;
class ScreenGrabber;
class RandomSource;

// What the display pipeline reads of the show and asks of the host. Not owning: everything
// pointed to outlives the pipeline. Show, Reader and Random must be set. User-interface thread.
struct DisplayServices {
    const Package* Show = nullptr;
    std::string ExePath;     // the file the items are extracted from
    std::string TempFolder;  // ends with '/'; empty: no usable folder, so every extraction fails
    const PictureReader* Reader = nullptr;
    TextRenderer* Text = nullptr;      // null: captions are not drawn
    ScreenGrabber* Screen = nullptr;   // null: desktop copies leave their target as it is
    RandomSource* Random = nullptr;
};

// Extracts one item into tempFolder + name and returns the path; the extraction's failure is
// given in `error` (the load of the file then fails and reports it). Throws when there is no
// temporary folder.
std::string ExtractForDisplay(const DisplayServices& services, const std::string& name, const DataLocation& at,
                              std::string* error);

}  // namespace qs
