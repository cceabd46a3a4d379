// Writes seed corpora for the fuzz targets from the package builder and the test fixtures:
// OUT/package_reader/*, OUT/extract/*, OUT/manifest/*, OUT/metafile/*, and GIFs through giflib: OUT/gif/*.
#include <filesystem>
#include <iostream>

#include "package/Bytes.h"
#include "package/PackageBuilder.h"
#include "GifFiles.h"
#include "Metafiles.h"
#include "TestFiles.h"

namespace {

using qs::test::NoiseBytes;
using qs::test::PatternBytes;

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    qs::test::WriteFileBytes(path.string(), bytes);
}

}  // namespace

// Takes the output folder as its one argument; any other count prints the usage and returns 2.
// Each subfolder is created before the seeds that go into it are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds OUT_DIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out / "package_reader");
    std::filesystem::create_directories(out / "extract");

    qs::PackageBuilder empty;
    Write(out / "package_reader" / "empty", empty.Build());

    qs::PackageBuilder full;
    full.Strings.Title = "Seed";
    // Bytes 1, 2 and 120 (0x78), the same values the first manifest seed lists as [1, 2, 120].
    full.Strings.DefaultEffects = std::string("\x01\x02\x78", 3);
    full.SetSection(qs::Section::FlashControl, NoiseBytes(40, 1));
    full.SetSection(qs::Section::PreviewPicture, NoiseBytes(30, 2));
    full.SetSection(qs::Section::Logo, PatternBytes(200), ".png");
    full.SetSection(qs::Section::BackPicture, PatternBytes(300), ".bmp");
    full.SetSection(qs::Section::ExitBanner, PatternBytes(100), ".gif");
    qs::ItemEntry entry;
    entry.Extension = ".jpg";
    entry.CaptionText = "caption";
    entry.MaskIndex = 0;
    full.AddImage(entry, PatternBytes(500), qs::Compression::Always);
    // Only the extension changes, so the caption and mask index set above go along with the second
    // image as well.
    entry.Extension = ".avi";
    full.AddImage(entry, NoiseBytes(64, 3), qs::Compression::Never);
    full.AddMask(1, PatternBytes(80));
    full.AddSound(".wav", NoiseBytes(50, 4), qs::Compression::Never);
    full.AddMelody(".mid", PatternBytes(400));
    Write(out / "package_reader" / "full", full.Build());

    qs::PackageBuilder stored;
    entry.Extension = ".bmp";
    stored.AddImage(entry, NoiseBytes(700, 5), qs::Compression::Never);
    Write(out / "package_reader" / "stored", stored.Build());

    // Extraction seeds: 13 bytes of arguments, then the source.
    auto seed = [](bool compressed, uint32_t unpacked, uint32_t packed, uint32_t offset, std::vector<uint8_t> source) {
        // This layout must stay in step with the Get32 calls of the extraction target: the flag in
        // bit 0 of byte 0, then three little-endian 32-bit values at offsets 1, 5 and 9.
        std::vector<uint8_t> bytes(13);
        bytes[0] = compressed;
        qs::PutInt32LE(bytes, 1, static_cast<int32_t>(unpacked));
        qs::PutInt32LE(bytes, 5, static_cast<int32_t>(packed));
        qs::PutInt32LE(bytes, 9, static_cast<int32_t>(offset));
        bytes.insert(bytes.end(), source.begin(), source.end());
        return bytes;
    };
    const auto packed = qs::ZlibCompress(PatternBytes(2000));
    std::vector<uint8_t> source = NoiseBytes(16, 6);
    source.insert(source.end(), packed.begin(), packed.end());
    // Offset 16 skips the noise, so reading starts at the first byte of the zlib stream. The
    // target reduces packed and offset modulo the input size plus 16; the input is 13 + 16 +
    // packed.size() bytes, so both come through unchanged, as does 2000 under the 4 MiB limit.
    Write(out / "extract" / "zlib", seed(true, 2000, static_cast<uint32_t>(packed.size()), 16, source));
    // Asks for bytes 8 to 107 of the 200. The input is 213 bytes, so the offset is taken modulo
    // 229 and stays 8.
    Write(out / "extract" / "stored", seed(false, 100, 0, 8, NoiseBytes(200, 7)));

    // Manifest seeds: every table and value form; a.bmp exists beside them when fuzzing.
    std::filesystem::create_directories(out / "manifest");
    const std::string manifest = R"(compress = "auto"
