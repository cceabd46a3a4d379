/*
 * Turns the TOML text of a show manifest into a ShowManifest and back, and moves its file paths
 * between folders. Parser hands each top-level key to a reader of its own, and Writer prints the
 * same structure. Both go through the field tables from HeaderFields() and ItemEntryFields(),
 * where a field's kind decides how it is read, compared and printed. Given and HeaderGiven hold
 * the names of fields set explicitly; the readers and setters fill them so that Writer keeps such
 * a field even when it equals its default. Paths are stored as written and no file they name is
 * opened here, so a manifest meant for another folder must pass through RebaseShowManifest before
 * it is written.
 */
#include "ShowManifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Commands.h"
#include "Manifest.h"
#include "ManifestValues.h"

namespace qs::tool {

namespace {

// Item fields the builder computes; a manifest may not set them.
const std::set<std::string_view> kComputedItemFields = {"DataOffset", "UnpackedSize", "PackedSize"};
// Item flags that are numbers in the package but yes/no to an author.
const std::set<std::string_view> kItemFlags = {"CaptionNoBox", "CaptionMultiLine", "CaptionShadow"};

// The content of these fields is raw bytes, not UTF-8. Parser also accepts an array of numbers for
// them, and Writer prints their content in that form.
bool IsByteList(std::string_view name) { return name == "ItemEffects" || name == "DefaultEffects"; }

// Names match exactly, including case. The result points into the table the span views, so it
// stays valid after the span argument is gone. Record is deduced from the argument, which
// therefore has to be a std::span itself and not a container that converts to one.
template <class Record>
const RecordField<Record>* FieldOf(std::span<const RecordField<Record>> fields, std::string_view name) {
    auto f = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return name == f.Name; });
    return f == fields.end() ? nullptr : &*f;
}

// Accepts a null field so that the result of FieldOf can be passed straight in; an unknown name
// and a text field both come back as nullopt.
template <class Record>
std::optional<int32_t> IntOf(const Record& record, const RecordField<Record>* f) {
    if (!f) return std::nullopt;
    if (f->Kind == FieldKind::Int32) return record.*f->Int32;
    if (f->Kind == FieldKind::UInt8) return record.*f->UInt8;
    return std::nullopt;
}

// Returns false and leaves the record alone for an unknown name or a text field. There is no range
// check here: a UInt8 field keeps the low eight bits, so 300 would be stored as 44, and callers
// must pass 0 .. 255 for those.
template <class Record>
bool SetIntOf(Record& record, const RecordField<Record>* f, int32_t value) {
    if (!f) return false;
    if (f->Kind == FieldKind::Int32) record.*f->Int32 = value;
    else if (f->Kind == FieldKind::UInt8) record.*f->UInt8 = static_cast<uint8_t>(value);
    else return false;
    return true;
}

// The extension with its dot, taken from the last path component so that dots in folder names do
// not count: "a.b/pic.tar.gz" gives ".gz". A name without a dot, or one whose only dot comes
// first, such as ".hidden", gives an empty string.
std::string FileExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// The cast to unsigned char makes bytes from 0x80 up print as 128 .. 255 instead of negative
// numbers, which Text() would refuse on reading. An empty string becomes "[]" and reads back as
// empty.
std::string ByteList(const std::string& bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i)
        out += (i ? ", " : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
    return out + "]";
}

// Reads one manifest. Whatever is wrong leaves as an InputError that starts with name_, so a
// caller gets a complete manifest or none.
class Parser {
public:
    explicit Parser(std::string name) : name_(std::move(name)) {}

