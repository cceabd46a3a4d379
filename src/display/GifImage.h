#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/PackageRecords.h"

namespace qs {

// What the blocks before one GIF image say about it.
struct GifFrameInfo {
    int Left = 0, Top = 0, Width = 0, Height = 0;  // on the GIF's logical screen
    bool Interlaced = false;
    int TransparentIndex = -1;            // palette index that is see-through; -1: none
    int32_t TransparentColor = kNoColor;  // that index's colour as a colour value (0x00BBGGRR)
    int Delay = 0;                        // ms: ten times the largest delay of its control blocks
    int Disposal = 0;                     // 0 unspecified, 1 keep, 2 restore background, 3 restore previous
    size_t Offset = 0;                    // where its image descriptor starts in the file
};

// A GIF read for animation: the file's bytes and an index of its frames, found by walking the
// blocks once without decoding any image. Frames are decoded only when asked for (DecodeFrame), so
// a long animation costs its file size, not its frames at full size. Reading stops quietly at
// damage after the first image, and before a later image larger than kMaxPicturePixels: the frames
// before it stay. Immutable once read; DecodeFrame may be
// called from any one thread at a time per caller (it keeps no state).
class GifImage {
public:
    // Frames after this many are left out: a hostile file cannot make the index huge.
    static constexpr size_t kMaxFrames = 16384;
    // Largest GIF file read.
    static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

    // Throws PictureError naming `path` for a file that cannot be read, is no GIF, has no image,
    // no colour table for its first image, or a screen size out of range.
    static std::shared_ptr<const GifImage> Read(const std::string& path);
    static std::shared_ptr<const GifImage> FromBytes(std::vector<uint8_t> bytes, const std::string& name);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<GifFrameInfo>& Frames() const { return frames_; }
    size_t FrameCount() const { return frames_.size(); }
    // Some frame has a transparent colour.
    bool Transparent() const { return transparent_; }
    // The file has a repeat (NETSCAPE2.0 / ANIMEXTS1.0) block.
    bool Loops() const { return loops_; }
    // The logical screen's background colour, opaque (black without a global colour table).
    uint32_t BackgroundPixel() const { return backgroundPixel_; }

    // 256 opaque pixels: the frame's colour table, entries past its end black.
    using Palette = uint32_t[256];
    // Decodes frame k's colour indices: row(palette, y, indices) for each row y (0 .. Height - 1 of
    // the frame, in file order) that is on the logical screen. A damaged image ends quietly after
    // the rows decoded before the damage. k must be below FrameCount().
    using RowSink = std::function<void(const Palette& palette, int y, const uint8_t* indices)>;
    void DecodeFrame(size_t k, const RowSink& row) const;

private:
    GifImage() = default;

    std::vector<uint8_t> bytes_;
    size_t headerEnd_ = 0;  // end of the header, screen descriptor and global colour table
    int width_ = 0, height_ = 0;
    std::vector<GifFrameInfo> frames_;
    bool transparent_ = false;
    bool loops_ = false;
    uint32_t backgroundPixel_ = 0xFF000000u;
};

}  // namespace qs
