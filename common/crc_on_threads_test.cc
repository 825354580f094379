// The CRC-32 of a long image in pieces, taken in parts on threads: whatever
// the pieces, and wherever a part starts inside one, it is the CRC-32 of the
// bytes in one run.
#include "common/crc_on_threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "common/crc32.h"

namespace {

TEST(CrcOnThreads, PartsOfPiecesGiveTheWholeValue) {
  std::vector<std::uint8_t> bytes((std::size_t{33} << 20) + 5);
  std::uint32_t x = 12345;
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  const std::uint32_t whole = fds::crc32_of(bytes);
  EXPECT_EQ(fds::crc_on_threads(std::span<const std::uint8_t>(bytes)).value(), whole);

  // Pieces of every kind of length, the parts' starts falling inside them;
  // an empty piece among them.
  std::vector<std::span<const std::uint8_t>> pieces;
  const std::size_t lengths[] = {3, (std::size_t{5} << 20) + 7, 0, 1, std::size_t{12} << 20, 256};
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t length = std::min(lengths[i % std::size(lengths)], bytes.size() - at);
    pieces.emplace_back(bytes.data() + at, length);
    at += length;
  }
  EXPECT_EQ(fds::crc_on_threads(pieces).value(), whole);

  EXPECT_EQ(fds::crc_on_threads(std::span<const std::uint8_t>()).value(), 0u);
}

}  // namespace
