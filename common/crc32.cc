#include "common/crc32.h"

#include <array>

namespace fds {
namespace {

// Eight tables of 256 entries: table 0 is the byte-at-a-time table, table k
// advances a byte that lies k bytes before the end of an 8-byte step, so that
// one step takes eight bytes with eight lookups and no carried dependency
// between them.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (std::size_t k = 1; k < 8; ++k) {
      const std::uint32_t previous = tables[k - 1][n];
      tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

constexpr auto kTables = make_tables();

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// The product of two polynomials modulo the CRC's, each held as the CRC holds
// its register: bit 31 the coefficient of x^0, bit 0 that of x^31.
constexpr std::uint32_t product(std::uint32_t a, std::uint32_t b) {
  std::uint32_t sum = 0;
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if (a & bit) sum ^= b;
    b = (b & 1u) ? (b >> 1) ^ kPolynomial : b >> 1;  // b times x
  }
  return sum;
}

// x^(2^k) modulo the CRC's polynomial, for k from 0 to 63.
constexpr std::array<std::uint32_t, 64> make_powers() {
  std::array<std::uint32_t, 64> powers{};
  std::uint32_t p = 1u << 30;  // x^1
  for (auto& power : powers) {
    power = p;
    p = product(p, p);
  }
  return powers;
}

constexpr auto kPowers = make_powers();

}  // namespace

void crc32::add(std::span<const std::uint8_t> bytes) noexcept {
  std::uint32_t c = state_;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left >= 8) {
    const std::uint32_t low = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    c = kTables[7][low & 0xFFu] ^ kTables[6][(low >> 8) & 0xFFu] ^ kTables[5][(low >> 16) & 0xFFu] ^
        kTables[4][low >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^
        kTables[0][p[7]];
    p += 8;
    left -= 8;
  }
  for (; left != 0; --left, ++p) c = (c >> 8) ^ kTables[0][(c ^ *p) & 0xFFu];
  state_ = c;
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) noexcept {
  crc32 sum;
  sum.add(bytes);
  return sum.value();
}

std::uint32_t crc32_joined(std::uint32_t first, std::uint32_t second,
                           std::uint64_t second_length) noexcept {
  // The first value carried through n more bytes of zero is the first value
  // times x^(8 n); the second run's bytes add the second value to it (the
  // initial value and the final xor of the two cancel against each other).
  std::uint32_t shift = 1u << 31;  // x^0
  std::uint64_t bits = second_length;
  for (std::size_t k = 3; bits != 0 && k < kPowers.size(); ++k, bits >>= 1) {
    if (bits & 1u) shift = product(kPowers[k], shift);
  }
  return product(shift, first) ^ second;
}

}  // namespace fds
