/*
 * Converts between the numbers a package stores and the names or "#RRGGBB" colours a manifest
 * author writes. NamedFieldOf finds a field's row in a constant table; that row then goes to
 * ValueOfName for the number, or to NameList for the wording of an error. Colour fields sit in a
 * list of their own and go through ColourFromText and ColourText, which reverse the byte order
 * between text and number. Unknown names and malformed colours come back as null or an empty
 * optional, not as exceptions.
 */
#include "ManifestValues.h"

#include <algorithm>
#include <cstdio>

#include "core/TextCase.h"
#include "package/PackageRecords.h"

namespace qs::tool {

namespace {

constexpr CodeName kSizeModes[] = {
    {"fit", 0}, {"stretch", 1}, {"natural", 2}, {"natural-random", 3}, {"shrink", 4}, {"shrink-random", 5},
};
// An item's own size mode also names the user's setting.
constexpr CodeName kItemSizeModes[] = {
    {"setting", -1}, {"fit", 0},    {"stretch", 1},       {"natural", 2},
    {"natural-random", 3}, {"shrink", 4}, {"shrink-random", 5},
};
constexpr CodeName kDisplayOrders[] = {{"sequential", 0}, {"random", 1}, {"shuffle", 2}};
constexpr CodeName kBackStyles[] = {
    {"flat", 0},      {"vertical", 1},           {"horizontal", 2},          {"ellipses", 3}, {"rectangles", 4},
    {"vertical-mirrored", 5}, {"horizontal-mirrored", 6}, {"fans", 7}, {"diagonal", 8},
};
constexpr CodeName kBackPictureModes[] = {{"tile", 0}, {"fit", 1}, {"center", 2}, {"centre", 2}};
constexpr CodeName kPositions[] = {
    {"top-left", 0},     {"top-right", 1},     {"top", 2},    {"bottom-left", 3},
    {"bottom-right", 4}, {"bottom", 5},        {"center", 6}, {"centre", 6},
};
// Each value is a separate bit, so names can be ORed: "bold" with "italic" gives 2 | 4 = 6.
constexpr CodeName kCaptionStyles[] = {{"underline", 1}, {"bold", 2}, {"italic", 4}, {"strikeout", 8}};
// Both spellings share bit 4, so naming both still gives 4 when ORed; adding the values would give
// 8.
constexpr CodeName kImageFlags[] = {{"mirror", 1}, {"flip", 2}, {"grey", 4}, {"gray", 4}};
constexpr CodeName kMaskFormats[] = {{"bmp", 0}, {"png", 1}, {"gif", 2}};

// Each row's span points into the arrays above, so those must keep static storage.
constexpr NamedField kNamedFields[] = {
    {"SizeMode", NameKind::OneOf, kSizeModes, "how pictures are sized and placed"},
    {"ItemSizeMode", NameKind::OneOf, kItemSizeModes, "this item's size mode; -1 the user's setting"},
    {"DisplayOrder", NameKind::OneOf, kDisplayOrders, "order of the items"},
    {"BackStyle", NameKind::OneOf, kBackStyles, "background pattern"},
    {"BackPictureMode", NameKind::OneOf, kBackPictureModes, "placing of the background picture"},
    {"LogoPosition", NameKind::OneOf, kPositions, "corner, edge or centre of the logo"},
    {"CaptionPosition", NameKind::OneOf, kPositions, "corner, edge or centre of the caption"},
    {"CaptionStyle", NameKind::Bits, kCaptionStyles, "font style bits of the caption"},
    {"ImageFlags", NameKind::Bits, kImageFlags, "picture flag bits"},
    {"MaskFormat", NameKind::OneOf, kMaskFormats, "format of the mask file"},
};

constexpr std::string_view kColourFields[] = {"BackColor1", "BackColor2", "LogoTransparentColor", "CaptionColor",
                                              "CaptionBoxColor"};

// Returns -1 for a character that is no hex digit, which ColourFromText tests before using the
// value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::span<const NamedField> NamedFields() { return kNamedFields; }

// Field names match by exact case, unlike the value names in ValueOfName. The result points into
// the static table and is null for a field that takes no names.
const NamedField* NamedFieldOf(std::string_view field) {
    auto it = std::find_if(std::begin(kNamedFields), std::end(kNamedFields),
                           [field](const NamedField& f) { return field == f.Field; });
    return it == std::end(kNamedFields) ? nullptr : it;
}

bool IsColourField(std::string_view field) {
    return std::find(std::begin(kColourFields), std::end(kColourFields), field) != std::end(kColourFields);
}

std::optional<int32_t> ColourFromText(std::string_view text) {
    if (EqualNoCase(text, "none")) return kNoColor;
    // The length test comes first because the loop below reads text[1] to text[6] unchecked.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(text[1 + 2 * i]), low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        rgb[i] = high * 16 + low;
    }
    // The package holds red in the lowest byte.
    return static_cast<int32_t>(rgb[0] | rgb[1] << 8 | rgb[2] << 16);
}

std::string ColourText(int32_t colour) {
    const auto c = static_cast<uint32_t>(colour);
    char text[8];
    // Seven characters and the terminator fill the buffer exactly. "None" has no form here:
    // 0x1FFFFFFF prints as "#FFFFFF".
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}

// Resolves a single name, also for Bits fields; ORing several together is left to the caller.
std::optional<int32_t> ValueOfName(const NamedField& field, std::string_view name) {
    for (const CodeName& n : field.Names)
        if (EqualNoCase(n.Name, name)) return n.Value;
    return std::nullopt;
}

std::string NameList(const NamedField& field) {
    std::string list;
    for (size_t i = 0; i < field.Names.size(); ++i) {
        // Only the last name gets " or ": "bmp", "png" or "gif".
        if (i > 0) list += i + 1 == field.Names.size() ? " or " : ", ";
        list += '"';
        list += field.Names[i].Name;
        list += '"';
    }
    return list;
}

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string TomlQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the u < 0x20
        // test; unsigned, they are copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (u < 0x20 || u == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", u);
            out += escape;
        } else out += c;
    }
    return out + "\"";
}

}  // namespace qs::tool