    ShowManifest Parse(const std::string& text) {
        toml::table root;
        try {
            // Syntax errors are the ones reported with line and column; errors found after this
            // point name the key instead, such as "images[1].file".
            root = toml::parse(text, name_);
        } catch (const toml::parse_error& e) {
            const auto& at = e.source().begin;
            throw InputError(name_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                             std::string(e.description()));
        }
        ShowManifest m;
        ManifestSettings& s = m.Settings;
        // toml++ keeps a table sorted by key, so this loop does not follow the order of the text.
        // With several mistakes in a manifest, the one reported is the first in key order. Entries
        // inside an array of tables do keep their written order.
        for (auto&& [key, node] : root) {
            const std::string k(key.str());
            if (k == "compress") s.Compress = Compress(node, k);
            else if (k == "keep_orientation") s.KeepOrientation = Flag(node, k);
            else if (k == "header") ReadHeader(TableOf(node, k), s);
            else if (k == "strings") ReadStrings(TableOf(node, k), s);
            else if (k == "sections") ReadSections(TableOf(node, k), s);
            else if (k == "masks") EachTable(node, k, [&](const toml::table& t, const std::string& at) { s.Masks.push_back(ReadMask(t, at)); });
            else if (k == "sounds") EachTable(node, k, [&](const toml::table& t, const std::string& at) { s.Sounds.push_back(ReadSound(t, at)); });
            else if (k == "melodies") EachTable(node, k, [&](const toml::table& t, const std::string& at) { s.Melodies.push_back(ReadMelody(t, at)); });
            else if (k == "images") EachTable(node, k, [&](const toml::table& t, const std::string& at) { m.Images.push_back(ReadImage(t, at)); });
            else Fail(k, "unknown key");
        }
        return m;
    }

private:
    // Being noreturn lets functions that return a value, such as Number, end in a call to Fail,
    // and lets callers dereference an optional right after the check.
    [[noreturn]] void Fail(const std::string& key, const std::string& reason) const {
        throw InputError(name_ + ": " + key + ": " + reason);
    }

    // The reference points into the parsed tree that Parse holds, so it must not be kept beyond
    // that call.
    const toml::table& TableOf(const toml::node& node, const std::string& key) const {
        if (!node.is_table()) Fail(key, "expected a table");
        return *node.as_table();
    }

    // Calls fn once for each element with a key that counts from zero, so the second image is
    // "images[1]" in messages. An empty array makes no calls, and an element that is not a table
    // fails under its own index.
    template <class Fn>
    void EachTable(const toml::node& node, const std::string& name, Fn fn) const {
        if (!node.is_array()) Fail(name, "expected an array of tables ([[" + name + "]])");
        const toml::array& array = *node.as_array();
        for (size_t i = 0; i < array.size(); ++i) {
            const std::string key = name + "[" + std::to_string(i) + "]";
            fn(TableOf(array[i], key), key);
        }
    }

    // A node that is not a string gives an empty optional, which differs from all three words, so
    // the one check covers wrong type and wrong word and the dereference below is reached only
    // with a value.
    std::string Compress(const toml::node& node, const std::string& key) const {
        const auto text = node.value_exact<std::string>();
        if (text != "auto" && text != "always" && text != "never") Fail(key, "expected \"auto\", \"always\" or \"never\"");
        return *text;
    }

    // value_exact does not convert, so 1 or "true" is refused here, although Number takes true and
    // false for numeric fields.
    bool Flag(const toml::node& node, const std::string& key) const {
        const auto b = node.value_exact<bool>();
        if (!b) Fail(key, "expected true or false");
        return *b;
    }

    std::string String(const toml::node& node, const std::string& key, const char* what = "expected text") const {
        const auto text = node.value_exact<std::string>();
        if (!text) Fail(key, what);
        return *text;
    }

    // A numeric field in any form the manifest takes: number, true/false, colour, name, bit names.
    int32_t Number(std::string_view field, const toml::node& node, const std::string& key, int64_t low,
                   int64_t high) const {
        // The forms are tried in turn, and low and high bind only a plain integer; booleans,
        // colours and names return before or without that check.
        if (auto b = node.value_exact<bool>()) return *b ? 1 : 0;
        if (auto v = node.value_exact<int64_t>()) {
            if (*v < low || *v > high)
                Fail(key, std::to_string(*v) + " is outside " + std::to_string(low) + " .. " + std::to_string(high));
            // Int32 fields admit up to UINT32_MAX so that a value can be written as an unsigned
            // bit pattern. Going through uint32_t keeps the bits: 0xFF000000, which is 4278190080,
            // is stored as -16777216.
            return static_cast<int32_t>(static_cast<uint32_t>(*v));
        }
        if (auto text = node.value_exact<std::string>()) {
            // Text that is not a colour is not yet an error, because the field may also have named
            // values; only when both lookups miss does the message below appear.
            if (IsColourField(field))
                if (auto colour = ColourFromText(*text)) return *colour;
            if (const NamedField* named = NamedFieldOf(field))
                if (auto value = ValueOfName(*named, *text)) return *value;
            Fail(key, "\"" + *text + "\" is not a value of " + std::string(field));
        }
        const NamedField* named = NamedFieldOf(field);
        // Names in an array are combined with OR, so values 1 and 4 give 5, a repeated name
        // changes nothing, and an empty array gives 0. An array for a field without bit names
        // falls through to "expected a number".
        if (node.is_array() && named && named->Kind == NameKind::Bits) {
            int32_t bits = 0;
            for (const toml::node& n : *node.as_array()) {
                const auto name = n.value_exact<std::string>();
                const auto value = name ? ValueOfName(*named, *name) : std::nullopt;
                if (!value) Fail(key, "expected names (" + NameList(*named) + ")");
                bits |= *value;
            }
            return bits;
        }
        Fail(key, "expected a number");
    }

