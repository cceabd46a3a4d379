/*
 * Decodes encoded pictures held in memory into a RasterImage: packed 8-bit RGB or RGBA rows, the
 * ICC profile where one is found, and whether colour was subsampled. Failures are thrown as
 * PictureError, but an unreadable profile only leaves Icc empty. HEIF and JPEG XL are turned
 * upright by their libraries unless keepOrientation is set; WebP and TIFF only report Orientation,
 * and ApplyOrientation makes such a turn as a separate step. Decoders may run on several threads,
 * so the first HEIF conversion is serialised and TIFF error text is kept per thread.
 */
#include "ImportDecoders.h"

#include <jxl/decode.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <zlib.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>

#include "display/PictureDecoder.h"

namespace qs::tool {
namespace {

// The release function is part of the type, so an Owned pointer needs no stored function pointer.
// Handles that a C library returns through a raw pointer are wrapped right after the call, so a
// later throw still frees them.
template <class T, auto Free>
struct Deleter {
    void operator()(T* p) const {
        if (p) Free(p);
    }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// The caller must have checked that four bytes are there. Each byte is widened before the shift
// because a top byte of 0x80 or more would not fit a signed int.
uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A picture without an alpha channel counts as opaque.
bool AllOpaque(const RasterImage& image) {
    if (image.Channels != 4) return true;
    for (size_t i = 3; i < image.Pixels.size(); i += 4)
        if (image.Pixels[i] != 0xFF) return false;
    return true;
}

// RGBA whose alpha is all 255 becomes RGB: it goes into the package as a JPEG.
void DropOpaqueAlpha(RasterImage& image) {
    if (image.Channels != 4 || !AllOpaque(image)) return;
    const size_t pixels = static_cast<size_t>(image.Width) * image.Height;
    // Packs in place from the front. Pixel 1 moves from bytes 4..6 to 3..5, so source and target
    // overlap and memcpy would not do; a target never reaches a pixel still to be read.
    for (size_t i = 0; i < pixels; ++i) std::memmove(&image.Pixels[i * 3], &image.Pixels[i * 4], 3);
    image.Pixels.resize(pixels * 3);
    image.Channels = 3;
}

// Width, Height and Channels must be set before the call. The stride may be larger than a row, and
// the padding at the end of each source row is left out.
void CopyRows(RasterImage& image, const uint8_t* rows, size_t stride) {
    const size_t row = static_cast<size_t>(image.Width) * image.Channels;
    image.Pixels.resize(row * image.Height);
    for (int y = 0; y < image.Height; ++y) std::memcpy(&image.Pixels[row * y], rows + stride * y, row);
}

// ---- HEIF / AVIF

// The first hvcC or av1C box says how the coded picture holds its colour; a picture coded 4:4:4 is
// written 4:4:4 again. An unknown layout counts as subsampled.
bool HeifSubsampled(std::span<const uint8_t> file) {
    // Searches for the box name byte by byte instead of walking the box tree, within the first
    // MiB. The bound i + 20 covers the furthest byte read below, which is i + 4 + 16.
    for (size_t i = 4; i + 20 < file.size() && i < (size_t{1} << 20); ++i) {
        // The low two bits of byte 16 of the HEVC configuration are the chroma format, where 3
        // means 4:4:4.
        if (std::memcmp(&file[i], "hvcC", 4) == 0) return (file[i + 4 + 16] & 0x03) != 3;
        // In byte 2 of the AV1 configuration, 0x08 and 0x04 flag horizontal and vertical
        // subsampling; either one counts.
        if (std::memcmp(&file[i], "av1C", 4) == 0) return (file[i + 4 + 2] & 0x0C) != 0;
    }
    return true;
}

void HeifCheck(heif_error e) {
    if (e.code != heif_error_Ok) throw PictureError(std::string(e.message ? e.message : "cannot be decoded"));
}

// libheif up to 1.16 fills its table of colour conversions on the first conversion without a lock,
// so two pictures decoded at once at the start of a build could corrupt the heap. Decodes run one
// at a time until one has converted; after that the table is only read.
class FirstHeifConversion {
public:
    // Takes the lock only while no conversion has succeeded. A thread that waited here still goes
    // on to decode normally, holding the lock until this object is destroyed.
    FirstHeifConversion() {
        if (!done_.load(std::memory_order_acquire)) lock_ = std::unique_lock(mutex_);
    }
    // The release store pairs with the acquire load in the constructor, so a thread that skips the
    // lock sees the finished table. When a decode throws, this is not reached and the next decode
    // still runs alone.
    void Converted() { done_.store(true, std::memory_order_release); }

private:
    static inline std::mutex mutex_;
    static inline std::atomic<bool> done_{false};
    std::unique_lock<std::mutex> lock_;
};

}  // namespace

RasterImage DecodeHeif(std::span<const uint8_t> file, bool keepOrientation) {
    Owned<heif_context, heif_context_free> context(heif_context_alloc());
    if (!context) throw PictureError("libheif could not start");
    // libheif reads from the caller's bytes without copying them, so file must stay alive as long
    // as the context.
    HeifCheck(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr));
    heif_image_handle* rawHandle = nullptr;
    HeifCheck(heif_context_get_primary_image_handle(context.get(), &rawHandle));
    Owned<heif_image_handle, heif_image_handle_release> handle(rawHandle);
    // The size is checked here, before the decode allocates its planes.
    CheckPictureSize("HEIF", heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());

