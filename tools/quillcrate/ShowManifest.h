#pragma once
// A manifest held as values, for tools that change one and write it back (the show editor): read
// from TOML, edited, written in the readable form docs/manifest.md allows (colours "#RRGGBB",
// codes by their names). The package itself is always made by LoadManifest from the written text.
// Plain C++.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "package/PackageRecords.h"

namespace qs::tool {

// A string of [strings]: its text, or the file it is taken from ({ file = "..." }).
struct ManifestString {
    std::string Name;  // "Title", "DefaultEffects" ...
    std::string Text;  // UTF-8 as in the manifest; DefaultEffects: the effect bytes
    std::string File;  // not empty: the text is this file's bytes (path as written)

    bool operator==(const ManifestString&) const = default;
};

struct ManifestSection {
    std::string Name;  // "Logo", "BackPicture" ...
    std::string File;
    bool operator==(const ManifestSection&) const = default;
};

struct ManifestMask {
    std::string File, Name, Compress;  // Compress empty: the manifest's default
    std::optional<int> MaskFormat;
    bool operator==(const ManifestMask&) const = default;
};

struct ManifestSound {
    std::string File, Name, Compress;
    std::optional<std::string> SoundExt;
    bool operator==(const ManifestSound&) const = default;
};

struct ManifestMelody {
    std::string File, Compress;
    std::optional<std::string> Extension;
    bool operator==(const ManifestMelody&) const = default;
};

// One [[images]] entry. Entry holds the item fields (texts in UTF-8, ItemEffects as effect
// bytes); Given names the fields the manifest sets, since build fills caption colours and size
// only where they are not given.
struct ManifestImage {
    std::string File, Compress;
    std::optional<bool> KeepOrientation;
    std::string Mask, EnterSound;  // names of a mask / sound entry ("" none)
    ItemEntry Entry;
    std::set<std::string> Given;

    // Sets an item field and marks it given.
    void SetInt(const std::string& field, int32_t value);
    void SetText(const std::string& field, const std::string& value);
    std::optional<int32_t> Int(const std::string& field) const;
    std::string Text(const std::string& field) const;

    bool operator==(const ManifestImage&) const = default;
};

// Everything of a show but its items: what the show's tabs edit.
struct ManifestSettings {
    std::string Compress;  // "" not given
    std::optional<bool> KeepOrientation;
    PackageHeader Header;
    std::set<std::string> HeaderGiven;
    std::vector<ManifestString> Strings;    // in [strings] order; absent strings are empty
    std::vector<ManifestSection> Sections;  // in [sections] order
    std::vector<ManifestMask> Masks;
    std::vector<ManifestSound> Sounds;
    std::vector<ManifestMelody> Melodies;

    // A header field by name (Int32 and UInt8 fields); nothing for an unknown or text field.
    std::optional<int32_t> HeaderInt(const std::string& field) const;
    bool SetHeaderInt(const std::string& field, int32_t value);
    std::string HeaderText(const std::string& field) const;
    bool SetHeaderText(const std::string& field, const std::string& value);
    // A string's inline text (empty when absent or taken from a file).
    const ManifestString* String(const std::string& name) const;
    void SetString(const std::string& name, const std::string& text);  // empty text removes it
    std::string SectionFile(const std::string& name) const;
    void SetSectionFile(const std::string& name, const std::string& file);  // empty removes it

    bool operator==(const ManifestSettings&) const = default;
};

struct ShowManifest {
    ManifestSettings Settings;
    std::vector<ManifestImage> Images;
    bool operator==(const ShowManifest&) const = default;
};

// Reads manifest text; `name` stands for it in messages. Throws InputError on text it cannot take
// (the same keys and forms LoadManifest takes; files are not opened).
ShowManifest ParseShowManifest(const std::string& text, const std::string& name);
ShowManifest ReadShowManifest(const std::string& path);

// The manifest as TOML in its readable form. Values the defaults hold are left out unless given.
std::string WriteShowManifest(const ShowManifest& manifest);

// Re-expresses the relative paths of a manifest read in `fromFolder` for one that lies in
// `toFolder`; paths leading out of toFolder become absolute.
void RebaseShowManifest(ShowManifest& manifest, const std::string& fromFolder, const std::string& toFolder);

// One field's value in the written form ("#102040", "\"fit\"", "[\"bold\", \"italic\"]", "true", "8").
std::string ManifestValueText(const std::string& field, int32_t value, bool isByte);

}  // namespace qs::tool
