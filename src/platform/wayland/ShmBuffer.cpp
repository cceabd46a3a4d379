#include "platform/wayland/ShmBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace qs {

namespace {

const wl_buffer_listener kBufferListener = {
    .release = [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->Released(); },
};

}  // namespace

ShmMemory::ShmMemory(int width, int height, uint32_t fill)
    : width_(width), height_(height), bytes_(static_cast<size_t>(width) * height * 4) {
    if (width <= 0 || height <= 0) throw std::runtime_error("empty surface buffer");
    fd_ = ::memfd_create("quillsaver-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
    if (::ftruncate(fd_, static_cast<off_t>(bytes_)) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot size a " + std::to_string(width) + "x" + std::to_string(height) + " buffer");
    }
    // The compositor may not shrink what it maps.
    ::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    void* memory = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (memory == MAP_FAILED) {
        ::close(fd_);
        throw std::runtime_error("cannot map a surface buffer");
    }
    pixels_ = static_cast<uint32_t*>(memory);
    // Written through once here (black), on the thread that makes the memory: the first writes to
    // fresh pages cost far more than later ones (a 4K frame's first copy took 50 ms, the next 2 ms
    // here, even after MAP_POPULATE), and the first picture's copy should not pay that.
    if (fill == 0)
        std::memset(pixels_, 0, bytes_);
    else
        std::fill_n(pixels_, bytes_ / 4, fill);
}

ShmMemory::ShmMemory(ShmMemory&& o) noexcept
    : width_(o.width_), height_(o.height_), bytes_(o.bytes_), fd_(std::exchange(o.fd_, -1)),
      pixels_(std::exchange(o.pixels_, nullptr)), held_(o.held_) {}

ShmMemory::~ShmMemory() {
    if (pixels_) ::munmap(pixels_, bytes_);
    CloseFd();
}

void ShmMemory::CloseFd() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

ShmBuffer::ShmBuffer(wl_shm* shm, std::shared_ptr<ShmMemory> memory)
    : width_(memory->Width()), height_(memory->Height()), memory_(std::move(memory)) {
    if (memory_->Fd() < 0) throw std::runtime_error("surface memory already handed to the compositor");
    wl_shm_pool* pool = wl_shm_create_pool(shm, memory_->Fd(), static_cast<int32_t>(memory_->Bytes()));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width_, height_, width_ * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    memory_->CloseFd();
    wl_buffer_add_listener(buffer_, &kBufferListener, this);
}

// A buffer destroyed while busy leaves its memory held: the compositor may still show it.
ShmBuffer::~ShmBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
}

}  // namespace qs
