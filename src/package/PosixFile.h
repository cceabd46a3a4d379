#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qs {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();

private:
    int fd_ = -1;
};

// Opens a file read-only (close-on-exec). Invalid on failure, errno set.
UniqueFd OpenForReading(const std::string& path);

// Reads exactly size bytes at offset; false on an error or on reaching the end first.
bool ReadExactAt(int fd, void* buffer, size_t size, int64_t offset);

// Writes all size bytes (retrying short writes); false on an error.
bool WriteAll(int fd, const void* buffer, size_t size);

// The text of errno, for messages.
std::string ErrnoText(int error);

}  // namespace qs