    Owned<heif_decoding_options, heif_decoding_options_free> options(heif_decoding_options_alloc());
    // The orientation is part of the container's transformations, so keeping it means skipping all
    // of them.
    options->ignore_transformations = keepOrientation ? 1 : 0;
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    {
        // The inner scope ends the lock right after the decode; the copying below can run in
        // parallel.
        FirstHeifConversion first;
        HeifCheck(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                                    alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()));
        first.Converted();
    }
    Owned<heif_image, heif_image_release> image(rawImage);

    RasterImage out;
    out.Channels = alpha ? 4 : 3;
    // The size is read again from the decoded image, because it can differ from the handle's when
    // transformations are ignored.
    out.Width = heif_image_get_width(image.get(), heif_channel_interleaved);
    out.Height = heif_image_get_height(image.get(), heif_channel_interleaved);
    CheckPictureSize("HEIF", out.Width, out.Height);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // A stride shorter than a row would make CopyRows read beyond the row's data.
    if (!plane || stride < out.Width * out.Channels) throw PictureError("libheif gave no picture");
    CopyRows(out, plane, static_cast<size_t>(stride));

    if (const size_t size = heif_image_handle_get_raw_color_profile_size(handle.get())) {
        out.Icc.resize(size);
        // A profile that cannot be read is dropped and the picture is kept.
        if (heif_image_handle_get_raw_color_profile(handle.get(), out.Icc.data()).code != heif_error_Ok) out.Icc.clear();
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok && nclx) {
        // The values are copied because the nclx structure is freed just below.
        out.Nclx = NclxColour{{nclx->color_primary_red_x, nclx->color_primary_red_y},
                              {nclx->color_primary_green_x, nclx->color_primary_green_y},
                              {nclx->color_primary_blue_x, nclx->color_primary_blue_y},
                              {nclx->color_primary_white_x, nclx->color_primary_white_y},
                              static_cast<int>(nclx->color_primaries),
                              static_cast<int>(nclx->transfer_characteristics)};
        heif_nclx_color_profile_free(nclx);
    }
    out.Subsampled = HeifSubsampled(file);
    if (alpha) DropOpaqueAlpha(out);
    return out;
}

// ---- WebP

RasterImage DecodeWebp(std::span<const uint8_t> file, bool keepOrientation) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK)
        throw PictureError("not a WebP picture, or a damaged one");
    // Checked from the header, before the animation decoder allocates its canvas.
    CheckPictureSize("WebP", features.width, features.height);
    // Only points at the file; the decoder and its demuxer read these bytes until they are
    // destroyed.
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw PictureError("libwebp could not start");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    Owned<WebPAnimDecoder, WebPAnimDecoderDelete> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) throw PictureError("damaged WebP picture");
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) throw PictureError("damaged WebP picture");
    CheckPictureSize("WebP", info.canvas_width, info.canvas_height);
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The first call gives the first frame already composed on the full canvas. The canvas belongs
    // to the decoder, so CopyRows has to take its rows before the decoder goes.
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
        throw PictureError("damaged WebP picture (its picture data cannot be decoded)");

    RasterImage out;
    out.Width = static_cast<int>(info.canvas_width);
    out.Height = static_cast<int>(info.canvas_height);
    out.Channels = 4;
    CopyRows(out, canvas, static_cast<size_t>(out.Width) * 4);
    out.Animated = info.frame_count > 1;
    // Lossless WebP keeps colour at full resolution; lossy WebP is always 4:2:0.
    out.Subsampled = features.format != 2;

    // The demuxer belongs to the decoder and must not be deleted here; only the chunk iterators
    // are released.
    const WebPDemuxer* demux = WebPAnimDecoderGetDemuxer(decoder.get());
    WebPChunkIterator chunk{};
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        // The chunk points into the file's data, so the profile is copied out.
        out.Icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (!keepOrientation && WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        // The pixels stay as stored; this only records the turn. With keepOrientation the field is
        // left at its default.
        out.Orientation = ExifBlockOrientation({chunk.chunk.bytes, chunk.chunk.size});
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    DropOpaqueAlpha(out);
    return out;
}

