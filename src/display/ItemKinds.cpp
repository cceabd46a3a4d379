#include "display/ItemKinds.h"

#include <algorithm>
#include <cctype>

namespace qs {
namespace {

struct KindByExtension {
    std::string_view extension;  // upper case, with the dot
    ItemKind kind;
};

constexpr KindByExtension kKinds[] = {
    {".SWF", ItemKind::Flash}, {".FLA", ItemKind::Flash}, {".ASF", ItemKind::Video}, {".WMV", ItemKind::Video},
    {".AVI", ItemKind::Video}, {".MPEG", ItemKind::Video}, {".MPG", ItemKind::Video}, {".GIF", ItemKind::Gif},
};

}  // namespace

ItemKind ItemKindOf(std::string_view extension) {
    for (const KindByExtension& entry : kKinds) {
        if (entry.extension.size() == extension.size() &&
            std::equal(extension.begin(), extension.end(), entry.extension.begin(),
                       [](char c, char upper) { return std::toupper(static_cast<unsigned char>(c)) == upper; }))
            return entry.kind;
    }
    return ItemKind::Picture;
}

}  // namespace qs
