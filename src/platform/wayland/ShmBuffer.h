#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/Rect.h"

struct wl_shm;
struct wl_buffer;

namespace qs {

// A width x height XRGB8888 picture in shared memory (a memfd) that the compositor reads. It is
// busy from its commit until the compositor releases it; while busy it must not be written.
class ShmBuffer {
public:
    // Throws std::runtime_error when the memory cannot be made.
    ShmBuffer(wl_shm* shm, int width, int height);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* Row(int y) { return pixels_ + static_cast<size_t>(y) * width_; }
    wl_buffer* Buffer() const { return buffer_; }

    bool Busy() const { return busy_; }
    void MarkBusy() { busy_ = true; }
    void Released() {
        busy_ = false;
        if (OnReleased) OnReleased();
    }
    std::function<void()> OnReleased;

    // Areas where this buffer lags the picture it shows (changed while it was not the one written).
    std::vector<Rect> Stale;

private:
    int width_, height_;
    size_t bytes_;
    uint32_t* pixels_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    bool busy_ = false;
};

}  // namespace qs