    // A text field: UTF-8 as written; an effect selection becomes its bytes.
    std::string Text(const toml::node& node, const std::string& key, bool byteList) const {
        // For a byte field, [65, 66] and "AB" give the same two bytes. Any other text field given
        // an array skips this branch and is refused by String.
        if (byteList && node.is_array()) {
            std::string bytes;
            for (const toml::node& n : *node.as_array()) {
                const auto v = n.value_exact<int64_t>();
                if (!v || *v < 0 || *v > 255) Fail(key, "expected byte values 0 .. 255");
                bytes += static_cast<char>(*v);
            }
            return bytes;
        }
        std::string text = String(node, key, byteList ? "expected text or an array of byte values" : "expected text");
        if (!byteList) return text;
        std::string bytes;
        if (!ToSingleByte(text, bytes)) Fail(key, "holds a character outside the single-byte code page (Windows-1252)");
        return bytes;
    }

    template <class Record>
    void SetField(Record& record, const RecordField<Record>& f, const toml::node& node, const std::string& key) const {
        // Each kind has its own member pointer in the field record, and the default arm treats
        // whatever is not an integer kind as text. A new numeric kind therefore needs its own
        // case. The 0 .. 255 limit keeps the cast to uint8_t from dropping bits of a plain
        // integer.
        switch (f.Kind) {
            case FieldKind::Int32: record.*f.Int32 = Number(f.Name, node, key, INT32_MIN, UINT32_MAX); break;
            case FieldKind::UInt8: record.*f.UInt8 = static_cast<uint8_t>(Number(f.Name, node, key, 0, 255)); break;
            default: record.*f.Text = Text(node, key, IsByteList(f.Name));
        }
    }

    void ReadHeader(const toml::table& t, ManifestSettings& s) const {
        for (auto&& [name, node] : t) {
            const std::string key = "header." + std::string(name.str());
            const RecordField<PackageHeader>* f = FieldOf(HeaderFields(), name.str());
            if (!f) Fail(key, "unknown key");
            // The counts and every size are computed from the content.
            const std::string_view n = name.str();
            // Tested by suffix and after the lookup, so a misspelt name is still reported as
            // unknown. A new header field whose name ends in one of these suffixes becomes
            // impossible to set from a manifest.
            if (n.ends_with("Count") || n.ends_with("Size") || n.ends_with("Unpacked"))
                Fail(key, "is computed by quillcrate and cannot be set");
            SetField(s.Header, *f, node, key);
            // Recorded even when the value equals the default, so that writing the manifest again
            // does not lose the author's line.
            s.HeaderGiven.insert(f->Name);
        }
    }

    void ReadStrings(const toml::table& t, ManifestSettings& s) const {
        const auto& fields = PackageStringFields();
        for (auto&& [name, node] : t) {
            const std::string key = "strings." + std::string(name.str());
            const std::string_view wanted = name.str();
            if (std::none_of(fields.begin(), fields.end(), [&](const auto& f) { return wanted == f.Name; }))
                Fail(key, "unknown key");
            ManifestString str{std::string(wanted), {}, {}};
            if (node.is_table()) {
                const toml::table& file = *node.as_table();
                // The table must hold "file" and nothing else, so an entry carries either its own
                // text or a path, not both.
                if (file.size() != 1 || !file.get("file")) Fail(key, "expected { file = \"...\" }");
                str.File = String(*file.get("file"), key + ".file", "expected a path");
            } else {
                str.Text = Text(node, key, IsByteList(wanted));
            }
            s.Strings.push_back(std::move(str));
        }
    }

