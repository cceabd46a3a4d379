/*
 * Converts the fixed-size records of a content package between raw bytes and structs, driven by
 * constant tables that pair a byte offset and field kind with a pointer to a struct member. The
 * Decode and Encode templates walk the same tables, so reading and writing share one layout, and
 * the public functions only bind a record size and a table to them. Bad input bytes come back as a
 * RecordFault, while a wrong buffer or an overlong text in encoding throws. Two further tables
 * describe the strings and the sections by position, and the section lookups at the end rely on
 * that order.
 */
#include "package/PackageRecords.h"

#include <algorithm>
#include <stdexcept>

#include "package/Bytes.h"

namespace qs {

// A ShortString takes one byte more than its capacity, for the length. CaptionFont, with capacity
// 251 at offset 40, therefore occupies 252 bytes and ends where CaptionStyle begins, at 292.
template <class Record>
int RecordField<Record>::ByteSize() const {
    switch (Kind) {
        case FieldKind::Int32: return 4;
        case FieldKind::UInt8: return 1;
        case FieldKind::CharArray: return Capacity;
        case FieldKind::ShortString: return 1 + Capacity;
    }
    // Reached only when Kind holds none of the enumerators.
    return 0;
}

namespace {

// Each of these helpers sets only the member pointer that belongs to its kind and leaves the
// others null. Decode and Encode pick the pointer by Kind without testing it, so kind and pointer
// must agree.
template <class R>
constexpr RecordField<R> I32(const char* name, int offset, int32_t R::*m) {
    return {name, offset, FieldKind::Int32, 4, m, nullptr, nullptr, false};
}
template <class R>
constexpr RecordField<R> U8(const char* name, int offset, uint8_t R::*m) {
    return {name, offset, FieldKind::UInt8, 1, nullptr, m, nullptr, false};
}
// The trailing true makes Decode pass the text through ExtensionFault, and the capacity is fixed,
// so a table row gives only the name, offset and member.
template <class R>
constexpr RecordField<R> Ext(const char* name, int offset, std::string R::*m) {
    return {name, offset, FieldKind::CharArray, kExtensionCapacity, nullptr, nullptr, m, true};
}
// The capacity counts text bytes only and leaves out the length byte. Captions and effects are
// free text, so the extension check is off unless a row asks for it.
template <class R>
constexpr RecordField<R> Short(const char* name, int offset, int capacity, std::string R::*m,
                               bool isExtension = false) {
    return {name, offset, FieldKind::ShortString, capacity, nullptr, nullptr, m, isExtension};
}

using H = PackageHeader;
// Rows must not overlap and must end within the 220 bytes. Bytes 4 to 7, 130 to 131, 151 to 199
// and 217 to 219 belong to no row: Decode ignores them and Encode writes zeros, so decoding and
// encoding again does not preserve what stood there.
const RecordField<H> kHeaderFields[] = {
    I32("PackageSize", 0, &H::PackageSize),
    I32("ImageCount", 8, &H::ImageCount),
    I32("MelodyCount", 12, &H::MelodyCount),
    I32("MaskCount", 16, &H::MaskCount),
    I32("DisplaySeconds", 20, &H::DisplaySeconds),
    I32("DisplayOrder", 24, &H::DisplayOrder),
    I32("ImageSectionSize", 28, &H::ImageSectionSize),
    I32("BackPictureSize", 32, &H::BackPictureSize),
    I32("BackPictureUnpacked", 36, &H::BackPictureUnpacked),
    I32("MaskSectionSize", 40, &H::MaskSectionSize),
    I32("PreviewPictureSize", 44, &H::PreviewPictureSize),
    I32("MelodySectionSize", 48, &H::MelodySectionSize),
    I32("StringBlockSize", 52, &H::StringBlockSize),
    I32("BannerPictureSize", 56, &H::BannerPictureSize),
    I32("FlashControlSize", 60, &H::FlashControlSize),
    I32("ExitBannerSize", 64, &H::ExitBannerSize),
    I32("ExitBannerUnpacked", 68, &H::ExitBannerUnpacked),
    I32("LogoUnpacked", 72, &H::LogoUnpacked),
    I32("LogoSize", 76, &H::LogoSize),
    I32("SoundSectionSize", 80, &H::SoundSectionSize),
    I32("SoundCount", 84, &H::SoundCount),
    I32("BackColor1", 88, &H::BackColor1),
    I32("BackColor2", 92, &H::BackColor2),
    I32("BackStyle", 96, &H::BackStyle),
    I32("BackPictureMode", 100, &H::BackPictureMode),
    U8("BackFromDesktop", 104, &H::BackFromDesktop),
    U8("RandomBackColors", 105, &H::RandomBackColors),
    U8("RandomBackStyle", 106, &H::RandomBackStyle),
    U8("RenewBackPerItem", 107, &H::RenewBackPerItem),
    I32("SizeMode", 108, &H::SizeMode),
    U8("Loop", 112, &H::Loop),
    U8("Mute", 113, &H::Mute),
    U8("ShuffleMelody", 114, &H::ShuffleMelody),
    U8("DesktopStart", 115, &H::DesktopStart),
    U8("IntroItem", 116, &H::IntroItem),
    U8("VideoSoundOff", 117, &H::VideoSoundOff),
    U8("AllowOwnPlaylist", 118, &H::AllowOwnPlaylist),
    U8("PlayOneRandom", 119, &H::PlayOneRandom),
    U8("ExitMouseMove", 120, &H::ExitMouseMove),
    U8("ExitMouseButton", 121, &H::ExitMouseButton),
    U8("ExitKeyboard", 122, &H::ExitKeyboard),
    U8("ExitEsc", 123, &H::ExitEsc),
    U8("DisableTwoMonitors", 124, &H::DisableTwoMonitors),
    U8("HideGeneralTab", 125, &H::HideGeneralTab),
    U8("HidePositionTab", 126, &H::HidePositionTab),
    U8("HideEffectsTab", 127, &H::HideEffectsTab),
    U8("HideSoundTab", 128, &H::HideSoundTab),
    U8("HideBehaviorTab", 129, &H::HideBehaviorTab),
    I32("EffectSpeed", 132, &H::EffectSpeed),
    Ext("BackPictureExt", 136, &H::BackPictureExt),
    Ext("ExitBannerExt", 141, &H::ExitBannerExt),
    Ext("LogoExt", 146, &H::LogoExt),
    I32("LogoPosition", 200, &H::LogoPosition),
    I32("LogoOffsetX", 204, &H::LogoOffsetX),
    I32("LogoOffsetY", 208, &H::LogoOffsetY),
    I32("LogoTransparentColor", 212, &H::LogoTransparentColor),
    U8("AllowPresentation", 216, &H::AllowPresentation),
};

using I = ItemEntry;
// Extension ends at byte 16, and bytes 17 to 19 are unused before CaptionPosition. The last row
// ends at 836 + 4 = 840, the full entry size.
const RecordField<I> kItemEntryFields[] = {
    I32("DataOffset", 0, &I::DataOffset),
    I32("UnpackedSize", 4, &I::UnpackedSize),
    I32("PackedSize", 8, &I::PackedSize),
    Ext("Extension", 12, &I::Extension),
    I32("CaptionPosition", 20, &I::CaptionPosition),
    I32("CaptionColor", 24, &I::CaptionColor),
    I32("CaptionOffsetX", 28, &I::CaptionOffsetX),
    I32("CaptionOffsetY", 32, &I::CaptionOffsetY),
    I32("CaptionBoxColor", 36, &I::CaptionBoxColor),
    Short("CaptionFont", 40, kShortStringCapacity, &I::CaptionFont),
    I32("CaptionStyle", 292, &I::CaptionStyle),
    I32("CaptionSize", 296, &I::CaptionSize),
    Short("CaptionText", 300, kShortStringCapacity, &I::CaptionText),
    I32("CaptionNoBox", 552, &I::CaptionNoBox),
    I32("CaptionMultiLine", 556, &I::CaptionMultiLine),
    I32("CaptionShadow", 560, &I::CaptionShadow),
    I32("ItemSeconds", 564, &I::ItemSeconds),
    I32("ItemSizeMode", 568, &I::ItemSizeMode),
    I32("MaskIndex", 572, &I::MaskIndex),
    I32("EnterSoundIndex", 576, &I::EnterSoundIndex),
    I32("ImageFlags", 580, &I::ImageFlags),
    Short("ItemEffects", 584, kShortStringCapacity, &I::ItemEffects),
    I32("ItemEffectSpeed", 836, &I::ItemEffectSpeed),
};

using M = MaskEntry;
// The single format byte is followed by three unused bytes, 13 to 15, which bring the entry to 16.
const RecordField<M> kMaskEntryFields[] = {
    I32("DataOffset", 0, &M::DataOffset),
    I32("UnpackedSize", 4, &M::UnpackedSize),
    I32("PackedSize", 8, &M::PackedSize),
    U8("MaskFormat", 12, &M::MaskFormat),
};

using S = SoundEntry;
// Unlike the other extensions this one has a length byte: 12 + 1 + 7 = 20 fills the entry exactly.
const RecordField<S> kSoundEntryFields[] = {
    I32("DataOffset", 0, &S::DataOffset),
    I32("UnpackedSize", 4, &S::UnpackedSize),
    I32("PackedSize", 8, &S::PackedSize),
    Short("SoundExt", 12, kSoundExtCapacity, &S::SoundExt, true),
};

// Fields are stored in out as they are read, so after a fault it holds the fields before the bad
// one and perhaps the rejected extension too. Use out only when nullopt comes back.
template <class R>
std::optional<RecordFault> Decode(std::span<const uint8_t> bytes, int recordSize,
                                  std::span<const RecordField<R>> fields, R& out) {
    // With the size known to be exact, the reads below need no bounds checks of their own as long
    // as each table row lies inside the record. A size fault concerns no single field, hence the
    // name "record" and offset 0.
    if (static_cast<int>(bytes.size()) != recordSize)
        return RecordFault{"record", 0, "expected " + std::to_string(recordSize) + " bytes"};
    for (const auto& f : fields) {
        switch (f.Kind) {
            case FieldKind::Int32: out.*f.Int32 = GetInt32LE(bytes, f.Offset); break;
            case FieldKind::UInt8: out.*f.UInt8 = bytes[f.Offset]; break;
            case FieldKind::CharArray: {
                const auto* begin = bytes.data() + f.Offset;
                // A text that fills the whole capacity has no terminator, so the search stops at
                // the capacity and all five bytes are taken. Whatever follows the first zero is
                // dropped.
                const auto* end = std::find(begin, begin + f.Capacity, uint8_t{0});
                out.*f.Text = std::string(begin, end);
                break;
            }
            case FieldKind::ShortString: {
                const int length = bytes[f.Offset];
                // The length byte can say up to 255, more than the field holds. In a sound entry a
                // length of 9 would run from byte 13 to byte 21, past the 20-byte record, so it is
                // refused before the text is copied.
                if (length > f.Capacity)
                    return RecordFault{f.Name, f.Offset,
                                       "length " + std::to_string(length) + " exceeds capacity " +
                                           std::to_string(f.Capacity)};
                const auto* begin = bytes.data() + f.Offset + 1;
                out.*f.Text = std::string(begin, begin + length);
                break;
            }
        }
        // Only text rows carry this flag, so Text is set whenever it is read here.
        if (f.IsExtension)
            if (auto reason = ExtensionFault(out.*f.Text)) return RecordFault{f.Name, f.Offset, *reason};
    }
    return std::nullopt;
}

// Only the text length is checked here; what an extension contains is checked in decoding. If a
// text is too long, the throw comes after earlier fields have been written, so the buffer then
// holds an incomplete record.
template <class R>
void Encode(const R& in, int recordSize, std::span<const RecordField<R>> fields,
            std::span<uint8_t> bytes) {
    if (static_cast<int>(bytes.size()) != recordSize)
        throw std::length_error("record buffer of the wrong size");
    // This has to come before the fields. It clears the bytes that no row covers, pads short texts
    // and supplies the zero that ends a CharArray shorter than its capacity.
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    for (const auto& f : fields) {
        switch (f.Kind) {
            case FieldKind::Int32: PutInt32LE(bytes, f.Offset, in.*f.Int32); break;
            case FieldKind::UInt8: bytes[f.Offset] = in.*f.UInt8; break;
            case FieldKind::CharArray:
            case FieldKind::ShortString: {
                const std::string& text = in.*f.Text;
                if (static_cast<int>(text.size()) > f.Capacity)
                    throw std::length_error(std::string(f.Name) + " is longer than " +
                                            std::to_string(f.Capacity) + " bytes");
                size_t at = f.Offset;
                // The capacity check above keeps the size at 251 or less, so it fits the byte. A
                // SoundExt of "wav" puts 3 at byte 12 and the text at 13 to 15, with zeros up to
                // 19.
                if (f.Kind == FieldKind::ShortString) bytes[at++] = static_cast<uint8_t>(text.size());
                std::copy(text.begin(), text.end(), bytes.begin() + at);
                break;
            }
        }
    }
}

}  // namespace

// The body of ByteSize is in this source file, so other files can link against it only for the
// record types named here. A new record type needs its own line.
template struct RecordField<PackageHeader>;
template struct RecordField<ItemEntry>;
template struct RecordField<MaskEntry>;
template struct RecordField<SoundEntry>;

// These spans look at arrays with static storage, so callers may keep them for the whole run.
std::span<const RecordField<PackageHeader>> HeaderFields() { return kHeaderFields; }
std::span<const RecordField<ItemEntry>> ItemEntryFields() { return kItemEntryFields; }
std::span<const RecordField<MaskEntry>> MaskEntryFields() { return kMaskEntryFields; }
std::span<const RecordField<SoundEntry>> SoundEntryFields() { return kSoundEntryFields; }

// The span must hold the 220 header bytes alone. Passing the whole 230-byte trailer, magic
// included, gives a size fault.
std::optional<RecordFault> DecodeHeader(std::span<const uint8_t> bytes, PackageHeader& out) {
    return Decode(bytes, kPackageHeaderSize, HeaderFields(), out);
}
std::optional<RecordFault> DecodeItemEntry(std::span<const uint8_t> bytes, ItemEntry& out) {
    return Decode(bytes, kItemEntrySize, ItemEntryFields(), out);
}
// Without text fields the size is all that can fault; every MaskFormat byte is accepted.
std::optional<RecordFault> DecodeMaskEntry(std::span<const uint8_t> bytes, MaskEntry& out) {
    return Decode(bytes, kMaskEntrySize, MaskEntryFields(), out);
}
std::optional<RecordFault> DecodeSoundEntry(std::span<const uint8_t> bytes, SoundEntry& out) {
    return Decode(bytes, kSoundEntrySize, SoundEntryFields(), out);
}

// Fills the 220 header bytes only; the magic that follows them in the trailer is not written.
void EncodeHeader(const PackageHeader& header, std::span<uint8_t> bytes) {
    Encode(header, kPackageHeaderSize, HeaderFields(), bytes);
}
void EncodeItemEntry(const ItemEntry& entry, std::span<uint8_t> bytes) {
    Encode(entry, kItemEntrySize, ItemEntryFields(), bytes);
}
void EncodeMaskEntry(const MaskEntry& entry, std::span<uint8_t> bytes) {
    Encode(entry, kMaskEntrySize, MaskEntryFields(), bytes);
}
void EncodeSoundEntry(const SoundEntry& entry, std::span<uint8_t> bytes) {
    Encode(entry, kSoundEntrySize, SoundEntryFields(), bytes);
}

// The bytes are compared as unsigned. As a signed char, a UTF-8 byte such as 0xC3 would be
// negative and wrongly count as a control character.
std::optional<std::string> ExtensionFault(std::string_view extension) {
    for (unsigned char c : extension) {
        if (c == '/' || c == '\\') return "extension holds a path separator";
        if (c < 0x20 || c == 0x7F) return "extension holds a control character";
    }
    // Single dots pass, so ".jpg" is accepted while "a..b" is not.
    if (extension.find("..") != std::string_view::npos) return "extension holds \"..\"";
    return std::nullopt;
}

const std::array<PackageStringField, kPackageStringCount>& PackageStringFields() {
    using P = PackageStrings;
    // The order is the order in the block and must not change. The reserved names carry the
    // position counted from one, so "reserved15" is entry 14.
    static const std::array<PackageStringField, kPackageStringCount> fields{{
        {"Title", &P::Title},
        {"AboutText", &P::AboutText},
        {"WebsiteUrl", &P::WebsiteUrl},
        {"reserved4", &P::Reserved4},
        {"reserved5", &P::Reserved5},
        {"reserved6", &P::Reserved6},
        {"reserved7", &P::Reserved7},
        {"reserved8", &P::Reserved8},
        {"reserved9", &P::Reserved9},
        {"reserved10", &P::Reserved10},
        {"F1ExitLink", &P::F1ExitLink},
        {"ExitLink", &P::ExitLink},
        {"BannerLink", &P::BannerLink},
        {"ExitBannerLink", &P::ExitBannerLink},
        {"reserved15", &P::Reserved15},
        {"reserved16", &P::Reserved16},
        {"DefaultEffects", &P::DefaultEffects},
        {"TranslationTable", &P::TranslationTable},
    }};
    return fields;
}

const std::array<SectionInfo, kSectionCount>& Sections() {
    // The rows must follow the order of the Section enumerators, because SectionOf uses the
    // enumerator as the index. Rows with null Unpacked and Ext have no such header fields, so test
    // those pointers before applying them to a header.
    static const std::array<SectionInfo, kSectionCount> sections{{
        {Section::FlashControl, "FlashControl", &H::FlashControlSize, nullptr, nullptr},
        {Section::PreviewPicture, "PreviewPicture", &H::PreviewPictureSize, nullptr, nullptr},
        {Section::BannerPicture, "BannerPicture", &H::BannerPictureSize, nullptr, nullptr},
        {Section::ExitBanner, "ExitBanner", &H::ExitBannerSize, &H::ExitBannerUnpacked, &H::ExitBannerExt},
        {Section::Logo, "Logo", &H::LogoSize, &H::LogoUnpacked, &H::LogoExt},
        {Section::ImageSection, "ImageSection", &H::ImageSectionSize, nullptr, nullptr},
        {Section::MaskSection, "MaskSection", &H::MaskSectionSize, nullptr, nullptr},
        {Section::SoundSection, "SoundSection", &H::SoundSectionSize, nullptr, nullptr},
        {Section::BackPicture, "BackPicture", &H::BackPictureSize, &H::BackPictureUnpacked, &H::BackPictureExt},
        {Section::MelodySection, "MelodySection", &H::MelodySectionSize, nullptr, nullptr},
    }};
    return sections;
}

// Logo has the value 4 and so yields the fifth row. The index is not checked, so only the declared
// enumerators may be passed.
const SectionInfo& SectionOf(Section section) { return Sections()[static_cast<int>(section)]; }

// The match is exact, including case: "Logo" is found, "logo" gives nullopt.
std::optional<Section> SectionByName(std::string_view name) {
    for (const auto& s : Sections())
        if (name == s.Name) return s.Id;
    return std::nullopt;
}

// The record tables are listed by exclusion, so a newly added section counts as a single file
// unless it is named here.
bool IsWholeSection(Section section) {
    return section != Section::ImageSection && section != Section::MaskSection && section != Section::SoundSection &&
           section != Section::MelodySection;
}

}  // namespace qs
