// CRC-16/KERMIT, the CRC a disk drive writes behind every block: the
// reflected polynomial 8408, initial value 0, no final xor. Its check value
// for the ASCII "123456789" is 2189.
#ifndef COMMON_CRC16_H_
#define COMMON_CRC16_H_

#include <cstdint>
#include <span>

namespace fds {

// A running CRC-16/KERMIT: feed it the bytes in order, in pieces of any size.
class crc16_kermit {
 public:
  void add(std::span<const std::uint8_t> bytes) noexcept;
  std::uint16_t value() const noexcept { return state_; }

 private:
  std::uint16_t state_ = 0;
};

// The CRC-16/KERMIT of one run of bytes.
std::uint16_t crc16_kermit_of(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace fds

#endif  // COMMON_CRC16_H_