    // Only the path is recorded. The name is checked against WholeSectionNames() first, so an
    // unknown section is reported before a wrong value type.
    void ReadSections(const toml::table& t, ManifestSettings& s) const {
        const std::vector<std::string> names = WholeSectionNames();
        for (auto&& [name, node] : t) {
            const std::string key = "sections." + std::string(name.str());
            if (std::find(names.begin(), names.end(), name.str()) == names.end()) Fail(key, "unknown section");
            s.Sections.push_back({std::string(name.str()), String(node, key, "expected a path")});
        }
    }

    // The keys every table entry may have; fn handles the others and returns false for unknown ones.
    template <class Fn>
    void EntryKeys(const toml::table& t, const std::string& key, std::string& file, std::string& compress, Fn fn) const {
        // Checked before the loop so that an entry without a file is reported as such, ahead of
        // any other mistake in it. The readers rely on this: once EntryKeys returns, file has been
        // assigned from the manifest.
        if (!t.get("file")) Fail(key + ".file", "missing");
        for (auto&& [name, node] : t) {
            const std::string k(name.str()), at = key + "." + k;
            if (k == "file") file = String(node, at, "expected a path");
            else if (k == "compress") compress = Compress(node, at);
            else if (!fn(k, node, at)) Fail(at, "unknown key");
        }
    }

    // MaskFormat stays unset when the key is absent, which is how Writer can tell "not given" from
    // a format of 0.
    ManifestMask ReadMask(const toml::table& t, const std::string& key) const {
        ManifestMask mask;
        EntryKeys(t, key, mask.File, mask.Compress, [&](const std::string& k, const toml::node& node, const std::string& at) {
            if (k == "name") mask.Name = String(node, at);
            else if (k == "MaskFormat") mask.MaskFormat = Number(k, node, at, 0, 255);
            else return false;
            return true;
        });
        return mask;
    }

    // SoundExt is optional and so keeps an explicit empty string apart from a missing key; for
    // name the two are the same, and Writer prints neither.
    ManifestSound ReadSound(const toml::table& t, const std::string& key) const {
        ManifestSound sound;
        EntryKeys(t, key, sound.File, sound.Compress, [&](const std::string& k, const toml::node& node, const std::string& at) {
            if (k == "name") sound.Name = String(node, at);
            else if (k == "SoundExt") sound.SoundExt = String(node, at);
            else return false;
            return true;
        });
        return sound;
    }

    ManifestMelody ReadMelody(const toml::table& t, const std::string& key) const {
        ManifestMelody melody;
        EntryKeys(t, key, melody.File, melody.Compress, [&](const std::string& k, const toml::node& node, const std::string& at) {
            if (k != "Extension") return false;
            melody.Extension = String(node, at);
            return true;
        });
        return melody;
    }

    ManifestImage ReadImage(const toml::table& t, const std::string& key) const {
        ManifestImage image;
        EntryKeys(t, key, image.File, image.Compress, [&](const std::string& k, const toml::node& node, const std::string& at) {
            if (k == "mask") image.Mask = String(node, at, "expected a name");
            else if (k == "enter_sound") image.EnterSound = String(node, at, "expected a name");
            else if (k == "keep_orientation") image.KeepOrientation = Flag(node, at);
            else {
                // Every key not handled above is looked up as an item field. The computed fields
                // are in that table too, so they need the extra test; they are refused as unknown
                // keys.
                const RecordField<ItemEntry>* f = FieldOf(ItemEntryFields(), k);
                if (!f || kComputedItemFields.count(k)) return false;
                SetField(image.Entry, *f, node, at);
                image.Given.insert(f->Name);
            }
            return true;
        });
        // Must follow EntryKeys, since both file and Extension are known only then: "pics/a.jpg"
        // gives ".jpg". The derived value is deliberately not added to Given, so Writer leaves it
        // out, while an explicit Extension, even an empty one, is kept.
        if (!image.Given.count("Extension")) image.Entry.Extension = FileExtension(image.File);
        return image;
    }

    std::string name_;
};

