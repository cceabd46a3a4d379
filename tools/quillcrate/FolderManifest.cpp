/*
 * Turns a flat folder into the TOML text of a show manifest. MakeFolderManifest lists the regular
 * files, orders them by name, classes each by extension through RoleOf as item, melody or neither,
 * and appends a table for each accepted file to one of two strings, which are joined behind the
 * Header text at the end. Files that cannot go into a manifest are reported in Skipped with a
 * reason, while an unusable folder or one without items throws InputError.
 */
#include "FolderManifest.h"
#include "ManifestValues.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "Commands.h"
#include "Manifest.h"
#include "PictureImport.h"
#include "core/TextCase.h"
#include "display/ItemKinds.h"
#include "display/PictureDecoder.h"

namespace qs::tool {
namespace {

namespace fs = std::filesystem;

// What the player's music playback takes (mpv; MIDI through the soundfont).
constexpr std::string_view kMusic[] = {".mp3", ".wav", ".ogg", ".oga", ".flac", ".m4a", ".aac",
                                       ".wma", ".opus", ".mid", ".midi", ".rmi"};
// Counted on the single-byte form that ToSingleByte makes, not on UTF-8 bytes.
constexpr size_t kCaptionCapacity = 251;

enum class FileRole { Item, Melody, None };

FileRole RoleOf(const std::string& extension) {
    if (std::any_of(std::begin(kMusic), std::end(kMusic), [&](std::string_view m) { return EqualNoCase(m, extension); }))
        return FileRole::Melody;
    // Music was ruled out above. A Picture answer is not enough by itself, so the extension must
    // also be one that the decoder or the importer knows.
    if (ItemKindOf(extension) != ItemKind::Picture) return FileRole::Item;
    // HEIF, AVIF, WebP and JPEG XL pictures are converted by build into what the player reads.
    return PictureFormatForExtension(extension) || IsConvertedPictureExtension(extension) ? FileRole::Item : FileRole::None;
}

bool IsUtf8(const std::string& text) {
    std::string ignored;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one. For "é"
        // (C3 A9), C3 gives 2 and A9 passes the 10xxxxxx test below.
        const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string Header(const std::string& title) {
    std::string effects;
    for (int e = 1; e <= 120; ++e) effects += (e > 1 ? ", " : "") + std::to_string(e);
    return "# Show manifest written by quillcrate new; the format is in docs/manifest.md.\n"
           "# Build it with: quillcrate build THIS-FILE -o SHOW\n\n"
           "# JPEGs are turned upright by their EXIF orientation; true keeps every file as it is.\n"
           "keep_orientation = false\n\n"
           "[header]\n"
           "DisplaySeconds = 8      # each item's time on the screen\n"
           "DisplayOrder = \"sequential\"  # \"sequential\", \"random\" or \"shuffle\"\n"
           "SizeMode = \"fit\"        # \"fit\", \"stretch\", \"natural\", \"natural-random\", \"shrink\", \"shrink-random\"\n"
           "EffectSpeed = 6         # 1 slow .. 10 fast\n"
           "BackColor1 = \"#000000\"  # the background, \"#RRGGBB\"\n"
           "Loop = true\n"
           "ShuffleMelody = false\n"
           "ExitMouseMove = true\n"
           "ExitMouseButton = true\n"
           "ExitKeyboard = true\n"
           "ExitEsc = true\n"
           "AllowPresentation = true\n\n"
           "[strings]\n"
           "Title = " + TomlQuoted(title) + "\n"
           "# every effect; remove the ones you do not want\n"
           "DefaultEffects = [" + effects + "]\n";
}

}  // namespace

std::string CaptionFromFileName(const std::string& stem) {
    std::string caption;
    for (const char c : stem) {
        const char mapped = c == '_' || c == '-' ? ' ' : c;
        // Drops leading blanks and folds runs, so "_beach--day" becomes "beach day".
        if (mapped == ' ' && (caption.empty() || caption.back() == ' ')) continue;
        caption += mapped;
    }
    while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    // "01 beach" -> "beach": a leading number only orders the files.
    const size_t digits = caption.find_first_not_of("0123456789");
    // "2024" stays because nothing follows the digits, and "3d model" stays because no blank
    // follows the 3.
    if (digits > 0 && digits != std::string::npos && caption[digits] == ' ' && digits + 1 < caption.size())
        caption.erase(0, digits + 1);
    return caption;
}

FolderManifest MakeFolderManifest(const std::string& folder, const std::string& manifestFolder,
                                  const FolderManifestOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw InputError(folder + ": not a folder");
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    if (ec) throw InputError(folder + ": " + ec.message());
    // Directory order is unspecified; this sort fixes the order of items and melodies. It compares
    // names as text, so "10.jpg" comes before "2.jpg".
    std::sort(files.begin(), files.end());

    const fs::path base = fs::absolute(manifestFolder.empty() ? "." : manifestFolder);
    std::string title = fs::absolute(folder).lexically_normal().filename().string();
    // A trailing slash leaves the normalised path without a last name: for "photos/" the parent
    // path of the unnormalised form still ends in "photos".
    if (title.empty()) title = fs::absolute(folder).parent_path().filename().string();
    std::string single;
    // The title must also convert to the single-byte form, else a fixed one replaces it.
    if (!ToSingleByte(title, single) || title.empty()) title = "Slide show";

    FolderManifest result;
    std::string items, melodies;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const std::string extension = file.extension().string();
        const FileRole role = RoleOf(extension);
        if (role == FileRole::None) {
            result.Skipped.push_back(name + ": not a picture, GIF, video or music file the player shows");
            continue;
        }
        // TOML text must be UTF-8, so one such name would spoil the whole manifest.
        if (!IsUtf8(name)) {
            result.Skipped.push_back(name + ": the file name is not UTF-8");
            continue;
        }
        if (extension.size() > static_cast<size_t>(kExtensionCapacity)) {
            result.Skipped.push_back(name + ": extension longer than the package holds");
            continue;
        }
        // Worked out from the text of the paths without following links: a manifest in /a/out and
        // a picture in /a/in give "../in/x.jpg".
        const std::string path = fs::absolute(file).lexically_relative(base).generic_string();
        if (role == FileRole::Melody) {
            melodies += "\n[[melodies]]\nfile = " + TomlQuoted(path) + "\n";
            ++result.Melodies;
            continue;
        }
        items += "\n[[images]]\nfile = " + TomlQuoted(path) + "\n";
        if (ItemKindOf(extension) == ItemKind::Video) items += "compress = \"never\"\n";
        std::string caption = CaptionFromFileName(file.stem().string()), bytes;
        // bytes is only a probe for conversion and length; the manifest gets the UTF-8 caption. A
        // caption that fails is dropped without a Skipped line and the item stays.
        if (options.Captions && !caption.empty() && ToSingleByte(caption, bytes) && bytes.size() <= kCaptionCapacity)
            items += "CaptionText = " + TomlQuoted(caption) + "\nCaptionPosition = \"bottom\"\nCaptionSize = 20\n"
                     "CaptionColor = \"#FFFFFF\"\nCaptionNoBox = true\nCaptionShadow = true\n";
        ++result.Items;
    }
    // Melodies alone do not make a show.
    if (result.Items == 0) throw InputError(folder + ": no picture, GIF or video to show");
    result.Text = Header(title) + "\n# Music: played one after another while the show runs.\n" + melodies +
                  "\n# Items, in file-name order.\n" + items;
    return result;
}

}  // namespace qs::tool