[header]
DisplaySeconds = 8
BackColor1 = 0x00402010
LogoTransparentColor = 0xFF00000F
Loop = true
LogoExt = ".png"
[strings]
Title = "Caf\u00e9 \u20ac"
DefaultEffects = [1, 2, 120]
AboutText = { file = "a.bmp" }
[sections]
Logo = "a.bmp"
PreviewPicture = "a.bmp"
[[masks]]
name = "m"
file = "a.bmp"
[[sounds]]
name = "s"
file = "a.bmp"
SoundExt = ".wav"
[[melodies]]
file = "a.bmp"
compress = "never"
[[images]]
file = "a.bmp"
mask = "m"
enter_sound = "s"
CaptionText = "x"
ItemEffects = [5, 6]
ItemEffectSpeed = 3
)";
    // Copied by iterators, so the seed ends with the text and has no closing zero byte.
    Write(out / "manifest" / "full", std::vector<uint8_t>(manifest.begin(), manifest.end()));

    // GIF seeds: every disposal method, transparency, an interlaced frame, a local colour table,
    // frames reaching past the screen, the repeat block.
    std::filesystem::create_directories(out / "gif");
    qs::test::AnimatedGifPlan gif;
    gif.ScreenWidth = 24;
    gif.ScreenHeight = 16;
    gif.BackgroundIndex = 2;
    gif.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    gif.Loops = true;
    for (int disposal = 0; disposal < 4; ++disposal) {
        // The frames start at (0, 0), (5, 3), (10, 6) and (15, 9). At 10 x 8 the last one ends at
        // column 25 and row 17, one past the 24 x 16 screen each way.
        qs::test::GifFramePlan f = qs::test::GifFramePlan::Solid(disposal * 5, disposal * 3, 10, 8, 1);
        for (size_t i = 0; i < f.Indices.size(); ++i) f.Indices[i] = static_cast<uint8_t>(i % 4);
        f.Disposal = disposal;
        // Disposals 1 and 3 make index 0 transparent, while 0 and 2 give -1, an index no pixel
        // has.
        f.TransparentIndex = disposal % 2 ? 0 : -1;
        // Eight rows are just enough for all four GIF interlace passes to carry something: row 0,
        // row 4, rows 2 and 6, then the odd rows.
        f.Interlaced = disposal == 2;
        if (disposal == 3) f.LocalPalette = {0xFFFFFF, 0x808080};
        gif.Frames.push_back(f);
    }
    // Ends at column 30 and row 22, well past both edges of the screen.
    gif.Frames.push_back(qs::test::GifFramePlan::Solid(20, 12, 10, 10, 3));
    Write(out / "gif" / "animated", qs::test::EncodeAnimatedGif(gif));
    // Keeps only the disposal 0 frame, which is neither transparent nor interlaced. With a single
    // frame the GIF target skips its check that looping repeats the first picture.
    gif.Frames.resize(1);
    gif.Loops = false;
    Write(out / "gif" / "single", qs::test::EncodeAnimatedGif(gif));
    // The readable forms: colours as "#RRGGBB", codes by name, bit lists.
    const std::string named = R"([header]
SizeMode = "shrink-random"
BackStyle = "fans"
LogoPosition = "top-right"
BackColor1 = "#FF8000"
LogoTransparentColor = "none"
[[images]]
file = "a.bmp"
CaptionText = "y"
CaptionColor = "#102030"
CaptionStyle = ["bold", "italic"]
ImageFlags = "grey"
ItemSizeMode = "setting"
)";
    Write(out / "manifest" / "named", std::vector<uint8_t>(named.begin(), named.end()));
    std::filesystem::create_directories(out / "metafile");
    // The metafile target is handed bytes without a file name, so these extensions only help
    // whoever browses the folder.
    Write(out / "metafile" / "shapes.wmf", qs::test::MakeWmf());
    Write(out / "metafile" / "shapes.emf", qs::test::MakeEmf());
    Write(out / "metafile" / "bomb.emf", qs::test::MakeEmfBomb());
    return 0;
}
