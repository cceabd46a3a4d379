// The kind of an image item by its extension: what decides whether the player shows a picture,
// animates a GIF, plays a clip through mpv or a movie through the Flash player.
#include <gtest/gtest.h>

#include "display/ItemKinds.h"

namespace qs {
namespace {

struct KindCase {
    const char* Extension;
    ItemKind Kind;
};

constexpr KindCase kCases[] = {
    // The clips phones, cameras and the web write, in any case.
    {".mp4", ItemKind::Video}, {".MP4", ItemKind::Video}, {".m4v", ItemKind::Video}, {".mov", ItemKind::Video},
    {".MOV", ItemKind::Video}, {".mkv", ItemKind::Video}, {".webm", ItemKind::Video}, {".WebM", ItemKind::Video},
    // The five the package format started with keep their meaning.
    {".asf", ItemKind::Video}, {".wmv", ItemKind::Video}, {".avi", ItemKind::Video}, {".mpeg", ItemKind::Video},
    {".mpg", ItemKind::Video}, {".gif", ItemKind::Gif}, {".swf", ItemKind::Flash}, {".fla", ItemKind::Flash},
    // Everything else is a picture, including near misses and no extension at all.
    {".jpg", ItemKind::Picture}, {".png", ItemKind::Picture}, {".mp3", ItemKind::Picture}, {".mp", ItemKind::Picture},
    {".webmx", ItemKind::Picture}, {"mp4", ItemKind::Picture}, {"", ItemKind::Picture},
};

TEST(ItemKinds, ExtensionsDecideTheKind) {
    for (const KindCase& c : kCases) EXPECT_EQ(ItemKindOf(c.Extension), c.Kind) << "\"" << c.Extension << "\"";
}

}  // namespace
}  // namespace qs
