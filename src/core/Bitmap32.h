#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Rect.h"

namespace qs {

// Storage of bitmap pixels. Screen-sized buffers (2 MiB and more) are asked for in transparent huge
// pages: the first touch of a fresh 4K bitmap then takes a few page faults instead of thousands,
// which on a virtual machine was ~120 ms against ~10 ms.
void* AllocatePixels(size_t bytes);
void FreePixels(void* pixels, size_t bytes);

template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreePixels(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PixelAllocator<U>&) const { return true; }
};

// A 32-bit bitmap of 0xAARRGGBB pixels, rows top to bottom without padding. A new or resized
// bitmap is all 0x00000000. Sizes are never negative; a 0 x 0 bitmap is valid and empty.
// Not thread-safe: one thread at a time (the transition worker owns its own copies).
class Bitmap32 {
public:
    // Largest side accepted; keeps width * height * 4 far inside size_t and int arithmetic.
    static constexpr int kMaxSide = 32768;

    Bitmap32() = default;
    // A copy owns its pixels, also when the original is over memory owned elsewhere.
    Bitmap32(const Bitmap32& other);
    // A copy into an existing bitmap reuses its memory when it is large enough.
    Bitmap32& operator=(const Bitmap32& other);
    // A moved-from bitmap is empty (0 x 0), never a size without pixels.
    Bitmap32(Bitmap32&& other) noexcept
        : width_(std::exchange(other.width_, 0)),
          height_(std::exchange(other.height_, 0)),
          pixels_(std::move(other.pixels_)),
          data_(std::exchange(other.data_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    Bitmap32& operator=(Bitmap32&& other) noexcept {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        pixels_ = std::move(other.pixels_);
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }
    // Throws std::length_error for a negative size or a side above kMaxSide.
    Bitmap32(int width, int height);

    // A bitmap drawing into width x height pixels that someone else owns (memory shared with a
    // display server), which must outlive it; the pixels keep what they hold. A later SetSize
    // stays in that memory while it is large enough.
    static Bitmap32 Over(uint32_t* pixels, int width, int height);
    // The bitmap draws into memory it does not own.
    bool IsOverForeignMemory() const { return data_ && data_ != pixels_.data(); }

    // Resizes and clears to 0x00000000 (also when the size does not change).
    void SetSize(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    Rect BoundsRect() const { return {0, 0, width_, height_}; }

    uint32_t* Row(int y) { return data_ + static_cast<size_t>(y) * width_; }
    const uint32_t* Row(int y) const { return data_ + static_cast<size_t>(y) * width_; }
    uint32_t* Bits() { return data_; }
    const uint32_t* Bits() const { return data_; }

    uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    void SetPixel(int x, int y, uint32_t argb) { Row(y)[x] = argb; }

    // Same size and pixels.
    bool operator==(const Bitmap32& other) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t, PixelAllocator<uint32_t>> pixels_;
    uint32_t* data_ = nullptr;  // pixels_'s memory, or the foreign memory drawn into
    size_t capacity_ = 0;       // pixels data_ can hold
};

}  // namespace qs
