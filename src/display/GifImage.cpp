/*
 * Indexes a GIF once and decodes its frames on demand. FromBytes walks the records with giflib,
 * noting each accepted frame's position, size, timing and transparency but skipping its compressed
 * data. DecodeFrame later opens a fresh giflib decoder on a spliced stream, the file's header
 * followed directly by the wanted frame, and passes palette indices to the caller row by row.
 * Damage after the first image descriptor shortens the animation or a frame instead of rejecting
 * the file.
 */
#include "display/GifImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "core/Bitmap32.h"
#include "display/FileBytes.h"
#include "display/PictureDecoder.h"

namespace qs {
namespace {

// The file as giflib reads it: the header part [0, headerEnd) and then the bytes from `resume` on.
// Reading from the start (resume == headerEnd) walks the whole file; a later resume lets a fresh
// decoder start at one frame's image descriptor.
struct SplicedInput {
    const std::vector<uint8_t>* bytes;
    size_t headerEnd;
    size_t resume;
    size_t position = 0;  // in the spliced stream

    // With headerEnd 781 and resume 5000, stream position 780 is file byte 780 and position 781 is
    // file byte 5000.
    size_t FilePosition() const { return position < headerEnd ? position : resume + (position - headerEnd); }
};

// The giflib read callback. A request that crosses the splice is served in two rounds of the loop,
// one from each part; at the end of the file the count returned falls short, which giflib reports
// as an error.
int ReadSpliced(GifFileType* gif, GifByteType* buffer, int length) {
    auto* in = static_cast<SplicedInput*>(gif->UserData);
    int done = 0;
    while (done < length) {
        const size_t at = in->FilePosition();
        const size_t end = in->position < in->headerEnd ? in->headerEnd : in->bytes->size();
        if (at >= end) break;
        const size_t n = std::min(static_cast<size_t>(length - done), end - at);
        std::memcpy(buffer + done, in->bytes->data() + at, n);
        done += static_cast<int>(n);
        in->position += n;
    }
    return done;
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// giflib keeps the address of `input` as its UserData, so `input` must outlive the handle; callers
// declare it first.
GifHandle Open(SplicedInput& input, int& error) { return GifHandle(DGifOpen(&input, ReadSpliced, &error)); }

uint32_t PaletteColor(const ColorMapObject* map, int index) {
    // A missing table or an index beyond it gives opaque black, so damaged colour data never reads
    // outside the table.
    if (!map || index < 0 || index >= map->ColorCount) return 0xFF000000u;
    const GifColorType& c = map->Colors[index];
    return 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
}

// Swaps red and blue and drops alpha: 0xFF112233 becomes 0x00332211.
int32_t ColorValueOf(uint32_t pixel) {
    return static_cast<int32_t>((pixel >> 16 & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16);
}

// The row order of an interlaced image: every 8th row from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // For a height of 10 the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9.
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    return rows;
}

// The control blocks seen since the last image; they belong to the next one.
struct PendingControl {
    bool seen = false;
    int delayCs = 0;
    int transparentIndex = -1;
    int disposal = 0;
};

bool IsLoopIdentifier(const GifByteType* block) {
    // block[0] is the block's length; testing it first keeps the comparisons inside the block.
    return block && block[0] == 11 &&
           (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
}

// Reads one extension; false at damage.
bool ReadExtension(GifFileType* gif, PendingControl& control, bool& loops) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            // When several control blocks precede one image the longest delay counts, while
            // transparency and disposal come from the last.
            control.delayCs = control.seen ? std::max(control.delayCs, gcb.DelayTime) : gcb.DelayTime;
            control.transparentIndex = gcb.TransparentColor;
            control.disposal = gcb.DisposalMode;
            control.seen = true;
        }
    } else if (code == APPLICATION_EXT_FUNC_CODE && IsLoopIdentifier(block)) {
        loops = true;
    }
    // The remaining sub-blocks must be consumed, whatever the extension was, or the next record
    // type would be read from the middle of its data.
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// Skips the compressed data of the image whose descriptor giflib has just read; false at damage.
bool SkipImageData(GifFileType* gif) {
    // Fetches the raw code blocks without decompressing them, which keeps indexing cheap and
    // leaves giflib at the next record.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

[[noreturn]] void Fail(const std::string& name, int error) {
    const char* text = GifErrorString(error);
    throw PictureError(name + ": " + (text ? text : "damaged GIF"));
}

}  // namespace

std::shared_ptr<const GifImage> GifImage::Read(const std::string& path) {
    return FromBytes(ReadPictureFile(path, kMaxFileBytes), path);
}

std::shared_ptr<const GifImage> GifImage::FromBytes(std::vector<uint8_t> bytes, const std::string& name) {
    std::shared_ptr<GifImage> image(new GifImage());
    image->bytes_ = std::move(bytes);
    // Both bounds at the file's size make the splice vanish: stream and file positions are the
    // same for this walk.
    SplicedInput input{&image->bytes_, image->bytes_.size(), image->bytes_.size()};
    int error = 0;
    GifHandle gif = Open(input, error);
    if (!gif) Fail(name, error);
    // Opening has consumed the signature, screen descriptor and any global colour table. That is 6
    // + 7 + 768 = 781 bytes with 256 colours, the part DecodeFrame replays before a frame.
    image->headerEnd_ = input.position;
    image->backgroundPixel_ = gif->SColorMap ? PaletteColor(gif->SColorMap, gif->SBackGroundColor) : 0xFF000000u;

    PendingControl control;
    bool damaged = false;
    while (!damaged && image->frames_.size() < kMaxFrames) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            damaged = !ReadExtension(gif.get(), control, image->loops_);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        GifFrameInfo frame;
        frame.Offset = input.FilePosition() - 1;  // the separator byte just read
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
        const GifImageDesc& d = gif->Image;
        frame.Left = d.Left;
        frame.Top = d.Top;
        frame.Width = d.Width;
        frame.Height = d.Height;
        frame.Interlaced = d.Interlace;
        // A frame's own colour table takes precedence over the global one; DecodeFrame makes the
        // same choice, so TransparentColor matches the pixels it yields.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (image->frames_.empty()) {
            CheckPictureSize(name, frame.Width, frame.Height);
            if (!map) throw PictureError(name + ": GIF without a colour table");
        } else if (int64_t{frame.Width} * frame.Height > kMaxPicturePixels) {
            break;  // a later frame too large to decode in time ends the animation before it
        }
        frame.TransparentIndex = control.transparentIndex;
        if (frame.TransparentIndex >= 0) {
            frame.TransparentColor = ColorValueOf(PaletteColor(map, frame.TransparentIndex));
            image->transparent_ = true;
        }
        // GIF delays count hundredths of a second, so 7 becomes 70 milliseconds.
        frame.Delay = control.delayCs * 10;
        frame.Disposal = control.disposal;
        // A control block applies to one image; without this reset the next frame would inherit
        // its delay, disposal and transparency.
        control = PendingControl{};
        image->frames_.push_back(frame);
        // The frame is already listed when its data proves damaged, so it stays as the last one
        // and DecodeFrame delivers the rows it can.
        damaged = !SkipImageData(gif.get());
    }
    if (image->frames_.empty()) {
        if (gif->Error != 0 && gif->Error != D_GIF_SUCCEEDED) Fail(name, gif->Error);
        throw PictureError(name + ": GIF without an image");
    }

