#pragma once
// build's check of the manifest's pictures: each is decoded by the player's own reader before the
// show is written, so a text file named .jpg, an empty file or a picture the player cannot hold
// is found by its author and not by the audience.
#include <functional>
#include <string>
#include <vector>

#include "Manifest.h"

namespace qs::tool {

// The file as the author knows it: relative to the manifest's folder when it lies inside it.
std::string AuthorName(const std::string& manifestPath, const std::string& file);

// Throws InputError naming the manifest, the key and the file for the first picture the show
// needs that fails; returns one warning line for each failing picture the show runs without
// (preview, banners). Pictures are decoded on `threads` threads; `checked` is told of each one,
// from the thread that checked it. Items build converts itself (HEIF, WebP ...) were read then.
std::vector<std::string> CheckPictures(const std::string& manifestPath, const std::vector<ManifestPicture>& pictures,
                                       int threads = 1, const std::function<void()>& checked = {});

}  // namespace qs::tool
