// Writes seed corpora for the fuzz targets from the package builder: OUT/package_reader/*, OUT/extract/*.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "package/Bytes.h"
#include "package/PackageBuilder.h"

namespace {

std::vector<uint8_t> Text(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>("seed text "[i % 10]);
    return bytes;
}

std::vector<uint8_t> Noise(size_t size, uint32_t x) {
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) x = x * 1103515245 + 12345, b = static_cast<uint8_t>(x >> 16);
    return bytes;
}

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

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
    full.Strings.DefaultEffects = std::string("\x01\x02\x78", 3);
    full.SetSection(qs::Section::FlashControl, Noise(40, 1));
    full.SetSection(qs::Section::PreviewPicture, Noise(30, 2));
    full.SetSection(qs::Section::Logo, Text(200), ".png");
    full.SetSection(qs::Section::BackPicture, Text(300), ".bmp");
    full.SetSection(qs::Section::ExitBanner, Text(100), ".gif");
    qs::ItemEntry entry;
    entry.Extension = ".jpg";
    entry.CaptionText = "caption";
    entry.MaskIndex = 0;
    full.AddImage(entry, Text(500), qs::Compression::Always);
    entry.Extension = ".avi";
    full.AddImage(entry, Noise(64, 3), qs::Compression::Never);
    full.AddMask(1, Text(80));
    full.AddSound(".wav", Noise(50, 4), qs::Compression::Never);
    full.AddMelody(".mid", Text(400));
    Write(out / "package_reader" / "full", full.Build());

    qs::PackageBuilder stored;
    entry.Extension = ".bmp";
    stored.AddImage(entry, Noise(700, 5), qs::Compression::Never);
    Write(out / "package_reader" / "stored", stored.Build());

    // Extraction seeds: 13 bytes of arguments, then the source.
    auto seed = [](bool compressed, uint32_t unpacked, uint32_t packed, uint32_t offset, std::vector<uint8_t> source) {
        std::vector<uint8_t> bytes(13);
        bytes[0] = compressed;
        qs::PutInt32LE(bytes, 1, static_cast<int32_t>(unpacked));
        qs::PutInt32LE(bytes, 5, static_cast<int32_t>(packed));
        qs::PutInt32LE(bytes, 9, static_cast<int32_t>(offset));
        bytes.insert(bytes.end(), source.begin(), source.end());
        return bytes;
    };
    const auto packed = qs::ZlibCompress(Text(2000));
    std::vector<uint8_t> source = Noise(16, 6);
    source.insert(source.end(), packed.begin(), packed.end());
    Write(out / "extract" / "zlib", seed(true, 2000, static_cast<uint32_t>(packed.size()), 16, source));
    Write(out / "extract" / "stored", seed(false, 100, 0, 8, Noise(200, 7)));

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
    Write(out / "manifest" / "full", std::vector<uint8_t>(manifest.begin(), manifest.end()));
    return 0;
}