// ---- JPEG XL

RasterImage DecodeJxl(std::span<const uint8_t> file, bool keepOrientation) {
    Owned<JxlDecoder, JxlDecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    if (!decoder) throw PictureError("libjxl could not start");
    JxlDecoder* d = decoder.get();
    if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(d, keepOrientation ? JXL_TRUE : JXL_FALSE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d, file.data(), file.size()) != JXL_DEC_SUCCESS)
        throw PictureError("libjxl could not start");
    // The whole file was handed over at once. Closing the input tells the decoder that nothing
    // more will come, so a cut file ends in an error here instead of a wait.
    JxlDecoderCloseInput(d);
    RasterImage out;
    // The last value asks for no row alignment, so rows come packed and the size check below can
    // expect exactly width times height times 4.
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // Each pass handles one event. For a sound picture they arrive as basic info, colour encoding,
    // request for an output buffer, then the full image; events that are not handled just go round
    // again.
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(d);
        if (status == JXL_DEC_ERROR) throw PictureError("damaged JPEG XL picture");
        if (status == JXL_DEC_NEED_MORE_INPUT) throw PictureError("the JPEG XL picture is cut short");
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info{};
            if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) throw PictureError("damaged JPEG XL picture");
            // Has to come before the output buffer is sized from the same header.
            CheckPictureSize("JPEG XL", info.xsize, info.ysize);
            out.Animated = info.have_animation;
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            size_t size = 0;
            // The target is the profile of the pixels as they are handed out, which is the one
            // that must travel with them. If there is none, Icc stays empty.
            if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS && size) {
                out.Icc.resize(size);
                if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, out.Icc.data(), size) !=
                    JXL_DEC_SUCCESS)
                    out.Icc.clear();
            }
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            JxlBasicInfo info{};
            JxlDecoderGetBasicInfo(d, &info);
            // Turned by the decoder: the output has the upright size.
            const bool swapped = !keepOrientation && info.orientation >= JXL_ORIENT_TRANSPOSE;
            out.Width = static_cast<int>(swapped ? info.ysize : info.xsize);
            out.Height = static_cast<int>(swapped ? info.xsize : info.ysize);
            out.Channels = 4;
            size_t size = 0;
            if (JxlDecoderImageOutBufferSize(d, &format, &size) != JXL_DEC_SUCCESS ||
                size != static_cast<size_t>(out.Width) * out.Height * 4)
                throw PictureError("damaged JPEG XL picture");
            out.Pixels.resize(size);
            // The decoder keeps this pointer and writes to it during later passes, so Pixels must
            // not be resized until the full image event.
            if (JxlDecoderSetImageOutBuffer(d, &format, out.Pixels.data(), size) != JXL_DEC_SUCCESS)
                throw PictureError("damaged JPEG XL picture");
        } else if (status == JXL_DEC_FULL_IMAGE || status == JXL_DEC_SUCCESS) {
            break;  // the first frame is the picture
        }
    }
    // Decoding can end in success without a frame, and then no buffer was ever requested.
    if (out.Pixels.empty()) throw PictureError("the JPEG XL file holds no picture");
    out.Subsampled = false;
    DropOpaqueAlpha(out);
    return out;
}

// ---- TIFF

