#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Rect.h"

struct wl_shm;
struct wl_buffer;

namespace qs {

// Shared memory (a memfd) for a width x height XRGB8888 picture, its pages made at once: faulting
// a screen's worth in page by page while the first picture is copied costs tens of ms. Plain
// memory, so it can be made on another thread while the first item is composed.
class ShmMemory {
public:
    // Every pixel starts as fill. Throws std::runtime_error when the memory cannot be made.
    ShmMemory(int width, int height, uint32_t fill = 0);
    ~ShmMemory();
    ShmMemory(ShmMemory&& o) noexcept;
    ShmMemory& operator=(ShmMemory&&) = delete;
    ShmMemory(const ShmMemory&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t Bytes() const { return bytes_; }
    int Fd() const { return fd_; }
    uint32_t* Pixels() const { return pixels_; }
    // The fd is closed once the compositor has its pool; one pool is made per memory.
    void CloseFd();

    // The compositor may be reading the memory: from the commit of a buffer over it until that
    // buffer's release (for ever when the buffer went first).
    bool Held() const { return held_; }
    void SetHeld(bool held) { held_ = held; }

private:
    int width_, height_;
    size_t bytes_;
    int fd_ = -1;
    uint32_t* pixels_ = nullptr;
    bool held_ = false;
};

// A picture in shared memory that the compositor reads. It is busy from its commit until the
// compositor releases it; while busy it must not be written. The memory may be shared with a
// screen that draws into it (the first picture then goes out without a copy).
class ShmBuffer {
public:
    ShmBuffer(wl_shm* shm, std::shared_ptr<ShmMemory> memory);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* Row(int y) { return memory_->Pixels() + static_cast<size_t>(y) * width_; }
    wl_buffer* Buffer() const { return buffer_; }
    const ShmMemory& Memory() const { return *memory_; }

    bool Busy() const { return busy_; }
    void MarkBusy() {
        busy_ = true;
        memory_->SetHeld(true);
    }
    void Released() {
        busy_ = false;
        memory_->SetHeld(false);
        if (OnReleased) OnReleased();
    }
    std::function<void()> OnReleased;

    // Areas where this buffer lags the picture it shows (changed while it was not the one written).
    std::vector<Rect> Stale;

private:
    int width_, height_;
    std::shared_ptr<ShmMemory> memory_;
    wl_buffer* buffer_ = nullptr;
    bool busy_ = false;
};

}  // namespace qs
