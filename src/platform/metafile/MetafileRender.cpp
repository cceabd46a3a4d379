#include "platform/metafile/MetafileRender.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/QImageBitmap.h"

// libwmf's headers define short macros (U16, L1 ...) that break Qt's headers: they come last.
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace qs {

class Metafile::Reader {
public:
    virtual ~Reader() = default;
    virtual PictureSize Natural() const = 0;
    virtual Bitmap32 Render(PictureSize size) = 0;
};

namespace {

constexpr double kPixelsPerInch = 96.0;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kWhite = 0xFFFFFFFF;

uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
int32_t LeI32(std::span<const uint8_t> b, size_t at) { return static_cast<int32_t>(Le32(b, at)); }

bool IsEmf(std::span<const uint8_t> b) { return b.size() >= 88 && Le32(b, 0) == 1 && Le32(b, 40) == kEmfSignature; }

// Both formats end as SVG drawn over white at the wanted size.
Bitmap32 RenderSvg(const QByteArray& document, PictureSize size, const char* format) {
    EnsureOffscreenGuiApplication();
    QSvgRenderer renderer(document);
    if (!renderer.isValid()) throw PictureError(std::string(format) + ": the converted drawing is not valid SVG");
    QImage image(size.Width, size.Height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw PictureError(std::string(format) + ": no memory for the picture");
    image.fill(kWhite);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, size.Width, size.Height));
    }
    return BitmapFromQImage(image);
}

int SideFromExtent(double extent) {
    const double pixels = std::round(extent);
    if (!(pixels >= 1) || pixels > Bitmap32::kMaxSide) throw PictureError("metafile of unusable size");
    return static_cast<int>(pixels);
}

// WMF converted to SVG by libwmf's SVG device (its raster device leaves ellipses unfilled), over
// the frame of the placeable header when there is one, else over the drawing's own extent.
class WmfReader final : public Metafile::Reader {
public:
    explicit WmfReader(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {
        CheckRecordSize(bytes);
        wmfAPI_Options options{};
        options.function = wmf_svg_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_.Handle, flags, &options) != wmf_E_None) throw PictureError("WMF: libwmf did not start");
        if (wmf_mem_open(api_, bytes_.data(), static_cast<long>(bytes_.size())) != wmf_E_None ||
            wmf_scan(api_, 0, &bbox_) != wmf_E_None)
            throw PictureError("WMF: not a readable Windows metafile");
        const wmfPlaceableMetaHeader& frame = api_->PlaceableMetaHeader;
        if (Le32(bytes, 0) == kPlaceableKey && frame.Inch > 0 && frame.Right > frame.Left && frame.Bottom > frame.Top) {
            // libwmf's device units are points.
            const double toPoints = 72.0 / frame.Inch;
            bbox_.TL = {static_cast<float>(frame.Left * toPoints), static_cast<float>(frame.Top * toPoints)};
            bbox_.BR = {static_cast<float>(frame.Right * toPoints), static_cast<float>(frame.Bottom * toPoints)};
        }
        unsigned int w = 0, h = 0;
        if (wmf_display_size(api_, &w, &h, kPixelsPerInch, kPixelsPerInch) != wmf_E_None)
            throw PictureError("WMF: no picture size");
        natural_ = {SideFromExtent(w), SideFromExtent(h)};
    }
    PictureSize Natural() const override { return natural_; }

    Bitmap32 Render(PictureSize size) override {
        wmf_svg_t* device = WMF_SVG_GetData(api_);
        device->out = wmf_stream_create(api_, nullptr);
        device->bbox = bbox_;
        device->width = static_cast<unsigned>(size.Width);
        device->height = static_cast<unsigned>(size.Height);
        device->flags |= WMF_SVG_INLINE_IMAGES;
        char description[] = "";
        device->Description = description;
        const wmf_error_t played = device->out ? wmf_play(api_, 0, &bbox_) : wmf_E_InsMem;
        char* svg = nullptr;
        unsigned long length = 0;
        if (device->out) wmf_stream_destroy(api_, device->out, &svg, &length);
        // The text belongs to libwmf's allocator: wmf_api_destroy frees it.
        const QByteArray document(svg ? svg : "", svg ? static_cast<qsizetype>(length) : 0);
        if (played != wmf_E_None || document.isEmpty()) throw PictureError("WMF: drawing failed");
        return RenderSvg(document, size, "WMF");
    }

