// Item composition as `quillcrate render` and the running saver do it, with hostile header and item
// fields: background, picture with flags, mask and size mode, logo and caption on a small screen.
// The fields come from the input; the pictures are small real JPEGs or the input's own bytes. Text
// is rendered by a box renderer that allocates exactly what it is asked for, so an unbounded
// caption raster shows up as a memory failure.
#include <fuzzer/FuzzedDataProvider.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "display/DisplayPipeline.h"
#include "display/PictureReader.h"
#include "display/RandomSource.h"
#include "display/TextRenderer.h"
#include "package/PackageBuilder.h"

namespace {

// Glyphs are solid boxes half the font's height wide; lines are one font height apart.
class BoxText final : public qs::TextRenderer {
public:
    qs::TextExtent Measure(const qs::FontSpec& font, std::string_view text) override {
        int64_t longest = 0, current = 0, lines = 1;
        for (char c : text) {
            if (c == '\n') ++lines, current = 0;
            else if (c != '\r') longest = std::max(longest, ++current);
        }
        return {static_cast<int>(longest * (font.PixelSize / 2)), static_cast<int>(lines * font.PixelSize)};
    }
    qs::TextMask Render(const qs::FontSpec& font, std::string_view text, bool, const qs::Rect& visible) override {
        const qs::TextExtent e = Measure(font, text);
        const qs::Rect part = qs::Rect::FromSize(0, 0, e.Width, e.Height).Intersect(visible);
        // Far more than any screen of this target: a caption raster must be bounded by the screen.
        if (static_cast<int64_t>(part.Width()) * part.Height() > (int64_t{1} << 22)) std::abort();
        qs::TextMask mask{part.Width(), part.Height(),
                          std::vector<uint8_t>(static_cast<size_t>(part.Width()) * part.Height(), 200)};
        mask.Left = part.Left;
        mask.Top = part.Top;
        return mask;
    }
};

std::vector<uint8_t> Jpeg(int width, int height, uint8_t shade) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, shade);
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, pixels.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0);
    std::vector<uint8_t> bytes;
    if (rc == 0) bytes.assign(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// A picture for the package: a small real JPEG (extension ".jpg") or raw input bytes.
std::vector<uint8_t> Picture(FuzzedDataProvider& in, std::string& extension) {
    if (in.ConsumeBool()) {
        extension = ".jpg";
        return Jpeg(in.ConsumeIntegralInRange(1, 48), in.ConsumeIntegralInRange(1, 48), in.ConsumeIntegral<uint8_t>());
    }
    static const char* kExtensions[] = {".jpg", ".gif", ".GIF", ".bmp", ".png", ".avi", ".swf", ".txt", ""};
    extension = in.PickValueInArray(kExtensions);
    return in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 512));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    qs::PackageBuilder b;
    qs::PackageHeader& h = b.Header;
    h.BackColor1 = in.ConsumeIntegral<int32_t>();
    h.BackColor2 = in.ConsumeIntegral<int32_t>();
    h.BackStyle = in.ConsumeIntegral<int32_t>();
    h.BackPictureMode = in.ConsumeIntegral<int32_t>();
    h.RandomBackColors = in.ConsumeIntegral<uint8_t>();
    h.RandomBackStyle = in.ConsumeIntegral<uint8_t>();
    h.RenewBackPerItem = in.ConsumeIntegral<uint8_t>();
    h.LogoPosition = in.ConsumeIntegral<int32_t>();
    h.LogoOffsetX = in.ConsumeIntegral<int32_t>();
    h.LogoOffsetY = in.ConsumeIntegral<int32_t>();
    h.LogoTransparentColor = in.ConsumeIntegral<int32_t>();
    std::string extension;
    if (in.ConsumeBool()) {
        std::vector<uint8_t> logo = Picture(in, extension);
        b.SetSection(qs::Section::Logo, std::move(logo), extension);
    }
    if (in.ConsumeBool()) {
        std::vector<uint8_t> back = Picture(in, extension);
        b.SetSection(qs::Section::BackPicture, std::move(back), extension);
    }
    if (in.ConsumeBool()) b.AddMask(in.ConsumeIntegral<uint8_t>(), Picture(in, extension));

    qs::ItemEntry item;
    item.CaptionPosition = in.ConsumeIntegral<int32_t>();
    item.CaptionColor = in.ConsumeIntegral<int32_t>();
    item.CaptionOffsetX = in.ConsumeIntegral<int32_t>();
    item.CaptionOffsetY = in.ConsumeIntegral<int32_t>();
    item.CaptionBoxColor = in.ConsumeIntegral<int32_t>();
    item.CaptionStyle = in.ConsumeIntegral<int32_t>();
    item.CaptionSize = in.ConsumeIntegral<int32_t>();
    item.CaptionNoBox = in.ConsumeIntegral<int32_t>();
    item.CaptionMultiLine = in.ConsumeIntegral<int32_t>();
    item.CaptionShadow = in.ConsumeIntegral<int32_t>();
    item.ItemSizeMode = in.ConsumeIntegral<int32_t>();
    item.MaskIndex = in.ConsumeIntegralInRange<int32_t>(-2, 2);
    item.ImageFlags = in.ConsumeIntegral<int32_t>();
    item.ItemEffectSpeed = in.ConsumeIntegral<int32_t>();
    item.ItemEffects = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 8));
    item.CaptionText = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 255));
    std::vector<uint8_t> picture = Picture(in, item.Extension);
    b.AddImage(item, std::move(picture));

    const int width = in.ConsumeIntegralInRange(1, 320);
    const int height = in.ConsumeIntegralInRange(1, 240);
    qs::ItemLoadSettings settings;
    settings.Stretch = in.ConsumeIntegral<int32_t>();
    settings.Effect = in.ConsumeBytesAsString(4);
    settings.EffectSpeed = in.ConsumeIntegral<int32_t>();
    settings.Mute = true;

    const std::string show = qs::fuzz::OutputFolder() + "/show";
    try {
        b.WriteShow(show);
    } catch (const std::exception&) {
        return 0;  // fields the builder refuses never reach a package
    }
    auto package = qs::ReadPackage(show);
    if (!package) return 0;
    const qs::PictureReader reader(nullptr);
    BoxText text;
    qs::SeededRandom random(in.ConsumeIntegral<uint32_t>());
    qs::DisplayServices services;
    services.Show = &*package;
    services.ExePath = show;
    services.TempFolder = qs::fuzz::OutputFolder() + "/";
    services.Reader = &reader;
    services.Text = &text;
    services.Random = &random;
    qs::DisplayPipeline pipeline(services);
    try {
        pipeline.StartRun(width, height);
    } catch (const std::exception&) {
        return 0;  // a background picture that cannot be read fails the read, as in the player
    }
    const qs::LoadedItem loaded = pipeline.LoadImage(0, false, settings);
    if (loaded.Status == qs::ItemLoadStatus::Composed &&
        (loaded.Stage.Width() != width || loaded.Stage.Height() != height))
        std::abort();
    return 0;
}
