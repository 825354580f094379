// The CRC a disk drive writes behind a block, made as its shift register
// makes it, bit by bit and without a table: the tests hold the programs'
// CRC-16 against it.
#ifndef TESTS_SUPPORT_DRIVE_CRC_H_
#define TESTS_SUPPORT_DRIVE_CRC_H_

#include <cstdint>
#include <span>
#include <vector>

namespace test_support {

// The register starts at 8000, takes the block's bits low bit first and then
// sixteen zero bits; each bit shifted out folds the reflected polynomial 8408
// in.
inline std::uint16_t drive_register_crc(std::span<const std::uint8_t> block) {
  std::uint32_t reg = 0x8000;
  std::vector<std::uint8_t> bytes(block.begin(), block.end());
  bytes.insert(bytes.end(), {0, 0});
  for (const std::uint8_t byte : bytes) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool out = reg & 1;
      reg = (reg >> 1) | (((byte >> bit) & 1u) << 15);
      if (out) reg ^= 0x8408;
    }
  }
  return static_cast<std::uint16_t>(reg);
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_DRIVE_CRC_H_