// Text piles up in out_, so an instance serves for one Write; WriteShowManifest creates a new one
// for each call.
class Writer {
public:
    std::string Write(const ShowManifest& m) {
        const ManifestSettings& s = m.Settings;
        out_ << "# Show manifest (format: docs/manifest.md). Build it with: quillcrate build THIS-FILE -o SHOW\n";
        // These two keys have to come before the first table heading, because in TOML a key that
        // follows a heading belongs to that table.
        if (!s.Compress.empty()) out_ << "compress = " << TomlQuoted(s.Compress) << "\n";
        if (s.KeepOrientation) out_ << "keep_orientation = " << (*s.KeepOrientation ? "true" : "false") << "\n";
        WriteHeader(s);
        WriteStrings(s);
        if (!s.Sections.empty()) {
            out_ << "\n[sections]\n";
            for (const ManifestSection& section : s.Sections) out_ << section.Name << " = " << TomlQuoted(section.File) << "\n";
        }
        for (const ManifestMask& mask : s.Masks) {
            Entry("masks", mask.File, mask.Compress);
            if (!mask.Name.empty()) out_ << "name = " << TomlQuoted(mask.Name) << "\n";
            // Passing false for isByte keeps a format of 0 or 1 from being printed as false or
            // true.
            if (mask.MaskFormat) out_ << "MaskFormat = " << ManifestValueText("MaskFormat", *mask.MaskFormat, false) << "\n";
        }
        for (const ManifestSound& sound : s.Sounds) {
            Entry("sounds", sound.File, sound.Compress);
            if (!sound.Name.empty()) out_ << "name = " << TomlQuoted(sound.Name) << "\n";
            if (sound.SoundExt) out_ << "SoundExt = " << TomlQuoted(*sound.SoundExt) << "\n";
        }
        for (const ManifestMelody& melody : s.Melodies) {
            Entry("melodies", melody.File, melody.Compress);
            if (melody.Extension) out_ << "Extension = " << TomlQuoted(*melody.Extension) << "\n";
        }
        for (const ManifestImage& image : m.Images) WriteImage(image);
        return out_.str();
    }

private:
    // Opens a new array element, so it must be called before the entry's other keys are printed;
    // they belong to this entry until the next heading.
    void Entry(const char* table, const std::string& file, const std::string& compress) {
        out_ << "\n[[" << table << "]]\nfile = " << TomlQuoted(file) << "\n";
        if (!compress.empty()) out_ << "compress = " << TomlQuoted(compress) << "\n";
    }

    template <class Record>
    void Fields(const Record& record, std::span<const RecordField<Record>> fields, const std::set<std::string>& given,
                const std::set<std::string_view>& skip) {
        // A default-constructed record is the reference: a field is left out only if it equals
        // this one and was not given. A value placed in the record without being marked as given
        // is thus still written when it differs.
        const Record defaults{};
        for (const RecordField<Record>& f : fields) {
            if (skip.count(f.Name)) continue;
            const bool isGiven = given.count(f.Name) > 0;
            if (f.Kind == FieldKind::Int32 || f.Kind == FieldKind::UInt8) {
                // The dereference relies on the kind test above, since IntOf returns a value for
                // exactly these two kinds.
                const int32_t value = *IntOf(record, &f);
                if (!isGiven && value == *IntOf(defaults, &f)) continue;
                out_ << f.Name << " = " << ManifestValueText(f.Name, value, f.Kind == FieldKind::UInt8) << "\n";
            } else {
                const std::string& text = record.*f.Text;
                if (!isGiven && text == defaults.*f.Text) continue;
                out_ << f.Name << " = " << (IsByteList(f.Name) ? ByteList(text) : TomlQuoted(text)) << "\n";
            }
        }
    }

    void WriteHeader(const ManifestSettings& s) {
        out_ << "\n[header]\n";
        Fields(s.Header, HeaderFields(), s.HeaderGiven, {});
    }

    void WriteStrings(const ManifestSettings& s) {
        out_ << "\n[strings]\n";
        for (const ManifestString& str : s.Strings) {
            out_ << str.Name << " = ";
            // A file takes precedence over text when both are set, which is why SetString clears
            // File.
            if (!str.File.empty()) out_ << "{ file = " << TomlQuoted(str.File) << " }\n";
            else out_ << (IsByteList(str.Name) ? ByteList(str.Text) : TomlQuoted(str.Text)) << "\n";
        }
    }

    void WriteImage(const ManifestImage& image) {
        Entry("images", image.File, image.Compress);
        if (image.Given.count("Extension")) out_ << "Extension = " << TomlQuoted(image.Entry.Extension) << "\n";
        if (!image.Mask.empty()) out_ << "mask = " << TomlQuoted(image.Mask) << "\n";
        if (!image.EnterSound.empty()) out_ << "enter_sound = " << TomlQuoted(image.EnterSound) << "\n";
        if (image.KeepOrientation) out_ << "keep_orientation = " << (*image.KeepOrientation ? "true" : "false") << "\n";
        // Extension was handled above and has to be skipped here. One derived from the file name
        // normally differs from the empty default without being in Given, so Fields would print it
        // as if the author had set it.
        std::set<std::string_view> skip = kComputedItemFields;
        skip.insert("Extension");
        Fields(image.Entry, ItemEntryFields(), image.Given, skip);
    }

