/*
 * Builds packages, reads them back and checks that fields, offsets and data agree, then breaks
 * good packages one place at a time to see which field the error names. The layout is anchored at
 * the end of the file: the magic is the last 10 bytes and the header stands before it, so
 * positions are found by counting back from the file length. The builder makes most of the input,
 * while the record tests decode bytes placed by hand, so a mistake shared by writer and reader
 * would still show there.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "package/Bytes.h"
#include "package/Extract.h"
#include "package/Package.h"
#include "package/PackageBuilder.h"
#include "package/PackageRecords.h"

namespace qs {
namespace {

using test::TempDir;

// Writes a player of playerSize noise bytes, an empty file for 0, and then lets the builder put
// the package after it. The player comes first because WriteShow is given its path.
std::string WriteShow(const TempDir& dir, const PackageBuilder& builder, size_t playerSize = 0) {
    const std::string player = dir.File("player");
    test::WriteFileBytes(player, test::NoiseBytes(playerSize, 7));
    const std::string show = dir.File("show");
    builder.WriteShow(show, player);
    return show;
}

// The package is the end of the file, after the player: it starts at the file length minus its size.
TEST(PackageReader, AllSectionsEmpty) {
    struct Case {
        size_t PlayerSize;
        int64_t FileSize, PackageStart;
    };
    // An empty package is 266 bytes: 36 of string block and 230 of header and magic. Behind 1000
    // bytes of player the file has 1266, and 1266 - 266 = 1000 is the start; without a player the
    // package is the whole file.
    for (const Case& c : {Case{1000, 1266, 1000}, Case{0, 266, 0}}) {
        SCOPED_TRACE(c.PlayerSize);
        TempDir dir;
        PackageBuilder builder;
        const std::string show = WriteShow(dir, builder, c.PlayerSize);
        auto package = ReadPackage(show);
        ASSERT_TRUE(package) << package.error().Message();
        EXPECT_EQ(package->Header.StringBlockSize, 36);
        EXPECT_EQ(package->Header.PackageSize, 266);
        EXPECT_EQ(package->FileSize, c.FileSize);
        EXPECT_EQ(package->PackageStart, c.PackageStart);
        EXPECT_TRUE(package->Images.empty());
        EXPECT_TRUE(package->Melodies.empty());
        EXPECT_EQ(package->Strings, PackageStrings{});
    }
}

TEST(PackageReader, ItemsSitAtTheirOffsets) {
    TempDir dir;
    PackageBuilder builder;
    builder.SetSection(Section::FlashControl, test::NoiseBytes(333));
    builder.SetSection(Section::Logo, test::PatternBytes(5000), ".png");
    const auto first = test::NoiseBytes(1234, 3);
    const auto second = test::PatternBytes(4321);
    const auto melody = test::NoiseBytes(777, 9);
    ItemEntry entry;
    entry.Extension = ".jpg";
    // Never and Always fix how each item is stored, so the packed sizes checked below do not hang
    // on how well the bytes compress.
    builder.AddImage(entry, first, Compression::Never);
    entry.Extension = ".png";
    builder.AddImage(entry, second, Compression::Always);
    builder.AddMelody(".mid", melody, Compression::Never);
    const std::string show = WriteShow(dir, builder, 4096);

    auto package = ReadPackage(show);
    ASSERT_TRUE(package) << package.error().Message();
    const Package& p = *package;
    ASSERT_EQ(p.Images.size(), 2u);
    ASSERT_EQ(p.Melodies.size(), 1u);
    // SectionPosition counts from the start of the file, so the 4096 bytes of player are in it.
    // The logo is compressed, hence its length comes from the header and not from the 5000 bytes
    // given.
    const int64_t imageSection = SectionPosition(p, Section::ImageSection);
    EXPECT_EQ(imageSection, 4096 + 333 + p.Header.LogoSize);
    // An image's DataOffset counts from the start of the package, so the player's length is taken
    // off. The section opens with its table, two records of 840 bytes, and the first image's data
    // follows at 2 * 840 = 1680.
    EXPECT_EQ(p.Images[0].DataOffset, (imageSection - p.PackageStart) + 1680);
    // A packed size of 0 marks an item stored as it is; its length is then the unpacked size.
    EXPECT_EQ(p.Images[0].PackedSize, 0);
    EXPECT_EQ(p.Images[0].UnpackedSize, 1234);
    EXPECT_EQ(p.Images[1].DataOffset, p.Images[0].DataOffset + 1234);
    EXPECT_GT(p.Images[1].PackedSize, 0);
    EXPECT_EQ(p.Images[1].UnpackedSize, 4321);
    // Melodies count from the start of their own section, not of the package: one record of 840
    // bytes, then the data.
    EXPECT_EQ(p.Melodies[0].DataOffset, 840);
    EXPECT_EQ(p.Images[1].Extension, ".png");
    EXPECT_EQ(p.Melodies[0].Extension, ".mid");
    EXPECT_EQ(p.Melodies[0].MaskIndex, -1);

    // The located ranges hold the data itself.
    const auto file = test::ReadFileBytes(show);
    // The Locate functions turn both kinds of offset into positions in the file, so the result can
    // index the file's bytes directly.
    const DataLocation a = LocateImage(p, p.Images[0]);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + a.Offset, file.begin() + a.Offset + a.UnpackedSize), first);
    const DataLocation m = LocateMelody(p, p.Melodies[0]);
    EXPECT_EQ(m.Offset, SectionPosition(p, Section::MelodySection) + 840);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + m.Offset, file.begin() + m.Offset + 777), melody);
    const DataLocation logo = LocateSection(p, Section::Logo);
    EXPECT_TRUE(logo.Compressed);
    EXPECT_EQ(logo.UnpackedSize, 5000);
    EXPECT_EQ(logo.Offset, 4096 + 333);
}

TEST(PackageReader, ZeroLengthStringsKeepTheOthersInPlace) {
    TempDir dir;
    PackageBuilder builder;
    builder.Strings.Title = "";
    builder.Strings.AboutText = "About \xE9t\xE9";
    builder.Strings.WebsiteUrl = "";
    builder.Strings.ExitLink = "https://example.org/bye";
    // The length has to be given: made from the literal alone, the string would end at the zero
    // byte and hold just "a".
    builder.Strings.TranslationTable = std::string("a\0b", 3);
    const std::string show = WriteShow(dir, builder);
    auto package = ReadPackage(show);
    ASSERT_TRUE(package) << package.error().Message();
    EXPECT_EQ(package->Strings, builder.Strings);
    // The block takes 36 bytes before any text. AboutText adds 9 ("About " and three single-byte
    // characters), ExitLink 23 and the translation table 3.
    EXPECT_EQ(package->Header.StringBlockSize, 36 + 9 + 23 + 3);
}

TEST(PackageReader, EveryRecordFieldSurvivesTheRoundTrip) {
    TempDir dir;
    PackageBuilder builder;
    int value = 1;
    // Fills the fields through the member pointers of the field table, so an Int32 or UInt8 field
    // added there is covered without a change here. The running number gives neighbours different
    // values, so two swapped fields would show. Fields of another kind are passed over but still
    // use up a number.
    for (const auto& f : HeaderFields()) {
        if (f.Kind == FieldKind::Int32) builder.Header.*f.Int32 = 1000 + value;
        if (f.Kind == FieldKind::UInt8) builder.Header.*f.UInt8 = static_cast<uint8_t>(value);
        ++value;
    }
    builder.Header.LogoTransparentColor = kNoColor;
    ItemEntry entry;
    for (const auto& f : ItemEntryFields()) {
        // The count goes on from the header loop, and the negative numbers show that the sign
        // survives.
        if (f.Kind == FieldKind::Int32) entry.*f.Int32 = -100 - value;
        ++value;
    }
    entry.Extension = ".jpeg";
    entry.CaptionFont = "DejaVu Sans";
    // The longest caption the field takes; reader and builder both refuse 252.
    entry.CaptionText = std::string(251, 'c');
    entry.ItemEffects = std::string("\x01\x05\x78", 3);
    builder.AddImage(entry, test::PatternBytes(100));
    builder.AddMask(1, test::PatternBytes(50));
    builder.AddMask(7, test::NoiseBytes(60), Compression::Never);
    // Seven characters fill the field; the reader refuses a length of 8.
    builder.AddSound(".wave12", test::NoiseBytes(70));
    builder.SetSection(Section::BackPicture, test::PatternBytes(600), ".bmp");
    builder.SetSection(Section::ExitBanner, test::PatternBytes(700), ".gif");
    const std::string show = WriteShow(dir, builder, 10);

    auto package = ReadPackage(show);
    ASSERT_TRUE(package) << package.error().Message();
    // FinalHeader is the header as written, with the sizes and counts of what was added. Whatever
    // numbers the loop put into such fields must not reach the file.
    EXPECT_EQ(package->Header, builder.FinalHeader());
    int64_t sections = 0;
    for (const auto& s : Sections()) sections += SectionSize(*package, s.Id);
    // The package is nothing but its sections, the string block and 230 closing bytes; a gap or an
    // uncounted section would break the sum.
    EXPECT_EQ(package->Header.PackageSize, sections + package->Header.StringBlockSize + 230);
    ASSERT_EQ(package->Images.size(), 1u);
    ItemEntry expected = entry;
    // The builder places the data, so offset and packed size are taken from what was read. The
    // comparison therefore proves the other fields, not these two.
    expected.DataOffset = package->Images[0].DataOffset;
    expected.UnpackedSize = 100;
    expected.PackedSize = package->Images[0].PackedSize;
    EXPECT_EQ(package->Images[0], expected);
    ASSERT_EQ(package->Masks.size(), 2u);
    EXPECT_EQ(package->Masks[0].MaskFormat, 1);
    EXPECT_EQ(package->Masks[1].MaskFormat, 7);
    EXPECT_EQ(package->Masks[1].PackedSize, 0);
    ASSERT_EQ(package->Sounds.size(), 1u);
    EXPECT_EQ(package->Sounds[0].SoundExt, ".wave12");
    EXPECT_EQ(package->Header.BackPictureExt, ".bmp");
    EXPECT_EQ(package->Header.ExitBannerExt, ".gif");
}

// Raw header bytes at their documented offsets decode into the named fields.
TEST(PackageRecords, HeaderFieldsSitAtTheirOffsets) {
    std::vector<uint8_t> raw(kPackageHeaderSize, 0);
    PutInt32LE(raw, 0, 266);
    PutInt32LE(raw, 84, 3);
    // Four different bytes, so a wrong byte order cannot give the same number.
    PutInt32LE(raw, 132, 0x01020304);
    raw[104] = 1;
    raw[129] = 2;
    // The extension fields are five bytes each and follow one another at 136, 141 and 146. A
    // shorter text ends at a zero byte, here the one at 140; a text of five must end with its
    // field and not run on into the ".gif" behind it.
    std::memcpy(raw.data() + 136, ".jpg", 4);
    std::memcpy(raw.data() + 141, ".jpeg", 5);  // fills the field: no terminator
    std::memcpy(raw.data() + 146, ".gif", 4);
    PutInt32LE(raw, 212, -5);
    raw[216] = 9;
    PackageHeader h;
    // The result is false when decoding went well, the reverse of ReadPackage.
    ASSERT_FALSE(DecodeHeader(raw, h));
    EXPECT_EQ(h.PackageSize, 266);
    EXPECT_EQ(h.SoundCount, 3);
    EXPECT_EQ(h.EffectSpeed, 0x01020304);
    EXPECT_EQ(h.BackFromDesktop, 1);
    EXPECT_EQ(h.HideBehaviorTab, 2);
    EXPECT_EQ(h.BackPictureExt, ".jpg");
    EXPECT_EQ(h.ExitBannerExt, ".jpeg");
    EXPECT_EQ(h.LogoExt, ".gif");
    EXPECT_EQ(h.LogoTransparentColor, -5);
    EXPECT_EQ(h.AllowPresentation, 9);
}

TEST(PackageRecords, ItemEntryFieldsSitAtTheirOffsets) {
    std::vector<uint8_t> raw(kItemEntrySize, 0);
    PutInt32LE(raw, 0, 1680);
    PutInt32LE(raw, 8, 77);
    std::memcpy(raw.data() + 12, ".avi", 4);
    raw[40] = 3;
    // The byte at 40 holds the font's length, 3, so "San" is the text and the two x behind it are
    // ignored. The extension at 12 has no length byte and ends at a zero.
    std::memcpy(raw.data() + 41, "Sanxx", 5);
    raw[300] = 0;  // empty caption
    PutInt32LE(raw, 564, 12);
    PutInt32LE(raw, 572, -1);
    // A length byte of 2, then the effects themselves: 4 and 120, which is "\x04\x78".
    raw[584] = 2;
    raw[585] = 4, raw[586] = 120;
    PutInt32LE(raw, 836, 7);
    ItemEntry e;
    ASSERT_FALSE(DecodeItemEntry(raw, e));
    EXPECT_EQ(e.DataOffset, 1680);
    EXPECT_EQ(e.PackedSize, 77);
    EXPECT_EQ(e.Extension, ".avi");
    EXPECT_EQ(e.CaptionFont, "San");
    EXPECT_EQ(e.CaptionText, "");
    EXPECT_EQ(e.ItemSeconds, 12);
    EXPECT_EQ(e.MaskIndex, -1);
    EXPECT_EQ(e.ItemEffects, std::string("\x04\x78", 2));
    EXPECT_EQ(e.ItemEffectSpeed, 7);
}

struct MagicCase {
    const char* name;
    // The bytes of the whole file, not just of its end.
    std::vector<uint8_t> tail;
};

TEST(PackageReader, WrongMagicOrNoPackageFails) {
    TempDir dir;
    PackageBuilder builder;
    auto good = builder.Build();
    auto lower = good;
    const std::string_view lowercase = "quillcrate";
    // The right letters in the wrong case: the magic must match byte for byte.
    std::copy(lowercase.begin(), lowercase.end(), lower.end() - 10);
    const MagicCase cases[] = {
        {"lowercase magic", lower},
        {"no package", test::NoiseBytes(5000)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("f");
        test::WriteFileBytes(path, c.tail);
        auto package = ReadPackage(path);
        ASSERT_FALSE(package) << c.name;
        EXPECT_EQ(package.error().Field, "magic") << c.name;
        // The fault is placed where the magic should start, which is 4990 for the 5000 noise
        // bytes.
        EXPECT_EQ(package.error().Offset, int64_t(c.tail.size()) - 10) << c.name;
    }
}

TEST(PackageReader, ShortOrMissingFileFails) {
    TempDir dir;
    // One byte less than the 230 that header and magic take.
    test::WriteFileBytes(dir.File("short"), test::NoiseBytes(229));
    auto shortFile = ReadPackage(dir.File("short"));
    ASSERT_FALSE(shortFile);
    EXPECT_EQ(shortFile.error().Field, "PackageHeader");
    auto missing = ReadPackage(dir.File("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().Field, "file");
    EXPECT_FALSE(ReadHeaderOnly(dir.Path()));  // a directory is no package
}

// ---- damaged packages: one table row per class of bad input ----

struct Fixture {
    // The whole show, player bytes included, so positions in the file serve as indexes here.
    std::vector<uint8_t> bytes;
    Package package;  // as read from the good bytes
};

// Makes the show that the damage tests start from. It holds a title, a logo, two images, a sound
// and a melody, so each damage row has something to hit; the first image is compressed and the
// second stored, because some rows need the one and some the other.
Fixture GoodFixture() {
    PackageBuilder builder;
    builder.Strings.Title = "Show";
    // Large enough that the absolute cap, not the inflate ratio, limits its claim.
    builder.SetSection(Section::Logo, test::NoiseBytes(1100000), ".png");
    ItemEntry entry;
    entry.Extension = ".bmp";
    entry.CaptionText = "hello";
    builder.AddImage(entry, test::PatternBytes(2000), Compression::Always);
    builder.AddImage(entry, test::NoiseBytes(100), Compression::Never);
    builder.AddSound(".wav", test::NoiseBytes(50), Compression::Never);
    builder.AddMelody(".mp3", test::NoiseBytes(60), Compression::Never);
    Fixture f;
    // With these bytes in front, offsets in the file and offsets in the package differ by 512, so
    // mixing them up shows.
    f.bytes = test::NoiseBytes(512, 5);
    const auto package = builder.Build();
    f.bytes.insert(f.bytes.end(), package.begin(), package.end());
    TempDir dir;
    test::WriteFileBytes(dir.File("good"), f.bytes);
    auto read = ReadPackage(dir.File("good"));
    // Throws because GoogleTest's ASSERT macros return without a value and cannot stand in a
    // function that returns a Fixture.
    if (!read) throw std::runtime_error(read.error().Message());
    f.package = *read;
    return f;
}

// Counts back from the end of the file, so it needs no section size and stays right after a size
// field was damaged.
int64_t HeaderAt(const Fixture& f, int fieldOffset) {
    return int64_t(f.bytes.size()) - kPackageTrailerSize + fieldOffset;
}
// Image and melody records have the same layout and share the default. A section without a table
// must not be asked for, as it would get that size too.
int RecordSize(Section s) {
    switch (s) {
        case Section::MaskSection: return kMaskEntrySize;
        case Section::SoundSection: return kSoundEntrySize;
        default: return kItemEntrySize;
    }
}
// Uses the positions read from the good bytes, so the place stays right whatever was damaged
// since. Field 4 of image 1, for example, lies 840 + 4 = 844 bytes into the image section.
int64_t RecordAt(const Fixture& f, Section s, int index, int fieldOffset) {
    return SectionPosition(f.package, s) + int64_t(index) * RecordSize(s) + fieldOffset;
}

struct BadCase {
    const char* name;
    std::function<void(Fixture&)> damage;
    const char* field;
    // Part of the text the error must give. It matters where one field can fail in two ways: both
    // LogoUnpacked rows name the same field, and the reason tells the cap from the zlib ratio.
    const char* reason = "";
};

void PutAt(Fixture& f, int64_t at, int32_t v) { PutInt32LE(f.bytes, static_cast<size_t>(at), v); }

TEST(PackageReader, BadInputGivesOneErrorNamingTheField) {
    // The melody section is one record of 840 bytes and 60 bytes of data, 900 in all. So a count
    // of 2 fails, as its table alone would take 1680, and so does a data offset of 841, as 841 +
    // 60 = 901 is one byte too many.
    const BadCase cases[] = {
        {"package size beyond the file",
         [](Fixture& f) { PutAt(f, HeaderAt(f, 0), int32_t(f.bytes.size()) + 1); }, "PackageSize"},
        {"package size below the trailer", [](Fixture& f) { PutAt(f, HeaderAt(f, 0), 229); }, "PackageSize"},
        {"negative section size", [](Fixture& f) { PutAt(f, HeaderAt(f, 28), -840); }, "ImageSectionSize"},
        {"section past the header",
         [](Fixture& f) { PutAt(f, HeaderAt(f, 48), f.package.Header.MelodySectionSize + 100000); },
         "MelodySectionSize"},
        {"huge image count", [](Fixture& f) { PutAt(f, HeaderAt(f, 8), 0x7FFFFFFF); }, "ImageCount"},
        {"negative image count", [](Fixture& f) { PutAt(f, HeaderAt(f, 8), -1); }, "ImageCount"},
        {"melody count beyond its section", [](Fixture& f) { PutAt(f, HeaderAt(f, 12), 2); }, "MelodyCount"},
        {"string block past the header",
         [](Fixture& f) { PutAt(f, HeaderAt(f, 52), f.package.Header.StringBlockSize + 1); }, "StringBlockSize"},
        {"string past its block",
         [](Fixture& f) {
             // The block opens with the title's length in four bytes. 65535 is a number the length
             // can hold but this short block cannot, so the reader has to check it against the
             // block's end.
             PutInt32LE(f.bytes, static_cast<size_t>(StringBlockPosition(f.package)), 0x0000FFFF);
         },
         "strings.Title"},
        {"logo above the cap",
         [](Fixture& f) { PutAt(f, HeaderAt(f, 72), int32_t(kMaxUnpackedSize + 1)); }, "LogoUnpacked",
         "above the limit"},
        {"logo beyond what zlib can give",
         [](Fixture& f) { PutAt(f, HeaderAt(f, 76), 1000); }, "LogoUnpacked", "more than zlib"},
        {"image data before the section",
         [](Fixture& f) { PutAt(f, RecordAt(f, Section::ImageSection, 0, 0), 0); }, "ImageSection[0].DataOffset"},
        {"image data past the section",
         [](Fixture& f) {
             // The second image's 100 bytes close the section's data, so moving them by one makes
             // them end one byte behind it.
             PutAt(f, RecordAt(f, Section::ImageSection, 1, 0), f.package.Images[1].DataOffset + 1);
         },
         "ImageSection[1].DataOffset"},
        {"negative data offset",
         [](Fixture& f) { PutAt(f, RecordAt(f, Section::ImageSection, 1, 0), -4); }, "ImageSection[1].DataOffset"},
        {"negative unpacked size",
         [](Fixture& f) { PutAt(f, RecordAt(f, Section::ImageSection, 1, 4), -1); }, "ImageSection[1].UnpackedSize"},
        {"negative packed size",
         [](Fixture& f) { PutAt(f, RecordAt(f, Section::ImageSection, 1, 8), -1); }, "ImageSection[1].PackedSize"},
        {"zlib bomb item",
         [](Fixture& f) {
             // Deflate gives at most about 1032 bytes for each byte it reads, so a claim of 2000
             // times the packed size can be refused from the sizes alone.
             PutAt(f, RecordAt(f, Section::ImageSection, 0, 4), f.package.Images[0].PackedSize * 2000);
         },
         "ImageSection[0].UnpackedSize", "more than zlib"},
        {"extension with a separator",
         [](Fixture& f) {
             // Replaces the four characters of ".bmp" and leaves the zero byte behind them, so the
             // slash is the fault and not a missing end.
             std::memcpy(f.bytes.data() + RecordAt(f, Section::ImageSection, 0, 12), "/x.b", 4);
         },
         "ImageSection[0].Extension"},
        {"extension with ..",
         [](Fixture& f) { std::memcpy(f.bytes.data() + RecordAt(f, Section::ImageSection, 1, 12), "..", 2); },
         "ImageSection[1].Extension"},
        {"extension with a control character",
         [](Fixture& f) { f.bytes[RecordAt(f, Section::MelodySection, 0, 13)] = '\n'; },
         "MelodySection[0].Extension"},
        {"header extension with a backslash",
         [](Fixture& f) { f.bytes[HeaderAt(f, 147)] = '\\'; }, "LogoExt"},
        {"caption longer than its field",
         [](Fixture& f) { f.bytes[RecordAt(f, Section::ImageSection, 0, 300)] = 252; },
         "ImageSection[0].CaptionText"},
        {"sound extension longer than its field",
         [](Fixture& f) { f.bytes[RecordAt(f, Section::SoundSection, 0, 12)] = 8; }, "SoundSection[0].SoundExt"},
        {"sound data past the section",
         [](Fixture& f) { PutAt(f, RecordAt(f, Section::SoundSection, 0, 4), 51); }, "SoundSection[0].DataOffset"},
        {"melody data past its section",
         [](Fixture& f) { PutAt(f, RecordAt(f, Section::MelodySection, 0, 0), 841); },
         "MelodySection[0].DataOffset"},
    };
    // Built once and copied for each row: damage writes into its fixture, and the next row must
    // start from good bytes.
    const Fixture good = GoodFixture();
    TempDir dir;
    for (const auto& c : cases) {
        Fixture f = good;
        c.damage(f);
        const std::string path = dir.File("bad");
        test::WriteFileBytes(path, f.bytes);
        auto package = ReadPackage(path);
        ASSERT_FALSE(package) << c.name;
        EXPECT_EQ(package.error().Field, c.field) << c.name << ": " << package.error().Message();
        EXPECT_NE(package.error().Reason.find(c.reason), std::string::npos) << c.name;
        // The offset must point into the file, even where the damaged field itself leads far
        // outside it.
        EXPECT_GE(package.error().Offset, 0) << c.name;
        EXPECT_LT(package.error().Offset, int64_t(f.bytes.size())) << c.name;
    }
}

// A table longer than the reader's buffer: records past the first read keep their fields, and a
// fault there names the right record at its own offset.
TEST(PackageReader, LongTableReadsEveryRecordAndPlacesItsFaults) {
    PackageBuilder builder;
    ItemEntry entry;
    entry.Extension = ".bmp";
    constexpr int kItems = 200;
    for (int i = 0; i < kItems; ++i) {
        // Caption and seconds both carry the index, so a record read from the wrong place cannot
        // pass for the right one.
        entry.CaptionText = "item " + std::to_string(i);
        entry.ItemSeconds = i;
        builder.AddImage(entry, test::PatternBytes(10 + i), Compression::Never);
    }
    TempDir dir;
    auto bytes = builder.Build();
    test::WriteFileBytes(dir.File("long"), bytes);
    auto read = ReadPackage(dir.File("long"));
    ASSERT_TRUE(read) << read.error().Message();
    ASSERT_EQ(read->Images.size(), size_t(kItems));
    // 78 records of 840 bytes take 65520, the most that fit into 64 KB, so the middle indexes lie
    // on both sides of 78 and of 156; 0 and 199 are the ends of the table.
    for (int i : {0, 77, 78, 79, 155, 156, 199}) {
        EXPECT_EQ(read->Images[i].CaptionText, "item " + std::to_string(i));
        EXPECT_EQ(read->Images[i].ItemSeconds, i);
    }
    // The extension starts 12 bytes into a record, so this is 150 * 840 + 12 = 126012 bytes into
    // the section.
    const int64_t extensionAt = SectionPosition(*read, Section::ImageSection) + 150 * kItemEntrySize + 12;
    bytes[extensionAt] = '/';
    test::WriteFileBytes(dir.File("long"), bytes);
    read = ReadPackage(dir.File("long"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Field, "ImageSection[150].Extension");
    EXPECT_EQ(read.error().Offset, extensionAt);
}

// The item scan sees the records ReadPackage reads, stops at the first match (a fault behind it is
// not reached) and reports a fault before it as ReadPackage does.
TEST(PackageReader, ItemScanFindsTheFirstMatchAndReportsFaultsBeforeIt) {
    PackageBuilder builder;
    for (int i = 0; i < 200; ++i) {
        ItemEntry entry;
        entry.Extension = i == 120 ? ".swf" : ".jpg";
        builder.AddImage(entry, test::PatternBytes(10), Compression::Never);
    }
    TempDir dir;
    auto bytes = builder.Build();
    test::WriteFileBytes(dir.File("show"), bytes);
    const auto isMovie = [](const ItemEntry& e) { return e.Extension == ".swf"; };
    const auto isClip = [](const ItemEntry& e) { return e.Extension == ".avi"; };
    // The result has two layers: scan says whether the records could be read, scan.value() whether
    // one matched. Testing scan alone would take "no match" for a hit.
    auto scan = AnyImage(dir.File("show"), isMovie);
    ASSERT_TRUE(scan) << scan.error().Message();
    EXPECT_TRUE(scan.value());
    scan = AnyImage(dir.File("show"), isClip);
    ASSERT_TRUE(scan) << scan.error().Message();
    EXPECT_FALSE(scan.value());

    const auto read = ReadPackage(dir.File("show"));
    ASSERT_TRUE(read);
    const int64_t table = SectionPosition(*read, Section::ImageSection);
    // The match is record 120, so record 150 lies behind it and record 60 before it.
    const int64_t after = table + 150 * kItemEntrySize + 12, before = table + 60 * kItemEntrySize + 12;
    bytes[after] = '/';
    test::WriteFileBytes(dir.File("show"), bytes);
    scan = AnyImage(dir.File("show"), isMovie);
    ASSERT_TRUE(scan) << "a fault behind the match is not reached";
    EXPECT_TRUE(scan.value());
    // Both faults are now in the file, and the error has to name the earlier one.
    bytes[before] = '/';
    test::WriteFileBytes(dir.File("show"), bytes);
    scan = AnyImage(dir.File("show"), isMovie);
    ASSERT_FALSE(scan);
    EXPECT_EQ(scan.error().Field, "ImageSection[60].Extension");
    EXPECT_FALSE(AnyImage(dir.File("no such show"), isMovie));
}

TEST(PackageReader, HeaderOnlyChecksTheHeaderButSkipsTables) {
    Fixture f = GoodFixture();
    TempDir dir;
    // A broken record does not matter to the header-only paths...
    std::memcpy(f.bytes.data() + RecordAt(f, Section::ImageSection, 0, 12), "/x.b", 4);
    test::WriteFileBytes(dir.File("show"), f.bytes);
    auto header = ReadHeaderOnly(dir.File("show"));
    ASSERT_TRUE(header) << header.error().Message();
    EXPECT_EQ(header->Header, f.package.Header);
    // The fixture has two images; an empty list here means that the table was not read, not that
    // the show has none.
    EXPECT_TRUE(header->Images.empty());
    // ...but a broken header does.
    PutAt(f, HeaderAt(f, 0), 1);
    test::WriteFileBytes(dir.File("show"), f.bytes);
    // A package size of 1 cannot even cover the header and magic.
    EXPECT_FALSE(ReadHeaderOnly(dir.File("show")));
}

TEST(PackageBuilder, RefusesWhatTheFormatCannotHold) {
    PackageBuilder builder;
    ItemEntry entry;
    entry.Extension = ".jpeg1";
    EXPECT_THROW(builder.AddImage(entry, test::PatternBytes(10)), PackageBuildError);
    // Four characters fit the field, so this one is refused for what it holds, while ".jpeg1" is
    // one character too long.
    entry.Extension = "../a";
    EXPECT_THROW(builder.AddImage(entry, test::PatternBytes(10)), PackageBuildError);
    // The extension is made good again first, or the throw below could come from it and prove
    // nothing about the caption.
    entry.Extension = ".jpg";
    entry.CaptionText = std::string(252, 'x');
    EXPECT_THROW(builder.AddImage(entry, test::PatternBytes(10)), PackageBuildError);
    EXPECT_THROW(builder.AddSound(".12345678", test::PatternBytes(10)), PackageBuildError);
    // The assignment itself checks nothing, so the refusal comes only with Build.
    builder.Strings.AboutText = std::string(65536, 'a');
    EXPECT_THROW(builder.Build(), PackageBuildError);
}

TEST(PackageBuilder, AutoCompressesOnlyWhenSmaller) {
    const Payload text = Payload::FromBytes(test::PatternBytes(10000), Compression::Auto);
    EXPECT_TRUE(text.Compressed);
    EXPECT_LT(text.Size, 10000);
    // Noise does not shrink, and zlib's framing makes it longer, so Auto keeps the 10000 bytes as
    // they are. Always takes the longer form all the same.
    const Payload noise = Payload::FromBytes(test::NoiseBytes(10000), Compression::Auto);
    EXPECT_FALSE(noise.Compressed);
    EXPECT_EQ(noise.Size, 10000);
    const Payload forced = Payload::FromBytes(test::NoiseBytes(10000), Compression::Always);
    EXPECT_TRUE(forced.Compressed);
    EXPECT_GT(forced.Size, 10000);
}

// Files above the in-memory limit are compressed through a temporary file; the package must be
// the same as if they had been compressed in memory.
TEST(PackageBuilderLargeFiles, CompressedThroughATemporaryFileAndBackExactly) {
    test::TempDir dir;
    // 16 << 20 is 16 MB, and the two sizes lie 4097 bytes and 1 byte above it.
    const auto text = test::PatternBytes((16 << 20) + 4097);
    const auto noise = test::NoiseBytes((16 << 20) + 1);
    test::WriteFileBytes(dir.File("text.wav"), text);
    test::WriteFileBytes(dir.File("noise.avi"), noise);
    const Payload packed = Payload::FromFile(dir.File("text.wav"), Compression::Auto);
    EXPECT_TRUE(packed.Compressed);
    // The compressed data is not held in memory, so its length has to be taken from Size and not
    // from Bytes.
    EXPECT_TRUE(packed.Bytes.empty());
    EXPECT_EQ(packed.UnpackedSize, int64_t(text.size()));
    const Payload stored = Payload::FromFile(dir.File("noise.avi"), Compression::Auto);
    EXPECT_FALSE(stored.Compressed);
    EXPECT_EQ(stored.Size, int64_t(noise.size()));

    PackageBuilder builder;
    builder.AddMelody(".wav", packed);
    ItemEntry entry;
    entry.Extension = ".avi";
    builder.AddImage(entry, stored);
    // No player is given, so the show is the package alone.
    builder.WriteShow(dir.File("show"));
    auto p = ReadPackage(dir.File("show"));
    ASSERT_TRUE(p) << p.error().Message();
    EXPECT_EQ(p->Melodies[0].PackedSize, packed.Size);
    EXPECT_EQ(p->Images[0].PackedSize, 0);
    ExtractToFile(dir.File("show"), dir.File("out.wav"), LocateMelody(*p, p->Melodies[0]));
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.wav")), text);
    ExtractToFile(dir.File("show"), dir.File("out.avi"), LocateImage(*p, p->Images[0]));
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.avi")), noise);
}

}  // namespace
}  // namespace qs
