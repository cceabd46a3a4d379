#pragma once
// The readable forms a manifest may use for numeric fields: colours as "#RRGGBB" and names for
// the numeric codes ("fit", "top-right", ["bold", "italic"]). Plain C++ (the manifest fuzz target
// links it without Qt).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qs::tool {

struct CodeName {
    const char* Name;
    int32_t Value;
};

// How a field's names combine: one name picks the value, or each name is a bit ORed in.
enum class NameKind { OneOf, Bits };

struct NamedField {
    const char* Field;  // record field name ("SizeMode", "CaptionStyle" ...)
    NameKind Kind;
    std::span<const CodeName> Names;
    const char* Meaning;  // what the number means, for the documentation table
};

// Every field that takes names, in the order docs/manifest.md lists them.
std::span<const NamedField> NamedFields();
const NamedField* NamedFieldOf(std::string_view field);

// Colour fields take "#RRGGBB" (and "none" for 0x1FFFFFFF) besides the 0x00BBGGRR number.
bool IsColourField(std::string_view field);

// "#RRGGBB" (any case) as the package's colour value 0x00BBGGRR; "none" as 0x1FFFFFFF.
std::optional<int32_t> ColourFromText(std::string_view text);
// The colour value as "#RRGGBB" (the top byte ignored), for listings.
std::string ColourText(int32_t colour);

// The value of one name of field (case-insensitive); nothing when the name is not one of its names.
std::optional<int32_t> ValueOfName(const NamedField& field, std::string_view name);
// "a, b or c": the names a field takes, for error messages.
std::string NameList(const NamedField& field);

// A TOML basic string of the text: quotes, backslashes and control characters escaped.
std::string TomlQuoted(const std::string& text);

}  // namespace qs::tool
