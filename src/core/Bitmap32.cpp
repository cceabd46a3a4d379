#include "Bitmap32.h"

#include <cstdlib>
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
    const size_t count = static_cast<size_t>(width) * height;
    if (count > pixels_.capacity()) {
        pixels_ = {};  // the old pixels go before the new ones are allocated
        pixels_.reserve(count);
    }
    pixels_.assign(count, 0u);
}

}  // namespace qs
