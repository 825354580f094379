// Little-endian numbers in bytes, as the disk format and the patch formats
// store them.
#ifndef COMMON_LITTLE_ENDIAN_H_
#define COMMON_LITTLE_ENDIAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fds {

// REQUIRES: offset + 2 <= bytes.size().
inline std::uint16_t get_le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The two bytes of `value`, low byte first.
constexpr std::array<std::uint8_t, 2> le16_bytes(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

// REQUIRES: offset + 2 <= bytes.size().
inline void put_le16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  const auto field = le16_bytes(value);
  bytes[offset] = field[0];
  bytes[offset + 1] = field[1];
}

}  // namespace fds

#endif  // COMMON_LITTLE_ENDIAN_H_
