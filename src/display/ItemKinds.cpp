#include "display/ItemKinds.h"

#include "core/TextCase.h"

namespace qs {
namespace {

struct KindByExtension {
    std::string_view extension;  // with the dot
    ItemKind kind;
};

constexpr KindByExtension kKinds[] = {
    {".SWF", ItemKind::Flash}, {".FLA", ItemKind::Flash}, {".ASF", ItemKind::Video}, {".WMV", ItemKind::Video},
    {".AVI", ItemKind::Video}, {".MPEG", ItemKind::Video}, {".MPG", ItemKind::Video}, {".GIF", ItemKind::Gif},
    // The clips phones, cameras and the web write today; mpv plays them as it plays the five above.
    {".MP4", ItemKind::Video}, {".M4V", ItemKind::Video}, {".MOV", ItemKind::Video}, {".MKV", ItemKind::Video},
    {".WEBM", ItemKind::Video},
};

}  // namespace

ItemKind ItemKindOf(std::string_view extension) {
    for (const KindByExtension& entry : kKinds)
        if (EqualNoCase(entry.extension, extension)) return entry.kind;
    return ItemKind::Picture;
}

}  // namespace qs
