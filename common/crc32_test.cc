/*
 * Checks the table-driven CRC-32 against published values and against a plain bit-by-bit version.
 * Patterned data is then fed in pieces of several sizes, and split in two and joined again; both
 * ways must give the value of the whole.
 */
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fds {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The bit-at-a-time definition, to hold the table-driven one against.
std::uint32_t crc32_by_bits(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    c ^= byte;
    // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial is
    // applied only when that bit was set.
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crc32_of(bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32_of({}), 0u);
  EXPECT_EQ(crc32_of(bytes_of("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Crc32, PiecesOfEveryLengthGiveTheWholeValue) {
  std::vector<std::uint8_t> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const std::uint32_t whole = crc32_by_bits(data);
  EXPECT_EQ(crc32_of(data), whole);
  // Sizes on both sides of 8 exercise the eight-byte step, the single-byte tail and the state
  // carried between calls.
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 999u}) {
    crc32 sum;
    for (std::size_t at = 0; at < data.size(); at += piece)
      sum.add(std::span(data).subspan(at, std::min(piece, data.size() - at)));
    EXPECT_EQ(sum.value(), whole) << "pieces of " << piece;
  }
}

TEST(Crc32, RunsTakenApartJoinToTheWholeValue) {
  std::vector<std::uint8_t> data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 167 + 3);
  const std::uint32_t whole = crc32_by_bits(data);
  // Splits at 0 and 70000 leave one run empty, with CRC 0, and joining must still give the whole
  // value.
  for (std::size_t split : {0u, 1u, 8u, 255u, 4096u, 65536u, 69999u, 70000u}) {
    const auto bytes = std::span<const std::uint8_t>(data);
    const std::uint32_t first = crc32_of(bytes.first(split));
    const std::uint32_t second = crc32_of(bytes.subspan(split));
    EXPECT_EQ(crc32_joined(first, second, data.size() - split), whole) << "split at " << split;
  }
}

}  // namespace
}  // namespace fds