namespace {

// The libtiff handlers are set for the whole process, but each thread keeps its own message, so
// pictures decoded side by side do not mix their errors.
thread_local std::string tiffError;

// Keeps only the latest message, cut to 511 characters, for DecodeTiff to add to its exception.
void TiffErrorHandler(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    tiffError = text;
    (void)module;
}

void TiffWarningHandler(const char*, const char*, va_list) {}

// libtiff reads through these from memory.
struct TiffMemory {
    std::span<const uint8_t> Bytes;
    toff_t At = 0;
};

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* m = static_cast<TiffMemory*>(h);
    // libtiff may seek beyond the end; the subtraction would wrap there, so such a position counts
    // as having nothing left.
    const toff_t left = m->At < m->Bytes.size() ? m->Bytes.size() - m->At : 0;
    const auto n = static_cast<size_t>(std::min<toff_t>(left, static_cast<toff_t>(size)));
    std::memcpy(buffer, m->Bytes.data() + m->At, n);
    m->At += n;
    return static_cast<tmsize_t>(n);
}
// The picture is opened for reading only, so a write is answered with failure.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    const toff_t base = whence == SEEK_CUR ? m->At : whence == SEEK_END ? m->Bytes.size() : 0;
    // toff_t is unsigned, so a backward seek arrives as a huge offset and the sum wraps round to
    // the right position.
    m->At = base + offset;
    return m->At;
}
// Nothing to release: the TiffMemory lives on DecodeTiff's stack.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->Bytes.size(); }
// 0 means that the data cannot be mapped, which leaves libtiff with TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

}  // namespace

RasterImage DecodeTiff(std::span<const uint8_t> file, bool keepOrientation) {
    // A function-local static, so the handlers are installed exactly once even when several
    // threads decode their first TIFF together.
    static const bool quiet = [] {
        TIFFSetErrorHandler(TiffErrorHandler);
        TIFFSetWarningHandler(TiffWarningHandler);
        return true;
    }();
    (void)quiet;
    // Removes the message of an earlier picture on this thread, which would otherwise show up in
    // this one's error.
    tiffError.clear();
    // Declared before tiff so that it is destroyed after it: TIFFClose still gets this object as
    // its handle.
    TiffMemory memory{file};
    Owned<TIFF, TIFFClose> tiff(TIFFClientOpen("picture", "rm", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                               TiffSize, TiffMap, TiffUnmap));
    if (!tiff) throw PictureError("not a TIFF picture, or a damaged one" + (tiffError.empty() ? "" : " (" + tiffError + ")"));
    uint32_t width = 0, height = 0;
    // A missing tag leaves the 0 set above, and that is what CheckPictureSize then gets.
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    CheckPictureSize("TIFF", width, height);
    uint16_t orientation = ORIENTATION_TOPLEFT, extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Only the first extra sample is looked at. Other kinds of extra sample are not alpha, and
    // such a picture is treated as opaque.
    const bool alpha = extraCount > 0 && extraTypes &&
                       (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    if (orientation < 1 || orientation > 8) orientation = 1;

    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    // libtiff's reader only flips (it takes 5 .. 8 as 1 .. 4): asked for the file's own flip it
    // returns the rows as stored, and the whole turn is made here.
    const int flip = orientation <= 4 ? orientation : orientation - 4;
    // Orientation 6, for example, is requested as 2. The final 0 tells libtiff not to stop at the
    // first read error, so a partly damaged picture can still come through.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), flip, 0))
        throw PictureError("damaged TIFF picture" + (tiffError.empty() ? "" : " (" + tiffError + ")"));

    RasterImage out;
    out.Width = static_cast<int>(width);
    out.Height = static_cast<int>(height);
    out.Channels = 4;
    out.Pixels.resize(raster.size() * 4);
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t p = raster[i];
        uint8_t* q = &out.Pixels[i * 4];
        const unsigned a = alpha ? TIFFGetA(p) : 255;
        // The RGBA reader hands colours premultiplied by alpha.
        const auto straight = [a](unsigned c) { return static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)); };
        // Undoes the premultiplication with rounding: c = 64 at a = 128 gives (64 * 255 + 64) /
        // 128 = 128. Alpha 0 gives black, which also avoids a division by zero, and min catches a
        // colour above its alpha.
        q[0] = straight(TIFFGetR(p));
        q[1] = straight(TIFFGetG(p));
        q[2] = straight(TIFFGetB(p));
        q[3] = static_cast<uint8_t>(a);
    }
    uint32_t iccSize = 0;
    void* icc = nullptr;
    // The profile memory belongs to libtiff and goes with tiff, hence the copy.
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize)
        out.Icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccSize);
    out.Subsampled = false;
    // The rows are still as stored; this value tells which turn ApplyOrientation has to make.
    out.Orientation = keepOrientation ? 1 : orientation;
    DropOpaqueAlpha(out);
    return out;
}

