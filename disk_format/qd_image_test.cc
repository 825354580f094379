#include "disk_format/qd_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/crc16.h"
#include "tests/support/drive_crc.h"
#include "tests/support/image_builder.h"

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

// The .qd of a copy held whole, with or without its header: each block
// followed by the drive register's CRC, each side 10000 bytes; read back,
// the copy's sides.
TEST(QdOfCopy, HoldsEveryBlockWithItsCrc) {
  test_support::side_fixture side = test_support::small_three_files();
  const std::vector<std::uint8_t> copy = test_support::build_image({side, side}, true);
  const std::vector<std::uint8_t> qd = qd_of_copy(copy);
  ASSERT_EQ(qd.size(), 2 * kQdSideLength);
  EXPECT_TRUE(qd_of_copy(std::span(copy).subspan(kImageHeaderLength)) == qd);
  std::size_t at = 0;
  const auto expect_block = [&](std::size_t offset, std::size_t length) {
    const auto block = std::span(copy).subspan(kImageHeaderLength + offset, length);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), qd.begin() + static_cast<long>(at)));
    const std::uint16_t crc = test_support::drive_register_crc(block);
    EXPECT_EQ(qd[at + length], crc & 0xFF) << offset;
    EXPECT_EQ(qd[at + length + 1], crc >> 8) << offset;
    at += length + 2;
  };
  expect_block(0, 56);
  expect_block(56, 2);
  for (std::size_t i = 0; i < side.files.size(); ++i) {
    expect_block(test_support::file_offset(side, i), 16);
    expect_block(test_support::file_offset(side, i) + 16, 1 + side.files[i].data.size());
  }
  EXPECT_TRUE(std::all_of(qd.begin() + static_cast<long>(at), qd.begin() + kQdSideLength,
                          [](std::uint8_t b) { return b == 0; }));
  std::vector<std::uint8_t> back(kSideLength);
  const qd_side_reading read = read_qd_side(2, std::span(qd).subspan(kQdSideLength), back);
  EXPECT_EQ(read.blocks, 8u);
  EXPECT_EQ(read.zero_crcs, 0u);
  EXPECT_TRUE(back == test_support::build_side(side));
}

}  // namespace
}  // namespace fds
