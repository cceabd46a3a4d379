#include "Bitmap32.h"

#include <stdexcept>
#include <string>

namespace qs {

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
