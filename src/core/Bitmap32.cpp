/*
 * Allocates pixel memory and keeps a bitmap's size, data pointer and capacity in step while it is
 * copied, compared, resized or laid over memory it does not own. Copying and resizing share one
 * rule: pixels that fit in capacity_ go where data_ already points, foreign memory included, and a
 * larger count moves the bitmap to storage of its own in pixels_.
 */
#include "Bitmap32.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qs {

// Screen-sized bitmaps are touched page by page the first time they are written; in 2 MiB pages
// that costs a few dozen faults instead of thousands (the kernel grants them only when asked).
namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

void* AllocatePixels(size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    // aligned_alloc wants a multiple of the alignment: 1920 x 1080 pixels are 8294400 bytes,
    // rounded up to 4 pages or 8388608.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages it is plain memory
#endif
    return p;
}

// bytes must be the count given to AllocatePixels, before rounding, since it alone tells which of
// the two allocators the memory came from.
void FreePixels(void* pixels, size_t bytes) {
    if (bytes < kHugePage)
        ::operator delete(pixels);
    else
        std::free(pixels);
}

Bitmap32::Bitmap32(int width, int height) { SetSize(width, height); }

Bitmap32::Bitmap32(const Bitmap32& other) { *this = other; }

Bitmap32& Bitmap32::operator=(const Bitmap32& other) {
    if (this == &other) return *this;
    const size_t count = static_cast<size_t>(other.width_) * other.height_;
    width_ = other.width_;
    height_ = other.height_;
    if (count > capacity_) {
        pixels_ = {};
        pixels_.reserve(count);
        pixels_.assign(other.data_, other.data_ + count);
        data_ = pixels_.data();
        capacity_ = pixels_.size();
    } else if (count) {
        // capacity_ stays as it is, so a later, larger picture may still fit without allocating.
        std::memcpy(data_, other.data_, count * 4);
    }
    return *this;
}

Bitmap32 Bitmap32::Over(uint32_t* pixels, int width, int height) {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        throw std::length_error("bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                                " out of range");
    Bitmap32 bitmap;
    if (width == 0 || height == 0) return bitmap;
    if (!pixels) throw std::invalid_argument("bitmap over no memory");
    bitmap.width_ = width;
    bitmap.height_ = height;
    // pixels_ stays empty, which is how IsOverForeignMemory tells the two cases apart. Over 64 x
    // 48 pixels the capacity is 3072: a resize to 48 x 64 stays here, 100 x 40 does not.
    bitmap.data_ = pixels;
    bitmap.capacity_ = static_cast<size_t>(width) * height;
    return bitmap;
}

bool Bitmap32::operator==(const Bitmap32& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    const size_t count = static_cast<size_t>(width_) * height_;
    return count == 0 || std::memcmp(data_, other.data_, count * 4) == 0;
}

void Bitmap32::SetSize(int width, int height) {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        throw std::length_error("bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                                " out of range");
    // One zero side clears both, so all empty bitmaps compare equal.
    if (width == 0 || height == 0) width = height = 0;
    width_ = width;
    height_ = height;
    const size_t count = static_cast<size_t>(width) * height;
    if (count > capacity_) {
        pixels_ = {};  // the old pixels go before the new ones are allocated
        pixels_.reserve(count);
        pixels_.resize(count);
        data_ = pixels_.data();
        capacity_ = pixels_.size();
        return;  // resize() made them 0
    }
    // Reused memory still holds the previous picture.
    if (count) std::memset(data_, 0, count * 4);
}

}  // namespace qs
