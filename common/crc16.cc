/*
 * Computes the CRC a byte at a time from a table built at compile time, keeping the state between
 * calls so that pieces chain.
 */
#include "common/crc16.h"

#include <array>

namespace fds {
namespace {

constexpr std::array<std::uint16_t, 256> make_table() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t crc = n;
    // Eight shifts, one per bit of the index: entry 1 becomes 8408 first and ends as 1189.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    table[n] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = make_table();

}  // namespace

void crc16_kermit::add(std::span<const std::uint8_t> bytes) noexcept {
  std::uint16_t crc = state_;
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]);
  }
  state_ = crc;
}

std::uint16_t crc16_kermit_of(std::span<const std::uint8_t> bytes) noexcept {
  crc16_kermit crc;
  crc.add(bytes);
  return crc.value();
}

}  // namespace fds