    std::ostringstream out_;
};

// Expresses a path relative to `from` as one relative to `to`, or as an absolute path when it lies
// outside `to`. With from /a/show, "x.jpg" becomes "show/x.jpg" for /a and "/a/show/x.jpg" for /b.
// The work is purely on the text: links are not followed and the file need not exist.
std::string Rebased(const std::string& path, const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    // An empty path means that no file is named, as for a string with inline text, and must stay
    // empty; joined to the folder it would turn into the folder's own path.
    if (path.empty() || fs::path(path).is_absolute()) return path;
    const fs::path absolute = (from / path).lexically_normal();
    const fs::path relative = absolute.lexically_relative(to.lexically_normal());
    // The relative path is empty when none can be formed, for example between two Windows drives,
    // and begins with ".." when the file is outside the folder. generic_string writes forward
    // slashes on every platform.
    if (relative.empty() || *relative.begin() == "..") return absolute.generic_string();
    return relative.generic_string();
}

}  // namespace

// A name that is unknown or belongs to a text field is ignored without notice, and Given is
// touched only when a value was stored.
void ManifestImage::SetInt(const std::string& field, int32_t value) {
    if (SetIntOf(Entry, FieldOf(ItemEntryFields(), field), value)) Given.insert(field);
}

void ManifestImage::SetText(const std::string& field, const std::string& value) {
    const RecordField<ItemEntry>* f = FieldOf(ItemEntryFields(), field);
    // The member pointer is null for number fields, so this refuses them as well as unknown names.
    // Unlike SetHeaderText, an empty value still counts as given.
    if (!f || !f->Text) return;
    Entry.*f->Text = value;
    Given.insert(field);
}

std::optional<int32_t> ManifestImage::Int(const std::string& field) const { return IntOf(Entry, FieldOf(ItemEntryFields(), field)); }

std::string ManifestImage::Text(const std::string& field) const {
    const RecordField<ItemEntry>* f = FieldOf(ItemEntryFields(), field);
    return f && f->Text ? Entry.*f->Text : std::string();
}

std::optional<int32_t> ManifestSettings::HeaderInt(const std::string& field) const {
    return IntOf(Header, FieldOf(HeaderFields(), field));
}

// The false result is the only sign that the name is unknown or not a number; nothing has changed
// then.
bool ManifestSettings::SetHeaderInt(const std::string& field, int32_t value) {
    if (!SetIntOf(Header, FieldOf(HeaderFields(), field), value)) return false;
    HeaderGiven.insert(field);
    return true;
}

std::string ManifestSettings::HeaderText(const std::string& field) const {
    const RecordField<PackageHeader>* f = FieldOf(HeaderFields(), field);
    return f && f->Text ? Header.*f->Text : std::string();
}

bool ManifestSettings::SetHeaderText(const std::string& field, const std::string& value) {
    const RecordField<PackageHeader>* f = FieldOf(HeaderFields(), field);
    if (!f || !f->Text) return false;
    Header.*f->Text = value;
    // An empty value withdraws the explicit mark, so the field is then written only if its default
    // is not empty.
    if (value.empty()) HeaderGiven.erase(field);
    else HeaderGiven.insert(field);
    return true;
}

// The pointer is into Strings and may dangle once an entry is added or removed, so do not hold it
// across a call to SetString.
const ManifestString* ManifestSettings::String(const std::string& name) const {
    auto it = std::find_if(Strings.begin(), Strings.end(), [&](const ManifestString& s) { return s.Name == name; });
    return it == Strings.end() ? nullptr : &*it;
}

// Empty text removes the entry. An existing entry is changed in place and keeps its position in
// the written manifest.
void ManifestSettings::SetString(const std::string& name, const std::string& text) {
    auto it = std::find_if(Strings.begin(), Strings.end(), [&](const ManifestString& s) { return s.Name == name; });
    if (text.empty()) {
        if (it != Strings.end()) Strings.erase(it);
    } else if (it == Strings.end()) {
        Strings.push_back({name, text, {}});
    } else {
        it->Text = text;
        it->File.clear();
    }
}

