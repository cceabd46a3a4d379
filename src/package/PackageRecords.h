#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qs {

// The records of the content package appended to the player. All integers are little-endian and
// every field sits at a fixed offset; the tables below (HeaderFields() ...) are the single place
// that knows the offsets, and reading, writing, listing and the manifest all walk them.

inline constexpr int kPackageHeaderSize = 220;
inline constexpr int kItemEntrySize = 840;
inline constexpr int kMaskEntrySize = 16;
inline constexpr int kSoundEntrySize = 20;
inline constexpr std::string_view kPackageMagic = "QUILLCRATE";
// Header plus magic: the fixed tail of every package, the header starting at N - 230.
inline constexpr int kPackageTrailerSize = kPackageHeaderSize + 10;
inline constexpr int kPackageStringCount = 18;
inline constexpr int kExtensionCapacity = 5;      // char[5]
inline constexpr int kShortStringCapacity = 251;  // caption font, caption text, item effects
inline constexpr int kSoundExtCapacity = 7;
inline constexpr int32_t kNoColor = 0x1FFFFFFF;

struct PackageHeader {
    int32_t PackageSize = 0;
    int32_t ImageCount = 0;
    int32_t MelodyCount = 0;
    int32_t MaskCount = 0;
    int32_t DisplaySeconds = 0;
    int32_t DisplayOrder = 0;
    int32_t ImageSectionSize = 0;
    int32_t BackPictureSize = 0;
    int32_t BackPictureUnpacked = 0;
    int32_t MaskSectionSize = 0;
    int32_t PreviewPictureSize = 0;
    int32_t MelodySectionSize = 0;
    int32_t StringBlockSize = 0;
    int32_t BannerPictureSize = 0;
    int32_t FlashControlSize = 0;
    int32_t ExitBannerSize = 0;
    int32_t ExitBannerUnpacked = 0;
    int32_t LogoUnpacked = 0;
    int32_t LogoSize = 0;
    int32_t SoundSectionSize = 0;
    int32_t SoundCount = 0;
    int32_t BackColor1 = 0;
    int32_t BackColor2 = 0;
    int32_t BackStyle = 0;
    int32_t BackPictureMode = 0;
    uint8_t BackFromDesktop = 0;
    uint8_t RandomBackColors = 0;
    uint8_t RandomBackStyle = 0;
    uint8_t RenewBackPerItem = 0;
    int32_t SizeMode = 0;
    uint8_t Loop = 0;
    uint8_t Mute = 0;
    uint8_t ShuffleMelody = 0;
    uint8_t DesktopStart = 0;
    uint8_t IntroItem = 0;
    uint8_t VideoSoundOff = 0;
    uint8_t AllowOwnPlaylist = 0;
    uint8_t PlayOneRandom = 0;
    uint8_t ExitMouseMove = 0;
    uint8_t ExitMouseButton = 0;
    uint8_t ExitKeyboard = 0;
    uint8_t ExitEsc = 0;
    uint8_t DisableTwoMonitors = 0;
    uint8_t HideGeneralTab = 0;
    uint8_t HidePositionTab = 0;
    uint8_t HideEffectsTab = 0;
    uint8_t HideSoundTab = 0;
    uint8_t HideBehaviorTab = 0;
    int32_t EffectSpeed = 0;
    std::string BackPictureExt;
    std::string ExitBannerExt;
    std::string LogoExt;
    int32_t LogoPosition = 0;
    int32_t LogoOffsetX = 0;
    int32_t LogoOffsetY = 0;
    int32_t LogoTransparentColor = kNoColor;
    uint8_t AllowPresentation = 0;

    bool operator==(const PackageHeader&) const = default;
};

// One image item or one melody. A melody uses only the first four fields; the builder gives the
// others their neutral values (-1 or empty).
struct ItemEntry {
    int32_t DataOffset = 0;
    int32_t UnpackedSize = 0;
    int32_t PackedSize = 0;
    std::string Extension;
    int32_t CaptionPosition = 0;
    int32_t CaptionColor = 0;
    int32_t CaptionOffsetX = 0;
    int32_t CaptionOffsetY = 0;
    int32_t CaptionBoxColor = 0;
    std::string CaptionFont;
    int32_t CaptionStyle = 0;
    int32_t CaptionSize = 0;
    std::string CaptionText;
    int32_t CaptionNoBox = 0;
    int32_t CaptionMultiLine = 0;
    int32_t CaptionShadow = 0;
    int32_t ItemSeconds = 0;
    int32_t ItemSizeMode = -1;
    int32_t MaskIndex = -1;
    int32_t EnterSoundIndex = -1;
    int32_t ImageFlags = 0;
    std::string ItemEffects;
    int32_t ItemEffectSpeed = -1;

