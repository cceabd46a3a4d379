#pragma once
#include <string_view>

namespace qs {

// What an image item is, by its extension.
enum class ItemKind { Picture, Gif, Video, Flash };

// The kind for an item's Extension (with its dot, any case); anything unlisted is a picture.
ItemKind ItemKindOf(std::string_view extension);

}  // namespace qs
