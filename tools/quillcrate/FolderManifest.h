#pragma once
// A show from a folder: the manifest `quillcrate new` writes and `quillcrate build DIR` reads in
// one step. Every picture, GIF and video of the folder (not its subfolders) becomes an item in
// name order, its music files become the melodies, with defaults a screen saver wants (exit on
// any input, all effects, pictures fitted).
#include <string>
#include <vector>

namespace qs::tool {

struct FolderManifestOptions {
    bool Captions = false;  // each item's caption from its file name
};

struct FolderManifest {
    std::string Text;                   // the commented TOML
    std::vector<std::string> Skipped;   // "name: reason" for files left out
    int Items = 0, Melodies = 0;
};

// The manifest for the files of `folder`; paths in it are relative to `manifestFolder`. Throws
// InputError when the folder cannot be read or holds no item.
FolderManifest MakeFolderManifest(const std::string& folder, const std::string& manifestFolder,
                                  const FolderManifestOptions& options);

// "beach_day-2" -> "beach day 2", "01 harbour" -> "harbour": the caption a file name gives.
std::string CaptionFromFileName(const std::string& stem);

}  // namespace qs::tool
