// The number format of the console: lowercase hexadecimal, at least one
// digit, no prefix, sign or padding. A value that the format defines as 32-bit
// (a listed size, a side number) is passed as its unsigned 32-bit value, so
// that -1 shows as ffffffff.
#ifndef COMMON_HEX_H_
#define COMMON_HEX_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace fds {

// The one table of hexadecimal digits, as the console writes them, and as
// lists are written.
inline constexpr char kHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit in either case, or -1 for any other
// character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digits of one number, held in place: printing one allocates nothing.
class hex_text {
 public:
  explicit hex_text(std::uint64_t value);

  std::string_view view() const { return {digits_ + start_, sizeof digits_ - start_}; }
  std::string str() const { return std::string(view()); }

 private:
  char digits_[16];
  unsigned start_;
};

inline std::ostream& operator<<(std::ostream& out, const hex_text& number) {
  return out << number.view();
}

inline std::string operator+(std::string text, const hex_text& number) {
  return text.append(number.view());
}

// A number in the tool's own sentences: "hex (decimal)", as "1a (26)";
// "-1ff (-511)" below zero.
std::string hex_and_decimal(std::int64_t value);
// The same, appended to `text`: a sentence built in place allocates once.
void append_hex_and_decimal(std::string& text, std::int64_t value);
// A number in decimal, appended to `text`.
void append_decimal(std::string& text, std::int64_t value);

// A CRC-32 as the messages and the hashes show one: eight hexadecimal
// digits, "0000c3a1".
std::string crc_text(std::uint32_t value);

// A count in the tool's own sentences: its hexadecimal digit alone below 10,
// where both read the same, "hex (decimal)" from 10 on ("1a (26)").
std::string count_text(std::uint64_t count);

// A count and its noun, the count as count_text writes it: "1 difference",
// "2 files", "1a (26) files".
std::string counted(std::uint64_t count, const char* one, const char* many);

// A count in decimal and its noun, as a check's closing line counts what it
// listed: "1 refusal", "12 entries not used".
std::string counted_in_decimal(std::uint64_t count, const char* one, const char* many);

}  // namespace fds

#endif  // COMMON_HEX_H_