// ---- PNG

std::vector<uint8_t> PngIccProfile(std::span<const uint8_t> png) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return {};
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so even an empty
    // one takes 12 bytes.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = Be32(&png[at]);
        // Written as a subtraction so that a huge length cannot overflow; the loop condition keeps
        // the right side from going below zero.
        if (length > png.size() - at - 12) return {};
        const uint8_t* type = &png[at + 4];
        // The profile has to come before the picture data, so the search ends here.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return {};
        if (std::memcmp(type, "iCCP", 4) == 0) {
            const uint8_t* data = &png[at + 8];
            const size_t name = std::find(data, data + length, 0) - data;
            // The data is a zero-terminated name, one byte for the compression method, then the
            // zlib stream. Without a terminator name equals length and the chunk is refused.
            if (name + 2 > length) return {};
            std::vector<uint8_t> profile(size_t{4} << 20);
            uLongf size = profile.size();
            // A profile that unpacks to more than the 4 MiB buffer fails here and counts as none.
            if (uncompress(profile.data(), &size, data + name + 2, length - name - 2) != Z_OK) return {};
            profile.resize(size);
            return profile;
        }
        // An IHDR of 13 bytes at offset 8 leads to the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return {};
}

int PngBitDepth(std::span<const uint8_t> png) {
    // 33 bytes are the signature and a whole IHDR chunk. The depth, in bits per channel, follows
    // length, type, width and height: 8 + 4 * 4 = 24. The result 0 means no header.
    if (png.size() < 33 || std::memcmp(&png[12], "IHDR", 4) != 0) return 0;
    return png[24];
}

RasterImage DecodePng(std::span<const uint8_t> file, bool) {
    QImage image;
    if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "PNG"))
        throw PictureError("not a PNG picture, or a damaged one");
    CheckPictureSize("PNG", image.width(), image.height());
    RasterImage out;
    out.Width = image.width();
    out.Height = image.height();
    out.Channels = image.hasAlphaChannel() ? 4 : 3;
    image = image.convertToFormat(out.Channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // QImage pads its rows to four bytes: five RGB pixels take 15 bytes but bytesPerLine is 16.
    CopyRows(out, image.constBits(), static_cast<size_t>(image.bytesPerLine()));
    // Taken from the file's own bytes, not from the QImage.
    out.Icc = PngIccProfile(file);
    out.Subsampled = false;
    DropOpaqueAlpha(out);
    return out;
}

// ---- JPEG

std::vector<uint8_t> JpegIccProfile(std::span<const uint8_t> jpeg) {
    static constexpr char kIcc[] = "ICC_PROFILE";  // with its terminating zero: 12 bytes
    std::vector<std::vector<uint8_t>> chunks;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
    for (size_t at = 2; at + 4 <= jpeg.size();) {
        if (jpeg[at] != 0xFF) return {};
        const uint8_t marker = jpeg[at + 1];
        // A marker may be preceded by extra 0xFF fill bytes, which are stepped over one at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Start of scan or end of image: the header segments are over.
        if (marker == 0xDA || marker == 0xD9) break;
        const uint16_t length = Be16(&jpeg[at + 2]);
        // The stored length counts its own two bytes, so anything below 2 is malformed.
        if (length < 2 || at + 2 + length > jpeg.size()) return {};
        const uint8_t* data = &jpeg[at + 4];
        const size_t size = length - 2u;
        // 14 bytes are the 12 of the identifier plus sequence number and count; a segment must
        // hold at least one byte of profile beyond them.
        if (marker == 0xE2 && size > 14 && std::memcmp(data, kIcc, 12) == 0) {
            const size_t sequence = data[12], count = data[13];
            if (sequence == 0 || count == 0 || sequence > count) return {};
            if (chunks.size() < count) chunks.resize(count);
            // Placed by its number, counted from 1, so the segments may come in any order. The
            // checks above keep the index inside chunks.
            chunks[sequence - 1].assign(data + 14, data + size);
        }
        at += 2 + length;
    }
    std::vector<uint8_t> profile;
    for (const auto& chunk : chunks) {
        // A gap in the sequence makes the whole profile unusable.
        if (chunk.empty()) return {};
        profile.insert(profile.end(), chunk.begin(), chunk.end());
    }
    return profile;
}

