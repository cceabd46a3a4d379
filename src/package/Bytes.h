#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qs {

// Little-endian field access on raw record bytes. The package is read and written field by field
// at fixed offsets, so the in-memory layout of our structs never has to match the file.

inline int32_t GetInt32LE(std::span<const uint8_t> bytes, size_t offset) {
    const uint32_t v = uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                       uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
    return static_cast<int32_t>(v);
}

inline uint16_t GetUInt16LE(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline void PutInt32LE(std::span<uint8_t> bytes, size_t offset, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutUInt16LE(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace qs
