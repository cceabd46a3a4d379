// quillcrate list SHOW [--json]: header, strings, sections and record tables of a show's package.
#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Json.h"
#include "ManifestValues.h"
#include "Upright.h"
#include "package/Package.h"

namespace qs::tool {

namespace {

// Prints a show's package as JSON or as text. Both forms walk the same field tables, whose entries
// hold a name, a kind and member pointers, so the two agree on names and order. JSON carries the
// full records; the text gives each item's location and, for images, just the fields that differ
// from a fresh record. The show's path travels along with the package because TurnedOrientation
// needs it for each image.
template <class Record>
void JsonFields(JsonWriter& w, const Record& r, std::span<const RecordField<Record>> fields) {
    for (const auto& f : fields) {
        // Kind tells which member pointer of the entry to follow; whatever is neither of the two
        // number kinds is written as text.
        switch (f.Kind) {
            case FieldKind::Int32: w.Number(f.Name, r.*f.Int32); break;
            case FieldKind::UInt8: w.Number(f.Name, r.*f.UInt8); break;
            default: w.Text(f.Name, r.*f.Text); break;
        }
    }
}

// Writes one array with an object per record; an empty table still gives its key with an empty
// array. What extra adds lands in the same object, after the regular fields.
template <class Record>
void JsonTable(JsonWriter& w, const char* key, const std::vector<Record>& records,
               std::span<const RecordField<Record>> fields,
               const std::function<void(JsonWriter&, const Record&)>& extra = {}) {
    w.BeginArray(key);
    for (const auto& r : records) {
        w.BeginObject();
        JsonFields(w, r, fields);
        // Compiled for ItemEntry alone, so the other record types need no ItemEffects member.
        // Images and melodies share that type, so both get this key.
        if constexpr (std::is_same_v<Record, ItemEntry>) w.Bytes("ItemEffectsBytes", r.ItemEffects);
        if (extra) extra(w, r);
        w.EndObject();
    }
    w.EndArray();
}

// The images call names its record type because a lambda offers nothing to deduce the
// std::function parameter from; the calls without extra deduce it from the table.
std::string ListJson(const std::string& path, const Package& p) {
    JsonWriter w;
    w.BeginObject();
    w.Number("package_start", p.PackageStart);
    w.BeginObject("header");
    JsonFields(w, p.Header, HeaderFields());
    w.EndObject();
    w.BeginObject("strings");
    for (const auto& f : PackageStringFields()) w.Text(f.Name, p.Strings.*f.Member);
    w.Bytes("DefaultEffectsBytes", p.Strings.DefaultEffects);
    w.EndObject();
    // Only the JPEGs build turned carry turned_from_orientation.
    JsonTable<ItemEntry>(w, "images", p.Images, ItemEntryFields(), [&](JsonWriter& w, const ItemEntry& r) {
        if (auto from = TurnedOrientation(path, LocateImage(p, r))) w.Number("turned_from_orientation", *from);
    });
    JsonTable(w, "masks", p.Masks, MaskEntryFields());
    JsonTable(w, "sounds", p.Sounds, SoundEntryFields());
    JsonTable(w, "melodies", p.Melodies, ItemEntryFields());
    w.EndObject();
    return w.Result() + "\n";
}

// Example: offset 4096, packed 900, unpacked 2000 gives "at 4096, 900 bytes zlib -> 2000" when
// compressed and "at 4096, 2000 bytes stored" when not.
std::string Location(const DataLocation& at) {
    std::string s = "at " + std::to_string(at.Offset) + ", ";
    if (at.Compressed)
        return s + std::to_string(at.PackedSize) + " bytes zlib -> " + std::to_string(at.UnpackedSize);
    return s + std::to_string(at.UnpackedSize) + " bytes stored";
}

// The manifest's readable form of a number, when its field has one: " (#RRGGBB)" for a colour,
// " (top-right)" for a code's name.
std::string ReadableForm(std::string_view field, int32_t value) {
    // kNoColor is compared first, so it reads as "none" whatever its sign; any other negative
    // value is a system colour, and the rest are RGB.
    if (IsColourField(field)) return value == kNoColor ? " (none)" : value < 0 ? " (system colour)" : " (" + ColourText(value) + ")";
    const NamedField* named = NamedFieldOf(field);
    if (!named || named->Kind != NameKind::OneOf) return {};
    for (const CodeName& n : named->Names)
        if (n.Value == value) return std::string(" (") + n.Name + ")";
    // A code without a name in the table is no error: the listing then shows the bare number.
    return {};
}

// A field's value as the text listing shows it: numbers in decimal (with their readable form),
// texts quoted as in JSON.
template <class Record>
std::string FieldText(const Record& r, const RecordField<Record>& f) {
    switch (f.Kind) {
        case FieldKind::Int32: return std::to_string(r.*f.Int32) + ReadableForm(f.Name, r.*f.Int32);
        case FieldKind::UInt8: return std::to_string(r.*f.UInt8) + ReadableForm(f.Name, r.*f.UInt8);
        default: return JsonString(r.*f.Text);
    }
}

// The fields of an image record that differ from a fresh one, as name=value. The first four (the
// item's location and extension) are listed on their own.
std::string ChangedFields(const ItemEntry& r) {
    const ItemEntry fresh{};
    std::string out;
    // Relies on the order of ItemEntryFields: a field put among the first four drops out of this
    // listing, and one pushed past them appears in it.
    for (const auto& f : ItemEntryFields().subspan(4)) {
        const std::string value = FieldText(r, f);
        // Comparing the printed forms spares a comparison per field kind, and the same text is
        // then used for the output.
        if (value != FieldText(fresh, f)) out += std::string("  ") + f.Name + "=" + value;
    }
    return out;
}

// "  turned upright from EXIF orientation N" for a JPEG that build turned.
std::string TurnedNote(const std::string& path, const Package& p, const ItemEntry& r) {
    const auto from = TurnedOrientation(path, LocateImage(p, r));
    return from ? "  turned upright from EXIF orientation " + std::to_string(*from) : std::string();
}

void ListText(const std::string& path, const Package& p, std::ostream& out) {
    out << path << ": file " << p.FileSize << " bytes, package " << p.Header.PackageSize
        << " bytes from " << p.PackageStart << "\n\nheader\n";
    for (const auto& f : HeaderFields()) out << "  " << f.Name << " = " << FieldText(p.Header, f) << "\n";
    out << "\nsections\n";
    for (const auto& s : Sections())
        out << "  " << s.Name << ": " << SectionSize(p, s.Id) << " bytes at " << SectionPosition(p, s.Id) << "\n";
    out << "  StringBlock: " << p.Header.StringBlockSize << " bytes at " << StringBlockPosition(p) << "\n";
    out << "\nstrings\n";
    // The raw DefaultEffects bytes are left to the JSON form.
    for (const auto& f : PackageStringFields()) out << "  " << f.Name << " = " << JsonString(p.Strings.*f.Member) << "\n";
    out << "\nimages (" << p.Images.size() << ")\n";
    // The index in brackets is the N that extract takes for --item, as both count p.Images from 0.
    // The same holds for the masks, sounds and melodies below and their options.
    for (size_t i = 0; i < p.Images.size(); ++i)
        out << "  [" << i << "] " << JsonString(p.Images[i].Extension) << " " << Location(LocateImage(p, p.Images[i]))
            << ChangedFields(p.Images[i]) << TurnedNote(path, p, p.Images[i]) << "\n";
    out << "\nmasks (" << p.Masks.size() << ")\n";
    // The int cast makes MaskFormat print as a number, since a stream would write a byte-sized
    // type as a character.
    for (size_t i = 0; i < p.Masks.size(); ++i)
        out << "  [" << i << "] MaskFormat=" << int(p.Masks[i].MaskFormat) << " " << Location(LocateMask(p, p.Masks[i]))
            << "\n";
    out << "\nsounds (" << p.Sounds.size() << ")\n";
    for (size_t i = 0; i < p.Sounds.size(); ++i)
        out << "  [" << i << "] " << JsonString(p.Sounds[i].SoundExt) << " " << Location(LocateSound(p, p.Sounds[i]))
            << "\n";
    out << "\nmelodies (" << p.Melodies.size() << ")\n";
    for (size_t i = 0; i < p.Melodies.size(); ++i)
        out << "  [" << i << "] " << JsonString(p.Melodies[i].Extension) << " "
            << Location(LocateMelody(p, p.Melodies[i])) << "\n";
}

struct ListOptions {
    std::string show;
    bool json = false;
};

}  // namespace

void AddListCommand(CLI::App& app) {
    auto options = std::make_shared<ListOptions>();
    CLI::App* cmd = app.add_subcommand("list", "Print a show's package: header, strings, sections and tables");
    cmd->add_option("SHOW", options->show, "The show file")->required();
    cmd->add_flag("--json", options->json, "One JSON object instead of text");
    cmd->callback([options] {
        auto package = ReadPackage(options->show);
        if (!package) throw InputError(options->show + ": " + package.error().Message());
        // The JSON is built whole before any of it is printed, while the text goes out piece by
        // piece.
        if (options->json) std::cout << ListJson(options->show, *package);
        else ListText(options->show, *package, std::cout);
    });
}

}  // namespace qs::tool