RasterImage DecodeJpeg(std::span<const uint8_t> file, bool) {
    Owned<void, tjDestroy> decoder(tjInitDecompress());
    if (!decoder) throw PictureError("libjpeg could not start");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), file.data(), file.size(), &width, &height, &subsampling, &colorspace) != 0)
        throw PictureError(tjGetErrorStr2(decoder.get()));
    // The output below is RGB, and four-colour pictures are refused instead of converted.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) throw PictureError("CMYK JPEG");
    CheckPictureSize("JPEG", width, height);
    RasterImage out;
    out.Width = width;
    out.Height = height;
    out.Channels = 3;
    out.Pixels.resize(static_cast<size_t>(width) * height * 3);
    // A failure counts only when it is fatal; after a mere warning the picture is kept as decoded.
    // The pitch of 0 means packed rows.
    if (tjDecompress2(decoder.get(), file.data(), file.size(), out.Pixels.data(), width, 0, height, TJPF_RGB,
                      TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(decoder.get()) == TJERR_FATAL)
        throw PictureError(tjGetErrorStr2(decoder.get()));
    out.Icc = JpegIccProfile(file);
    // Grayscale has no colour planes that could have been reduced.
    out.Subsampled = subsampling != TJSAMP_444 && subsampling != TJSAMP_GRAY;
    return out;
}

// ---- Orientation

void ApplyOrientation(RasterImage& image, int orientation) {
    // 1 is upright already, and values outside 1 to 8 are ignored.
    if (orientation <= 1 || orientation > 8) return;
    const int w = image.Width, h = image.Height, c = image.Channels;
    const bool swap = orientation >= 5;
    const int tw = swap ? h : w, th = swap ? w : h;
    std::vector<uint8_t> turned(image.Pixels.size());
    for (int y = 0; y < th; ++y) {
        uint8_t* row = &turned[static_cast<size_t>(y) * tw * c];
        for (int x = 0; x < tw; ++x) {
            int sx = x, sy = y;  // the stored pixel shown at (x, y)
            // Walks the target and looks up the source. For orientation 6 and a stored 4 x 3
            // picture the target is 3 x 4, and its top left (0, 0) comes from (0, 2), the stored
            // bottom left: a quarter turn clockwise.
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x, sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = h - 1 - x; break;
                case 7: sx = w - 1 - y, sy = h - 1 - x; break;
                case 8: sx = w - 1 - y, sy = x; break;
            }
            std::memcpy(row + static_cast<size_t>(x) * c, &image.Pixels[(static_cast<size_t>(sy) * w + sx) * c], c);
        }
    }
    // The size must change together with the pixels. image.Orientation is left as it was, so
    // calling again with it would turn the picture once more.
    image.Pixels = std::move(turned);
    image.Width = tw;
    image.Height = th;
}

int ExifBlockOrientation(std::span<const uint8_t> exif) {
    // WebP may start its EXIF chunk with the JPEG "Exif\0\0" prefix.
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
    if (exif.size() < 8) return 1;
    const bool big = exif[0] == 'M' && exif[1] == 'M';
    // The block opens with "MM" for big-endian or "II" for little-endian numbers. Anything else
    // gives 1, as does every other malformed case here.
    if (!big && !(exif[0] == 'I' && exif[1] == 'I')) return 1;
    const auto u16 = [&](size_t at) { return big ? Be16(&exif[at]) : static_cast<uint16_t>(exif[at] | exif[at + 1] << 8); };
    const auto u32 = [&](size_t at) {
        return big ? Be32(&exif[at])
                   : uint32_t{exif[at]} | uint32_t{exif[at + 1]} << 8 | uint32_t{exif[at + 2]} << 16 | uint32_t{exif[at + 3]} << 24;
    };
    // Offsets count from the byte order mark, which is why the prefix had to be cut off first.
    const size_t ifd = u32(4);
    if (ifd + 2 > exif.size()) return 1;
    const size_t count = u16(ifd);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + i * 12;
        // The entry count comes from the file and may promise more entries than there are bytes.
        if (entry + 12 > exif.size()) return 1;
        if (u16(entry) == 0x0112) {
            // The 16-bit value sits at the start of the entry's four-byte value field in either
            // byte order, so reading it at offset 8 works for both.
            const int value = u16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

}  // namespace qs::tool