std::string ManifestSettings::SectionFile(const std::string& name) const {
    for (const ManifestSection& s : Sections)
        if (s.Name == name) return s.File;
    return {};
}

// An empty path removes the section, matching SectionFile, which returns an empty string for a
// section that is not there.
void ManifestSettings::SetSectionFile(const std::string& name, const std::string& file) {
    auto it = std::find_if(Sections.begin(), Sections.end(), [&](const ManifestSection& s) { return s.Name == name; });
    if (file.empty()) {
        if (it != Sections.end()) Sections.erase(it);
    } else if (it == Sections.end()) {
        Sections.push_back({name, file});
    } else {
        it->File = file;
    }
}

ShowManifest ParseShowManifest(const std::string& text, const std::string& name) { return Parser(name).Parse(text); }

ShowManifest ReadShowManifest(const std::string& path) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, so a missing file, a folder and a
    // path that cannot be examined all end in this InputError.
    if (!std::filesystem::is_regular_file(path, ec)) throw InputError(path + ": not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("cannot read " + path);
    return ParseShowManifest(std::string(std::istreambuf_iterator<char>(in), {}), path);
}

std::string WriteShowManifest(const ShowManifest& manifest) { return Writer().Write(manifest); }

void RebaseShowManifest(ShowManifest& m, const std::string& fromFolder, const std::string& toFolder) {
    namespace fs = std::filesystem;
    // An empty folder stands for the current one, as when a manifest is named without a folder.
    // Both sides must be absolute before Rebased compares them, because no relative path can be
    // formed between an absolute and a relative one.
    const fs::path from = fs::absolute(fromFolder.empty() ? "." : fromFolder), to = fs::absolute(toFolder.empty() ? "." : toFolder);
    auto rebase = [&](std::string& path) { path = Rebased(path, from, to); };
    ManifestSettings& s = m.Settings;
    // Every member that holds a path has to be listed here; a new one left out would keep pointing
    // relative to the old folder. An image's Mask and EnterSound are names and stay as they are.
    for (ManifestString& str : s.Strings) rebase(str.File);
    for (ManifestSection& section : s.Sections) rebase(section.File);
    for (ManifestMask& mask : s.Masks) rebase(mask.File);
    for (ManifestSound& sound : s.Sounds) rebase(sound.File);
    for (ManifestMelody& melody : s.Melodies) rebase(melody.File);
    for (ManifestImage& image : m.Images) rebase(image.File);
}

std::string ManifestValueText(const std::string& field, int32_t value, bool isByte) {
    if (IsColourField(field)) {
        // Checked first, so that kNoColor is not printed through the forms below. A value with
        // bits above the low 24 prints as hex: -2, if it is not kNoColor, becomes 0xFFFFFFFE,
        // which Number reads back as -2.
        if (value == kNoColor) return "\"none\"";
        if ((static_cast<uint32_t>(value) & 0xFF000000u) == 0) return "\"" + ColourText(value) + "\"";
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(value));
        return hex;
    }
    if (const NamedField* named = NamedFieldOf(field)) {
        if (named->Kind == NameKind::OneOf) {
            for (const CodeName& n : named->Names)
                if (n.Value == value) return TomlQuoted(n.Name);
        } else if (value > 0) {
            // Names are taken in table order, each only if all its bits are set and none is
            // covered yet. With names for 1, 2 and 4, the value 5 gives two names and is fully
            // covered. The value 13 leaves bit 8 over, so no names are used and the number is
            // printed, which loses nothing.
            std::vector<std::string> names;
            int32_t covered = 0;
            for (const CodeName& n : named->Names)
                if ((value & n.Value) == n.Value && !(covered & n.Value)) names.push_back(TomlQuoted(n.Name)), covered |= n.Value;
            if (covered == value) {
                // A single name is written without brackets; Number accepts that form for bit
                // fields too.
                if (names.size() == 1) return names[0];
                std::string list = "[";
                for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
                return list + "]";
            }
        }
    }
    // Reached only when no name fitted. Other values, such as 2 in a flag, stay numbers, so
    // reading the text back gives the same value.
    if ((isByte || kItemFlags.count(field)) && (value == 0 || value == 1)) return value ? "true" : "false";
    return std::to_string(value);
}

}  // namespace qs::tool