    bool operator==(const ItemEntry&) const = default;
};

struct MaskEntry {
    int32_t DataOffset = 0;
    int32_t UnpackedSize = 0;
    int32_t PackedSize = 0;
    uint8_t MaskFormat = 0;  // 0 BMP, 1 PNG, any other value GIF

    bool operator==(const MaskEntry&) const = default;
};

struct SoundEntry {
    int32_t DataOffset = 0;
    int32_t UnpackedSize = 0;
    int32_t PackedSize = 0;
    std::string SoundExt;

    bool operator==(const SoundEntry&) const = default;
};

// The 18 strings of the string block, in file order.
struct PackageStrings {
    std::string Title, AboutText, WebsiteUrl;
    std::string Reserved4, Reserved5, Reserved6, Reserved7, Reserved8, Reserved9, Reserved10;
    std::string F1ExitLink, ExitLink, BannerLink, ExitBannerLink;
    std::string Reserved15, Reserved16;
    std::string DefaultEffects, TranslationTable;

    bool operator==(const PackageStrings&) const = default;
};

struct PackageStringField {
    const char* Name;  // "Title" ... "reserved4" ...
    std::string PackageStrings::*Member;
};
// The strings by position: entry i is string number i + 1 of the block.
const std::array<PackageStringField, kPackageStringCount>& PackageStringFields();

// ---- field tables ----

enum class FieldKind {
    Int32,
    UInt8,
    CharArray,    // Capacity bytes, text up to the first zero byte
    ShortString,  // a length byte, then Capacity bytes of which the first (length) are the text
};

template <class Record>
struct RecordField {
    const char* Name;
    int Offset;
    FieldKind Kind;
    int Capacity;
    int32_t Record::*Int32 = nullptr;
    uint8_t Record::*UInt8 = nullptr;
    std::string Record::*Text = nullptr;
    // The text becomes part of a temporary file name, so it must be a safe extension.
    bool IsExtension = false;

    // Size in the file: 4, 1, Capacity, or 1 + Capacity.
    int ByteSize() const;
};

std::span<const RecordField<PackageHeader>> HeaderFields();
std::span<const RecordField<ItemEntry>> ItemEntryFields();
std::span<const RecordField<MaskEntry>> MaskEntryFields();
std::span<const RecordField<SoundEntry>> SoundEntryFields();

// A field whose bytes cannot be taken as they stand: which field, where in the record, and why.
struct RecordFault {
    std::string Field;
    int Offset = 0;
    std::string Reason;
};

// Decoding needs exactly the record's size in bytes. A fault names the first bad field.
std::optional<RecordFault> DecodeHeader(std::span<const uint8_t> bytes, PackageHeader& out);
std::optional<RecordFault> DecodeItemEntry(std::span<const uint8_t> bytes, ItemEntry& out);
std::optional<RecordFault> DecodeMaskEntry(std::span<const uint8_t> bytes, MaskEntry& out);
std::optional<RecordFault> DecodeSoundEntry(std::span<const uint8_t> bytes, SoundEntry& out);

// Encoding writes every field and zeroes the reserved bytes. Texts longer than their field
// throw std::length_error (the builder checks them first and names the item).
void EncodeHeader(const PackageHeader& header, std::span<uint8_t> bytes);
void EncodeItemEntry(const ItemEntry& entry, std::span<uint8_t> bytes);
void EncodeMaskEntry(const MaskEntry& entry, std::span<uint8_t> bytes);
void EncodeSoundEntry(const SoundEntry& entry, std::span<uint8_t> bytes);

// An extension is safe to append to a fixed temporary name when it holds no path separator,
// no "..", and no control character. Empty is allowed (the bare fixed name is used).
// Returns the reason when it is not safe.
std::optional<std::string> ExtensionFault(std::string_view extension);

// ---- sections ----

enum class Section {
    FlashControl,
    PreviewPicture,
    BannerPicture,
    ExitBanner,
    Logo,
    ImageSection,
    MaskSection,
    SoundSection,
    BackPicture,
    MelodySection,
};
inline constexpr int kSectionCount = 10;

struct SectionInfo {
    Section Id;
    const char* Name;
    int32_t PackageHeader::*Size;
    // Set for the three sections that are one zlib stream: its inflated size and extension.
    int32_t PackageHeader::*Unpacked;
    std::string PackageHeader::*Ext;
};
// The ten sections in file order.
const std::array<SectionInfo, kSectionCount>& Sections();
const SectionInfo& SectionOf(Section section);
std::optional<Section> SectionByName(std::string_view name);
// The six sections that are one file each; the other four are tables of records.
bool IsWholeSection(Section section);

}  // namespace qs
