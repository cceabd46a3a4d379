/*
 * Turns a TOML manifest into a filled PackageBuilder, with a report of the pictures it names and
 * the caption values it filled in. The two load functions each create a ManifestReader, which
 * parses the text and walks it in a fixed order: defaults, header, strings, whole sections, masks,
 * sounds, melodies, then images. Later steps rest on what earlier ones stored, such as the header
 * keys that were set and the indices of named masks and sounds. Faults found in the manifest are
 * thrown as InputError with the manifest's path and, past parsing, the key at fault.
 */
#include "Manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "Commands.h"
#include "ManifestValues.h"

namespace qs::tool {

namespace {

// Windows-1252 characters in the byte range 0x80..0x9F.
constexpr std::pair<char32_t, uint8_t> kCp1252High[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

// Header fields that quillcrate computes from the content; a manifest may not set them.
const std::set<std::string_view> kComputedHeaderFields = {
    "PackageSize",      "ImageCount",        "MelodyCount",     "MaskCount",          "ImageSectionSize",
    "BackPictureSize",  "BackPictureUnpacked", "MaskSectionSize", "PreviewPictureSize", "MelodySectionSize",
    "StringBlockSize",  "BannerPictureSize", "FlashControlSize", "ExitBannerSize",    "ExitBannerUnpacked",
    "LogoUnpacked",     "LogoSize",          "SoundSectionSize", "SoundCount",
};

// Caption values build fills in when the manifest leaves them out: white text on a dark box
// (or the reverse next to a light colour the author chose), 24 points (32 pixels).
constexpr int32_t kLightCaption = 0x00FFFFFF;
constexpr int32_t kDarkCaption = 0x00000000;
// The bytes are blue, green, red, so this is red 0x20, green 0x20 and blue 0x30. IsLight gives it
// 32*299 + 32*587 + 48*114 = 33824, well on the dark side.
constexpr int32_t kDarkCaptionBox = 0x00302020;
constexpr int32_t kLightCaptionBox = 0x00F0F0F0;
constexpr int32_t kReadableCaptionPoints = 24;

// Whether a colour value (0x00BBGGRR) is light, by its approximate luminance; system colours
// (negative values) count as light.
bool IsLight(int32_t colour) {
    // The sign is tested first because a system colour's low bytes are no RGB value to weigh.
    if (colour < 0) return true;
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // The weights add up to 1000, so the limit is mid grey, 128 * 1000. Pure green gives 255 * 587
    // = 149685 and is light; pure red gives 255 * 299 = 76245 and is dark.
    return r * 299 + g * 587 + b * 114 >= 128'000;
}

// Fields that hold an effect selection: given as an array of byte values or as text.
bool IsByteList(std::string_view name) { return name == "ItemEffects" || name == "DefaultEffects"; }

// The extension with its dot and in the case it was written, from the last dot on: "a.tar.gz"
// gives ".gz". A name without a dot, or with its only dot in front such as ".bmp", gives an empty
// string.
std::string FileExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::string WholeSectionList() {
    std::string list;
    for (const std::string& name : WholeSectionNames()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

class ManifestReader {
public:
    // The options are kept by reference, so they must outlive the reader. The folder is taken from
    // path_, not from the parameter, which has been moved from by then.
    ManifestReader(std::string path, const ManifestOptions& options) : path_(std::move(path)), options_(options) {
        base_ = std::filesystem::path(path_).parent_path();
    }

    // Reads the manifest text instead of the file at path; paths then start at baseFolder.
    void UseText(const std::string& text, const std::string& baseFolder) {
        // From here on path_ only names the manifest in messages; no file is opened under it.
        text_ = text;
        base_ = baseFolder;
    }

    // Call this once per reader: it moves builder_ out at the end, and the names and counts
    // gathered on the way are not reset. The report stays in the reader and can be fetched
    // afterwards.
    PackageBuilder Read() {
        toml::table root;
        try {
            root = text_ ? toml::parse(*text_, path_) : toml::parse_file(path_);
        } catch (const toml::parse_error& e) {
            const auto& at = e.source().begin;
            throw InputError(path_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                             std::string(e.description()));
        }
        // A misspelt top-level key stops the load before any content is read, instead of being
        // silently ignored.
        for (auto&& [key, node] : root) {
            static const std::set<std::string_view> known = {"compress", "header", "strings",  "sections",        "images",
                                                             "masks",    "sounds", "melodies", "keep_orientation"};
            if (!known.count(key.str())) Fail(std::string(key.str()), "unknown key");
        }
        // Both defaults must be known before the first entry is read, since entries copy them when
        // they have no key of their own.
        if (auto* c = root.get("compress")) defaultCompression_ = CompressionOf(*c, "compress");
        if (auto* k = root.get("keep_orientation")) keepOrientation_ = Flag(*k, "keep_orientation");
        // The header goes before the sections, because ReadSections asks which extension fields
        // the author set and reads them from the builder.
        if (auto* h = root.get("header")) ReadHeader(TableOf(*h, "header"));
        if (auto* s = root.get("strings")) ReadStrings(TableOf(*s, "strings"));
        if (auto* s = root.get("sections")) ReadSections(TableOf(*s, "sections"));
        // Masks and sounds come before images: an image refers to them by name or index, and both
        // are checked against what has been added so far. Their order in the manifest text
        // therefore doesn't matter.
        ForEachTable(root, "masks", [&](const toml::table& t, const std::string& key) { ReadMask(t, key); });
        ForEachTable(root, "sounds", [&](const toml::table& t, const std::string& key) { ReadSound(t, key); });
        ForEachTable(root, "melodies", [&](const toml::table& t, const std::string& key) { ReadMelody(t, key); });
        // The callback gets the whole list of images before the first one is read, so it can work
        // on them together. Masks, sounds and melodies have been accepted by this point.
        if (options_.PrepareImages) options_.PrepareImages(ImageFilesOf(root));
        ForEachTable(root, "images", [&](const toml::table& t, const std::string& key) { ReadImage(t, key); });
        return std::move(builder_);
    }

    const ManifestReport& Report() const { return report_; }

private:
    [[noreturn]] void Fail(const std::string& key, const std::string& reason) const {
        throw InputError(path_ + ": " + key + ": " + reason);
    }

    const toml::table& TableOf(const toml::node& node, const std::string& key) const {
        if (!node.is_table()) Fail(key, "expected a table");
        return *node.as_table();
    }

    template <class Fn>
    void ForEachTable(const toml::table& root, const char* name, Fn fn) {
        // A missing array simply means no entries. The index in the key counts from 0, so a fault
        // in the first image is reported under images[0].
        const toml::node* node = root.get(name);
        if (!node) return;
        if (!node->is_array()) Fail(name, "expected an array of tables ([[" + std::string(name) + "]])");
        const toml::array& array = *node->as_array();
        for (size_t i = 0; i < array.size(); ++i) {
            const std::string key = std::string(name) + "[" + std::to_string(i) + "]";
            fn(TableOf(array[i], key), key);
        }
    }

    Compression CompressionOf(const toml::node& node, const std::string& key) const {
        // A value that is not a string gives an empty optional, which equals none of the three
        // words and so ends in the same message as a wrong word.
        const auto text = node.value<std::string>();
        if (text == "auto") return Compression::Auto;
        if (text == "always") return Compression::Always;
        if (text == "never") return Compression::Never;
        Fail(key, "expected \"auto\", \"always\" or \"never\"");
    }

    bool Flag(const toml::node& node, const std::string& key) const {
        // The exact form is asked for so that 0 and 1 are refused rather than converted.
        const auto b = node.value_exact<bool>();
        if (!b) Fail(key, "expected true or false");
        return *b;
    }

    ImageFile ImageFileOf(const toml::table& t, const std::string& key, const std::string& extension) const {
        // Starts from the manifest's defaults; the entry's own keys then replace them.
        // ImageFilesOf and ImagePayloadOf both build their records here, so the prepare callback
        // and the payload callback see the same settings for an image.
        ImageFile file{key, FileOf(t, key), extension, defaultCompression_, keepOrientation_};
        if (auto* c = t.get("compress")) file.Compress = CompressionOf(*c, key + ".compress");
        if (auto* k = t.get("keep_orientation")) file.KeepOrientation = Flag(*k, key + ".keep_orientation");
        return file;
    }

    StoredImage ImagePayloadOf(const toml::table& t, const std::string& key, const std::string& extension) const {
        // Without a callback the file is stored as it is, and the empty extension tells ReadImage
        // to keep the one it already has.
        if (!options_.ImagePayload) return {PayloadOf(t, key), {}};
        return options_.ImagePayload(ImageFileOf(t, key, extension));
    }

    // Every image file as ReadImage hands it over; an image with a fault is left for ReadImage
    // to report in its turn.
    std::vector<ImageFile> ImageFilesOf(const toml::table& root) {
        std::vector<ImageFile> files;
        // If images is missing or no array the pointer is null and the loop does not run;
        // ForEachTable reports a wrong type later.
        const toml::array* images = root.get("images") ? root.get("images")->as_array() : nullptr;
        for (size_t i = 0; images && i < images->size(); ++i) {
            const toml::table* t = (*images)[i].as_table();
            if (!t) continue;
            // The key uses the position in the manifest, not in the list returned, so it still
            // matches ReadImage's key when a faulty image before it was skipped.
            const std::string key = "images[" + std::to_string(i) + "]";
            try {
                const auto named = t->get("Extension") ? t->get("Extension")->value<std::string>() : std::nullopt;
                // An Extension given as text wins over the file name's, as it does in ReadImage.
                files.push_back(ImageFileOf(*t, key, named ? *named : FileExtension(FileOf(*t, key))));
            } catch (const InputError&) {
            }
        }
        return files;
    }

    int64_t IntegerIn(const toml::node& node, const std::string& key, int64_t low, int64_t high) const {
        // Booleans are taken before the range test: true is 1 and false is 0. Floating-point
        // values are refused below, even whole ones such as 3.0.
        if (auto b = node.value_exact<bool>()) return *b ? 1 : 0;
        const auto v = node.value_exact<int64_t>();
        if (!v) Fail(key, "expected an integer");
        if (*v < low || *v > high)
            Fail(key, std::to_string(*v) + " is outside " + std::to_string(low) + " .. " + std::to_string(high));
        return *v;
    }

    // A numeric field's value: a number or true/false within low .. high, or the readable forms
    // of ManifestValues.h (a "#RRGGBB" colour, a code's name, a list of bit names). Int32 fields
    // also take 0x80000000 .. 0xFFFFFFFF, stored as the same 32 bits (system colours).
    int64_t Number(std::string_view field, const toml::node& node, const std::string& key, int64_t low,
                   int64_t high) const {
        // NamedValue gives nothing for a field without readable forms; such text or arrays then
        // fall through to IntegerIn, which refuses them as not an integer.
        if (node.is_string() || node.is_array())
            if (auto value = NamedValue(field, node, key)) return *value;
        return IntegerIn(node, key, low, high);
    }

    std::optional<int32_t> NamedValue(std::string_view field, const toml::node& node, const std::string& key) const {
        // Colours are settled first: text in a colour field is either a colour or an error, and is
        // never looked up as a code name.
        if (IsColourField(field) && node.is_string()) {
            const std::string text = node.value<std::string>().value();
            if (auto colour = ColourFromText(text)) return colour;
            Fail(key, "\"" + text + "\" is not a colour (\"#RRGGBB\", \"none\" or a number 0x00BBGGRR)");
        }
        const NamedField* named = NamedFieldOf(field);
        if (!named) return std::nullopt;
        if (node.is_string()) return CodeOfName(*named, node, key);
        // An array makes sense only for a field of bits. A code field holds one value, so it takes
        // a single name.
        if (named->Kind != NameKind::Bits || !node.is_array())
            Fail(key, "expected a number or one of " + NameList(*named));
        int32_t bits = 0;
        const toml::array& names = *node.as_array();
        // The bits are joined with OR, so order and repeated names make no difference, and an
        // empty array gives 0. One name alone may also be written as plain text, which the string
        // case above has handled.
        for (size_t i = 0; i < names.size(); ++i) bits |= CodeOfName(*named, names[i], key + "[" + std::to_string(i) + "]");
        return bits;
    }

    int32_t CodeOfName(const NamedField& field, const toml::node& node, const std::string& key) const {
        const std::optional<std::string> name = node.value_exact<std::string>();
        if (!name) Fail(key, "expected a name (" + NameList(field) + ")");
        if (auto value = ValueOfName(field, *name)) return *value;
        Fail(key, "\"" + *name + "\" is not one of " + NameList(field));
    }

    std::string Text(const toml::node& node, const std::string& key, bool byteList) const {
        // Byte lists are stored number for number, each within 0 .. 255, with no code page
        // conversion. Any other field given an array falls through to the error for missing text.
        if (byteList && node.is_array()) {
            std::string bytes;
            const toml::array& array = *node.as_array();
            for (size_t i = 0; i < array.size(); ++i)
                bytes += static_cast<char>(IntegerIn(array[i], key + "[" + std::to_string(i) + "]", 0, 255));
            return bytes;
        }
        if (node.is_table()) {  // { file = "..." }: the file's bytes as they are
            const toml::table& t = *node.as_table();
            const toml::node* file = t.get("file");
            // The table must hold file and nothing else, so a stray second key is reported instead
            // of ignored.
            if (!file || t.size() != 1 || !file->is_string()) Fail(key, "expected { file = \"...\" }");
            return ReadText(file->value<std::string>().value(), key + ".file");
        }
        if (!node.is_string()) Fail(key, byteList ? "expected text or an array of byte values" : "expected text");
        std::string out;
        // TOML text is UTF-8 while the package holds single bytes, so the length checks in the
        // callers count bytes after this conversion: "é" is two bytes in the manifest but one in
        // the field.
        if (!ToSingleByte(node.value<std::string>().value(), out))
            Fail(key, "holds a character outside the single-byte code page (Windows-1252)");
        return out;
    }

    // A string's text from a file: a regular file that fits a string (a device or fifo could
    // never end).
    std::string ReadText(const std::string& file, const std::string& key) const {
        const std::string path = Path(file);
        std::error_code ec;
        // The overloads with an error code don't throw. A path that cannot be examined gives false
        // here, and a failed size query returns the largest possible value, which the next test
        // refuses.
        if (!std::filesystem::is_regular_file(path, ec)) Fail(key, "cannot read " + path + ": not a regular file");
        if (std::filesystem::file_size(path, ec) > 0xFFFF) Fail(key, path + " is longer than 65535 bytes");
        std::ifstream in(path, std::ios::binary);
        if (!in) Fail(key, "cannot read " + path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string Path(const std::string& file) const {
        const std::filesystem::path p(file);
        // Relative paths start at the manifest's folder, or at the base folder given with the
        // text, and not at the working directory.
        return (p.is_absolute() ? p : base_ / p).string();
    }

    std::string FileOf(const toml::table& t, const std::string& key) const {
        const toml::node* file = t.get("file");
        if (!file) Fail(key + ".file", "missing");
        if (!file->is_string()) Fail(key + ".file", "expected a path");
        return Path(file->value<std::string>().value());
    }

    Payload PayloadOf(const toml::table& t, const std::string& key) const {
        const Compression c = t.get("compress") ? CompressionOf(*t.get("compress"), key + ".compress") : defaultCompression_;
        try {
            return Payload::FromFile(FileOf(t, key), c);
        } catch (const PackageBuildError& e) {
            // Builder errors know nothing of the manifest, so they are thrown again with its path
            // and the key that named the file.
            Fail(key + ".file", e.what());
        }
    }

    // Sets the named fields of a record from a table; fields outside allowed are refused.
    template <class Record>
    void SetFields(Record& record, std::span<const RecordField<Record>> fields, const toml::table& t,
                   const std::string& key, const std::set<std::string_view>& ownKeys,
                   const std::set<std::string_view>& refused = {}) {
        // The table is walked rather than the field list, so a key that matches no field is
        // caught. Keys in ownKeys are skipped because the caller reads them itself; refused ones
        // get a message of their own, since they are real fields.
        for (auto&& [name, node] : t) {
            const std::string field = key + "." + std::string(name.str());
            if (ownKeys.count(name.str())) continue;
            if (refused.count(name.str())) Fail(field, "is computed by quillcrate and cannot be set");
            const std::string_view wanted = name.str();  // structured bindings cannot be captured in C++20
            auto f = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return wanted == f.Name; });
            if (f == fields.end()) Fail(field, "unknown key");
            switch (f->Kind) {
                case FieldKind::Int32:
                    // Going through uint32_t keeps the low 32 bits for both spellings: 0x80000005
                    // (2147483653) and -2147483643 end up as the same stored value.
                    record.*f->Int32 = static_cast<int32_t>(
                        static_cast<uint32_t>(Number(f->Name, node, field, INT32_MIN, UINT32_MAX)));
                    break;
                case FieldKind::UInt8:
                    record.*f->UInt8 = static_cast<uint8_t>(Number(f->Name, node, field, 0, 255));
                    break;
                default: {
                    std::string text = Text(node, field, IsByteList(f->Name));
                    const size_t capacity = static_cast<size_t>(f->Capacity);
                    // Text that is too long is an error and is not cut, because a shortened value
                    // would change what the author wrote without notice.
                    if (text.size() > capacity)
                        Fail(field, "is " + std::to_string(text.size()) + " bytes, the field holds " +
                                        std::to_string(capacity));
                    if (f->IsExtension)
                        if (auto reason = ExtensionFault(text)) Fail(field, *reason);
                    record.*f->Text = std::move(text);
                }
            }
        }
    }

    void ReadHeader(const toml::table& t) {
        SetFields(builder_.Header, HeaderFields(), t, "header", {}, kComputedHeaderFields);
        // Remembers which fields were written at all, whatever their value, so that ReadSections
        // can tell an extension left out from one deliberately set to empty.
        for (auto&& [name, node] : t) headerKeys_.insert(std::string(name.str()));
    }

    void ReadStrings(const toml::table& t) {
        for (auto&& [name, node] : t) {
            const std::string key = "strings." + std::string(name.str());
            const auto& fields = PackageStringFields();
            const std::string_view wanted = name.str();
            auto f = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return wanted == f.Name; });
            if (f == fields.end()) Fail(key, "unknown key");
            std::string text = Text(node, key, IsByteList(f->Name));
            // The same limit ReadText applies to files; here it also covers text and byte lists
            // written in the manifest itself.
            if (text.size() > 0xFFFF) Fail(key, "is longer than 65535 bytes");
            builder_.Strings.*f->Member = std::move(text);
        }
    }

    void ReadSections(const toml::table& t) {
        for (auto&& [name, node] : t) {
            const std::string key = "sections." + std::string(name.str());
            const auto section = SectionByName(name.str());
            // A section can have a known name and still not be one that is given as a whole file,
            // so both are tested. The message lists the accepted names.
            if (!section || !IsWholeSection(*section)) Fail(key, "unknown section (" + WholeSectionList() + ")");
            if (!node.is_string()) Fail(key, "expected a path");
            const std::string file = Path(node.value<std::string>().value());
            const SectionInfo& info = SectionOf(*section);
            try {
                // Compression follows from the section: always for one with an Unpacked entry in
                // its description, never for the others. The manifest's default compress value has
                // no effect here.
                Payload payload = Payload::FromFile(file, info.Unpacked ? Compression::Always : Compression::Never);
                std::string ext;
                if (info.Ext) {
                    const char* extField = nullptr;
                    // Finds the name of the header field behind the extension by comparing member
                    // pointers; it is needed to look up whether the author set it and to name it
                    // in the message.
                    for (const auto& f : HeaderFields())
                        if (f.Text == info.Ext) extField = f.Name;
                    // An extension set in the header wins, even an empty one; otherwise the file's
                    // own is used.
                    ext = headerKeys_.count(extField) ? builder_.Header.*info.Ext : FileExtension(file);
                    if (ext.size() > kExtensionCapacity)
                        Fail(key, "extension \"" + ext + "\" is longer than 5 bytes; set header." + extField);
                }
                builder_.SetSectionPayload(*section, std::move(payload), ext);
                // Noted only after the builder has taken the payload, so a refused section doesn't
                // appear in the report.
                NoteSectionPicture(*section, key, file, ext);
            } catch (const PackageBuildError& e) {
                Fail(key, e.what());
            }
        }
    }

    // The picture sections: the show needs the logo and the background; preview and banners are
    // extras it runs without. The two raw sections are BMP pictures.
    void NoteSectionPicture(Section section, const std::string& key, const std::string& file, const std::string& ext) {
        switch (section) {
            case Section::Logo:
            case Section::BackPicture: report_.Pictures.push_back({key, file, ext, true}); break;
            case Section::ExitBanner: report_.Pictures.push_back({key, file, ext, false}); break;
            case Section::PreviewPicture:
            case Section::BannerPicture: report_.Pictures.push_back({key, file, ".bmp", false}); break;
            // Whole sections that hold no picture are left out of the report.
            default: break;
        }
    }

    std::string NameOf(const toml::table& t, const std::string& key) const {
        const toml::node* name = t.get("name");
        if (!name) return {};
        if (!name->is_string()) Fail(key + ".name", "expected text");
        return name->value<std::string>().value();
    }

    void Remember(std::map<std::string, int>& names, const std::string& name, int index, const std::string& key) {
        // Entries without a name are fine and can still be reached by index. Masks and sounds use
        // separate maps, so a mask and a sound may share a name, but two masks may not.
        if (name.empty()) return;
        if (!names.emplace(name, index).second) Fail(key + ".name", "\"" + name + "\" is used twice");
    }

    void ReadMask(const toml::table& t, const std::string& key) {
        MaskEntry entry;
        const std::string file = FileOf(t, key);
        const std::string ext = FileExtension(file);
        std::string lower(ext);
        // Lowered only for the comparisons here, so ".PNG" counts as a PNG; the unsigned parameter
        // keeps tolower within its valid range.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const bool known = lower == ".bmp" || lower == ".png" || lower == ".gif";
        const bool metafile = lower == ".wmf" || lower == ".emf";
        // A first guess from the file name, 2 for anything but .bmp and .png. SetFields may
        // replace it with the author's MaskFormat, and the check after it makes that field
        // mandatory when the guess has nothing to go on.
        entry.MaskFormat = lower == ".bmp" ? 0 : lower == ".png" ? 1 : 2;
        SetFields(entry, MaskEntryFields(), t, key, {"file", "name", "compress"}, {"DataOffset", "UnpackedSize", "PackedSize"});
        if (!known && !metafile && !t.get("MaskFormat"))
            Fail(key + ".MaskFormat", "missing (the file is not .bmp, .png, .gif, .wmf or .emf)");
        Payload payload;
        if (metafile) {
            if (!options_.MetafileMask) Fail(key + ".file", "a metafile mask cannot be converted here");
            // Replaces any MaskFormat from the manifest, since the stored data is the converted
            // picture and no longer the file.
            entry.MaskFormat = 1;  // drawn into a PNG
            // PayloadOf is bypassed for a metafile, so the entry's compress key has to be worked
            // out here.
            const Compression c = t.get("compress") ? CompressionOf(*t.get("compress"), key + ".compress") : defaultCompression_;
            payload = options_.MetafileMask(key, file, c);
        } else {
            payload = PayloadOf(t, key);
        }
        // The index AddMask returns is what an image's mask = "name" turns into later.
        Remember(maskNames_, NameOf(t, key), builder_.AddMask(entry.MaskFormat, std::move(payload)), key);
        // The type reported follows the stored format and not the file name: shape.dat with
        // MaskFormat = 0 is listed as .bmp.
        if (!metafile)
            report_.Pictures.push_back({key, file, entry.MaskFormat == 0 ? ".bmp" : entry.MaskFormat == 1 ? ".png" : ".gif", true});
        ++maskCount_;
    }

    void ReadSound(const toml::table& t, const std::string& key) {
        SoundEntry entry;
        // Set before SetFields so that a SoundExt in the manifest replaces it.
        entry.SoundExt = FileExtension(FileOf(t, key));
        SetFields(entry, SoundEntryFields(), t, key, {"file", "name", "compress"}, {"DataOffset", "UnpackedSize", "PackedSize"});
        // SetFields checks only values written in the manifest. An extension taken from the file
        // name hasn't been measured yet, so it is tested here.
        if (entry.SoundExt.size() > kSoundExtCapacity) Fail(key + ".SoundExt", "\"" + entry.SoundExt + "\" is longer than 7 bytes");
        try {
            Remember(soundNames_, NameOf(t, key), builder_.AddSound(entry.SoundExt, PayloadOf(t, key)), key);
            ++soundCount_;
        } catch (const PackageBuildError& e) {
            Fail(key, e.what());
        }
    }

    void ReadMelody(const toml::table& t, const std::string& key) {
        ItemEntry entry;
        entry.Extension = FileExtension(FileOf(t, key));
        // A melody shares the record type of an image, so SetFields alone would accept image
        // fields that AddMelody is never given. Only the three keys that have an effect pass this
        // loop.
        for (auto&& [name, node] : t)
            if (name.str() != "file" && name.str() != "compress" && name.str() != "Extension")
                Fail(key + "." + std::string(name.str()), "unknown key (a melody has file, compress, Extension)");
        SetFields(entry, ItemEntryFields(), t, key, {"file", "compress"});
        if (entry.Extension.size() > kExtensionCapacity)
            Fail(key + ".Extension", "\"" + entry.Extension + "\" is longer than 5 bytes");
        try {
            builder_.AddMelody(entry.Extension, PayloadOf(t, key));
        } catch (const PackageBuildError& e) {
            Fail(key, e.what());
        }
    }

    int IndexByName(const toml::table& t, const char* option, const std::map<std::string, int>& names,
                    const std::string& key) const {
        // The caller must have checked that the option is present, as ReadImage does; the pointer
        // is used without a test.
        const toml::node* node = t.get(option);
        if (!node->is_string()) Fail(key + "." + option, "expected a name");
        const std::string name = node->value<std::string>().value();
        auto it = names.find(name);
        if (it == names.end()) Fail(key + "." + option, "no entry is named \"" + name + "\"");
        return it->second;
    }

    // A caption given without colours or size would be black text in a black box at 8 points:
    // fill what the author left out with values that read on any picture at 1080p.
    void FillCaptionDefaults(ItemEntry& entry, const toml::table& t, const std::string& key) {
        if (entry.CaptionText.empty()) return;
        std::string filled;
        // What counts is whether the key is there, not its value, so a colour the author set to 0
        // stays black.
        const bool hasText = t.get("CaptionColor"), hasBox = t.get("CaptionBoxColor");
        if (!hasText) {
            // Text turns dark only beside a light box the author chose. With CaptionBoxColor =
            // "#FFFFFF" the text becomes 0x00000000; with a dark box or none given it is white.
            entry.CaptionColor = hasBox && IsLight(entry.CaptionBoxColor) ? kDarkCaption : kLightCaption;
            filled += " CaptionColor=" + ColourText(entry.CaptionColor);
        }
        // Runs after the text colour is settled, because the box is chosen to contrast with it:
        // white text, given or just filled in, leads to 0x00302020. With CaptionNoBox set no box
        // colour is filled.
        if (!hasBox && !entry.CaptionNoBox) {
            entry.CaptionBoxColor = IsLight(entry.CaptionColor) ? kDarkCaptionBox : kLightCaptionBox;
            filled += " CaptionBoxColor=" + ColourText(entry.CaptionBoxColor);
        }
        if (!t.get("CaptionSize")) {
            entry.CaptionSize = kReadableCaptionPoints;
            filled += " CaptionSize=" + std::to_string(kReadableCaptionPoints);
        }
        // The filled values go into the report so the author can see what was added; nothing is
        // noted when all were given.
        if (!filled.empty()) report_.Notes.push_back(key + ": caption defaults filled:" + filled);
    }

    void ReadImage(const toml::table& t, const std::string& key) {
        ItemEntry entry;
        entry.Extension = FileExtension(FileOf(t, key));
        SetFields(entry, ItemEntryFields(), t, key, {"file", "compress", "mask", "enter_sound", "keep_orientation"},
                  {"DataOffset", "UnpackedSize", "PackedSize"});
        // Names are resolved after the plain fields, so mask wins over a MaskIndex in the same
        // entry, and enter_sound over EnterSoundIndex.
        if (t.get("mask")) entry.MaskIndex = IndexByName(t, "mask", maskNames_, key);
        if (t.get("enter_sound")) entry.EnterSoundIndex = IndexByName(t, "enter_sound", soundNames_, key);
        if (entry.Extension.size() > kExtensionCapacity)
            Fail(key + ".Extension", "\"" + entry.Extension + "\" is longer than 5 bytes; set Extension");
        // With two masks the accepted values are -1, 0 and 1; with none, only -1. The test also
        // covers indices typed as numbers, which no name lookup has checked.
        if (entry.MaskIndex < -1 || entry.MaskIndex >= maskCount_)
            Fail(key + ".MaskIndex", std::to_string(entry.MaskIndex) + " names no mask (there are " +
                                         std::to_string(maskCount_) + ")");
        if (entry.EnterSoundIndex < -1 || entry.EnterSoundIndex >= soundCount_)
            Fail(key + ".EnterSoundIndex", std::to_string(entry.EnterSoundIndex) + " names no sound (there are " +
                                               std::to_string(soundCount_) + ")");
        FillCaptionDefaults(entry, t, key);
        // Noted before the payload is made, so the report holds the author's file and its
        // extension even if the callback then stores another format.
        report_.Pictures.push_back({key, FileOf(t, key), entry.Extension, true});
        try {
            StoredImage stored = ImagePayloadOf(t, key, entry.Extension);
            // A callback that changed the format returns the new extension, and the entry has to
            // follow the stored data. An empty one leaves the entry as it was.
            if (!stored.Extension.empty()) entry.Extension = stored.Extension;
            builder_.AddImage(std::move(entry), std::move(stored.Data));
        } catch (const PackageBuildError& e) {
            Fail(key, e.what());
        }
    }

    std::string path_;
    // When set, Read parses this text and leaves the file at path_ alone.
    std::optional<std::string> text_;
    const ManifestOptions& options_;
    bool keepOrientation_ = false;
    std::filesystem::path base_;
    Compression defaultCompression_ = Compression::Auto;
    PackageBuilder builder_;
    // The names of the header fields written in the manifest, filled by ReadHeader and used by
    // ReadSections.
    std::set<std::string> headerKeys_;
    std::map<std::string, int> maskNames_, soundNames_;
    // How many entries the builder has taken so far; ReadImage uses them as upper bounds for its
    // indices.
    int maskCount_ = 0, soundCount_ = 0;
    ManifestReport report_;
};

}  // namespace

// Decodes UTF-8 one character at a time and writes one byte for each. It stops with false at the
// first character that has no byte, and out then holds only the part before it, so use out only
// after true.
bool ToSingleByte(std::string_view utf8, std::string& out) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        int length = 1;
        if (c < 0x80) cp = c;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, length = 2;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, length = 3;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, length = 4;
        else return false;
        // A sequence cut off by the end of the text is refused before its missing bytes would be
        // read.
        if (i + length > utf8.size()) return false;
        // Each following byte adds six bits. For "é", bytes C3 A9, the start value 0x03 becomes
        // 0x03 << 6 | 0x29 = 0xE9.
        for (int k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        // Code points up to 0xFF keep their number as the byte. Higher ones must be in the table:
        // "€" is 0x20AC and becomes 0x80.
        if (cp <= 0xFF) {
            out += static_cast<char>(cp);
            continue;
        }
        auto high = std::find_if(std::begin(kCp1252High), std::end(kCp1252High), [cp](auto& p) { return p.first == cp; });
        if (high == std::end(kCp1252High)) return false;
        out += static_cast<char>(high->second);
    }
    return true;
}

PackageBuilder LoadManifest(const std::string& manifestPath, const ManifestOptions& options, ManifestReport* report) {
    ManifestReader reader(manifestPath, options);
    PackageBuilder builder = reader.Read();
    // Copied after Read, which moves out the builder but not the report. If Read throws, the
    // caller's report is left unchanged.
    if (report) *report = reader.Report();
    return builder;
}

// Works like LoadManifest on text already in memory: name appears only in messages, and relative
// paths start at baseFolder.
PackageBuilder LoadManifestText(const std::string& text, const std::string& name, const std::string& baseFolder,
                                const ManifestOptions& options, ManifestReport* report) {
    ManifestReader reader(name, options);
    reader.UseText(text, baseFolder);
    PackageBuilder builder = reader.Read();
    if (report) *report = reader.Report();
    return builder;
}

std::vector<std::string> WholeSectionNames() {
    std::vector<std::string> names;
    // Uses the same IsWholeSection test as ReadSections, so the names listed in its error message
    // are the ones it accepts.
    for (const SectionInfo& s : Sections())
        if (IsWholeSection(s.Id)) names.push_back(s.Name);
    return names;
}

}  // namespace qs::tool