private:
    // libwmf allocates its record buffer by the header's largest record before reading any: a
    // record larger than the whole file is damage (or a bomb), refused before libwmf sees it.
    static void CheckRecordSize(std::span<const uint8_t> bytes) {
        const size_t header = Le32(bytes, 0) == kPlaceableKey ? 22 : 0;
        if (bytes.size() < header + 18) throw PictureError("WMF: file too short");
        const uint32_t maxRecordWords = Le32(bytes, header + 12);
        if (maxRecordWords > bytes.size() / 2) throw PictureError("WMF: damaged header (a record larger than the file)");
    }

    // Owns libwmf's state, so a constructor that throws after wmf_api_create still frees it.
    struct Api {
        wmfAPI* Handle = nullptr;
        ~Api() {
            if (Handle) wmf_api_destroy(Handle);
        }
        wmfAPI* operator->() const { return Handle; }
        operator wmfAPI*() const { return Handle; }
    };

    std::vector<uint8_t> bytes_;
    Api api_;
    wmfD_Rect bbox_{};
    PictureSize natural_;
};

// EMF converted to SVG by libemf2svg at the wanted size, drawn by Qt's SVG renderer.
constexpr size_t kTextPadding = 4096;

class EmfReader final : public Metafile::Reader {
public:
    explicit EmfReader(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {
        // libemf2svg converts text records with iconv and reads past a string that ends at the
        // file's last byte (found by the metafile fuzz target); zeros behind the data end it.
        bytes_.resize(bytes_.size() + kTextPadding, 0);
        // The frame (in 0.01 mm) is the picture's size; the bounds (device pixels) stand in when it is empty.
        const double frameW = static_cast<double>(LeI32(bytes, 32)) - LeI32(bytes, 24);
        const double frameH = static_cast<double>(LeI32(bytes, 36)) - LeI32(bytes, 28);
        if (frameW > 0 && frameH > 0) {
            natural_ = {SideFromExtent(frameW * kPixelsPerInch / 2540), SideFromExtent(frameH * kPixelsPerInch / 2540)};
        } else {
            natural_ = {SideFromExtent(static_cast<double>(LeI32(bytes, 16)) - LeI32(bytes, 8) + 1),
                        SideFromExtent(static_cast<double>(LeI32(bytes, 20)) - LeI32(bytes, 12) + 1)};
        }
    }

    PictureSize Natural() const override { return natural_; }

    Bitmap32 Render(PictureSize size) override {
        generatorOptions options{};
        char svgNamespace[] = "";
        options.nameSpace = svgNamespace;
        options.emfplus = true;
        options.svgDelimiter = true;
        options.imgWidth = size.Width;
        options.imgHeight = size.Height;
        char* svg = nullptr;
        size_t svgLength = 0;
        const int ok = emf2svg(reinterpret_cast<char*>(bytes_.data()), bytes_.size() - kTextPadding, &svg, &svgLength,
                               &options);
        const QByteArray document(svg ? svg : "", svg ? static_cast<qsizetype>(svgLength) : 0);
        std::free(svg);
        if (!ok || document.isEmpty()) throw PictureError("EMF: not a readable enhanced metafile");
        return RenderSvg(document, size, "EMF");
    }

private:
    std::vector<uint8_t> bytes_;
    PictureSize natural_;
};

}  // namespace

Metafile::Metafile(std::span<const uint8_t> bytes) {
    if (IsEmf(bytes)) reader_ = std::make_unique<EmfReader>(bytes);
    else if (bytes.size() >= 18) reader_ = std::make_unique<WmfReader>(bytes);
    else throw PictureError("not a Windows metafile");
}

Metafile::~Metafile() = default;

PictureSize Metafile::Natural() const { return reader_->Natural(); }

Bitmap32 Metafile::Render(PictureSize size) { return reader_->Render(size); }

void EnsureOffscreenGuiApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "quillsaver-metafile";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
}

}  // namespace qs
