/*
 * Finds the size a list gives for one file of one side, in two passes. The section search goes
 * from ";" to ";" until the digit behind one is the side's; the entry scan then reads that
 * section's lines. It goes on after a match, so a bad line further down outweighs an entry already
 * found.
 */
#include "tests/support/reference_lookup.h"

#include <string>

namespace test_support {
namespace {

bool line_end(std::uint8_t b) { return b == '\r' || b == '\n'; }

bool hex_digit(std::uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

std::uint32_t value(std::span<const std::uint8_t> digits) {
  std::uint32_t v = 0;
  for (std::uint8_t b : digits) {
    // Setting bit 0x20 turns A to F into a to f. The digits must have passed hex_digit, and no
    // more than 8 of them fit into `v`.
    v = v * 16 + static_cast<std::uint32_t>(b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10);
  }
  return v;
}

// True when `line` is 1 to 8 hex digits, a comma, 1 to 8 hex digits.
bool entry(std::span<const std::uint8_t> line, std::uint32_t* index, std::uint32_t* size) {
  std::size_t comma = 0;
  while (comma < line.size() && line[comma] != ',') ++comma;
  if (comma == line.size()) return false;
  const auto first = line.first(comma);
  const auto second = line.subspan(comma + 1);
  for (const auto field : {first, second}) {
    if (field.empty() || field.size() > 8) return false;
    for (std::uint8_t b : field) {
      if (!hex_digit(b)) return false;
    }
  }
  *index = value(first);
  *size = value(second);
  return true;
}

}  // namespace

lookup_result reference_lookup(std::span<const std::uint8_t> list, std::int32_t side,
                               std::int32_t index) {
  const std::size_t n = list.size();
  // Section search: byte 0 is skipped, each ";" is followed by a side digit.
  std::size_t p = 0;
  for (;;) {
    ++p;
    if (p >= n) return {lookup_kind::not_listed};
    const int digit = static_cast<int>(list[p]) - '0';
    // Tested before the closing 9, so a lookup for side 9 matches that section instead of ending
    // there.
    if (digit == side) break;
    if (digit == 9) return {lookup_kind::not_listed};
    do {
      ++p;
    } while (p < n && list[p] != ';');
    if (p >= n) return {lookup_kind::not_listed};
  }
  // Entry scan: every line up to the next one starting with ";".
  std::optional<std::int32_t> found;
  // The rest of the section's first line is passed over unread, so ";1 first side" opens side 1.
  std::size_t q = p + 1;
  while (q < n && !line_end(list[q])) ++q;
  for (;;) {
    if (q >= n) break;
    // CR LF is stepped over as one line end, a lone CR or LF as one too.
    q += (list[q] == '\r' && q + 1 < n && list[q + 1] == '\n') ? 2 : 1;
    if (q >= n || list[q] == ';') break;
    std::size_t e = q;
    while (e < n && !line_end(list[e])) ++e;
    bool blank = true;  // nothing, or only blanks and tabs
    for (std::size_t b = q; b < e; ++b) blank = blank && (list[b] == ' ' || list[b] == '\t');
    if (!blank) {
      std::uint32_t i = 0;
      std::uint32_t size = 0;
      if (!entry(list.subspan(q, e - q), &i, &size)) return {lookup_kind::bad_line};
      // The first entry for an index wins: "2,1A00" before "2,800" gives 0x1A00.
      if (!found && static_cast<std::int32_t>(i) == index) found = static_cast<std::int32_t>(size);
    }
    q = e;
  }
  if (found) return {lookup_kind::listed, *found};
  return {lookup_kind::not_listed};
}

}  // namespace test_support
