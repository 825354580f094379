#include "disk_format/qd_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/crc16.h"
#include "tests/support/drive_crc.h"

namespace fds {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc16, KnownValues) {
  EXPECT_EQ(crc16_kermit_of(bytes_of("123456789")), 0x2189);
  EXPECT_EQ(crc16_kermit_of({}), 0);
}

// A block's CRC, over the gap-end byte and the block, is the drive
// register's; and a running CRC fed in pieces gives the whole one.
TEST(Crc16, BlockCrcIsTheDriveRegisters) {
  std::vector<std::uint8_t> data(700);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (const std::size_t length : {0u, 1u, 2u, 16u, 56u, 699u, 700u}) {
    const std::span<const std::uint8_t> block = std::span(data).first(length);
    EXPECT_EQ(block_crc(block), test_support::drive_register_crc(block)) << length;
  }
  for (const std::size_t piece : {1u, 3u, 64u}) {
    crc16_kermit crc;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      crc.add(std::span(data).subspan(at, std::min(piece, data.size() - at)));
    }
    EXPECT_EQ(crc.value(), crc16_kermit_of(data)) << piece;
  }
}

}  // namespace
}  // namespace fds
