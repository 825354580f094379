/*
 * Writes numbers as console text. hex_text makes the digits, and the signed and count forms set
 * the decimal value beside them.
 */
#include "common/hex.h"

#include <charconv>

namespace fds {

hex_text::hex_text(std::uint64_t value) : start_(sizeof digits_) {
  // Filled from the end, lowest digit first: 26 gives a, then 1. Zero still gets one digit, and 64
  // bits never need more than 16.
  do {
    digits_[--start_] = kHexDigits[value % 16];
    value /= 16;
  } while (value != 0);
}

std::string hex_and_decimal(std::int64_t value) {
  std::string text;
  append_hex_and_decimal(text, value);
  return text;
}

void append_hex_and_decimal(std::string& text, std::int64_t value) {
  // Negated as unsigned, because the lowest signed value has no positive counterpart: -511 gives
  // 1ff.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  if (value < 0) text += '-';
  text.append(hex_text(magnitude).view());
  text.append(" (", 2);
  append_decimal(text, value);
  text += ')';
}

void append_decimal(std::string& text, std::int64_t value) {
  // The longest value takes 20 characters with its sign, so the conversion always fits.
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, end.ptr);
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
  return count_text(count) + " " + (count == 1 ? one : many);
}

std::string counted_in_decimal(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string count_text(std::uint64_t count) {
  if (count < 10) return hex_text(count).str();
  // Past the signed range, as a patch's size may be, the count is still
  // written as it is, never as a negative number.
  return hex_text(count).str() + " (" + std::to_string(count) + ")";
}

std::string crc_text(std::uint32_t value) {
  std::string text(8, '0');
  // All eight places are written, so leading zeros stay.
  for (int at = 7; at >= 0; --at, value >>= 4) {
    text[static_cast<std::size_t>(at)] = kHexDigits[value & 0xF];
  }
  return text;
}

}  // namespace fds
