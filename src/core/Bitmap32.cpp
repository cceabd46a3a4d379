#include "Bitmap32.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace qs {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

void* AllocatePixels(size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages it is plain memory
#endif
    return p;
}

void FreePixels(void* pixels, size_t bytes) {
    if (bytes < kHugePage)
        ::operator delete(pixels);
    else
        std::free(pixels);
}

Bitmap32::Bitmap32(int width, int height) { SetSize(width, height); }

void Bitmap32::SetSize(int width, int height) {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        throw std::length_error("bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                                " out of range");
    if (width == 0 || height == 0) width = height = 0;
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * height, 0u);
}

}  // namespace qs