    // A GIF that declares no screen size is as large as its first frame reaches.
    const GifFrameInfo& first = image->frames_.front();
    int64_t width = gif->SWidth, height = gif->SHeight;
    if (width <= 0 || height <= 0) {
        // A first frame 100 wide at Left 10 gives a screen width of 110.
        width = int64_t{first.Left} + first.Width;
        height = int64_t{first.Top} + first.Height;
    }
    CheckPictureSize(name, width, height);
    if (width > Bitmap32::kMaxSide || height > Bitmap32::kMaxSide)
        throw PictureError(name + ": GIF screen of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels is too wide or too high");
    image->width_ = static_cast<int>(width);
    image->height_ = static_cast<int>(height);
    return image;
}

// Keeps its decoder and buffers local and only reads the image. An index past the last frame
// throws std::out_of_range, while damage just ends the rows early.
void GifImage::DecodeFrame(size_t k, const RowSink& row) const {
    const GifFrameInfo& frame = frames_.at(k);
    if (frame.Left >= width_ || frame.Top >= height_ || frame.Width <= 0 || frame.Height <= 0) return;
    // The saved offset points at the separator byte, so after the header giflib finds an image
    // record next and needs none of the frames between.
    SplicedInput input{&bytes_, headerEnd_, frame.Offset};
    int error = 0;
    GifHandle gif = Open(input, error);
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (!gif || DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE ||
        DGifGetImageDesc(gif.get()) == GIF_ERROR)
        return;

    Palette palette;
    // Entries beyond a short colour table stay opaque black, so any 8-bit index can be looked up.
    std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    for (int i = 0; map && i < std::min(map->ColorCount, 256); ++i) palette[i] = PaletteColor(map, i);

    // One buffer serves all rows; the sink must use or copy the indices before it returns.
    std::vector<uint8_t> indices(static_cast<size_t>(frame.Width));
    for (int y : RowOrder(frame.Height, frame.Interlaced)) {
        // Rows run top to bottom when not interlaced: nothing below the screen needs decoding.
        if (frame.Top + y >= height_) {
            if (!frame.Interlaced) return;
            // An interlaced row off the screen is still decoded, because visible rows may follow
            // it in the stream: on a screen 6 high, row 8 comes before row 4.
            if (DGifGetLine(gif.get(), indices.data(), frame.Width) == GIF_ERROR) return;
            continue;
        }
        if (DGifGetLine(gif.get(), indices.data(), frame.Width) == GIF_ERROR) return;
        row(palette, y, indices.data());
    }
}

}  // namespace qs
