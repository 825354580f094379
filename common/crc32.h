// CRC-32 as the patch formats and the hash listing use it: the reflected
// polynomial EDB88320, initial value and final xor FFFFFFFF (the one zip,
// PNG and `crc32` compute). Its check value for the ASCII "123456789" is
// CBF43926.
#ifndef COMMON_CRC32_H_
#define COMMON_CRC32_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace fds {

// A running CRC-32: feed it the bytes in order, in pieces of any size.
class crc32 {
 public:
  void add(std::span<const std::uint8_t> bytes) noexcept;
  std::uint32_t value() const noexcept { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

// The CRC-32 of one run of bytes.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) noexcept;

// The CRC-32 of two runs of bytes one after the other, from the CRC-32 of
// each and the second's length, so that the runs of a long file may be
// taken side by side.
std::uint32_t crc32_joined(std::uint32_t first, std::uint32_t second,
                           std::uint64_t second_length) noexcept;

}  // namespace fds

#endif  // COMMON_CRC32_H_
