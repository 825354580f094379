#include "expansion_list/expansion_list.h"

#include <utility>

#include "common/error.h"
#include "common/hex.h"

namespace fds {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::size_t kLongestField = 8;

bool is_line_end(std::uint8_t byte) { return byte == kCr || byte == kLf; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_field(std::string_view field) {
  if (field.empty() || field.size() > kLongestField) return false;
  for (char c : field) {
    if (digit_value(c) < 0) return false;
  }
  return true;
}

}  // namespace

std::int32_t hexint(std::string_view field) {
  std::uint32_t value = 0;
  for (char c : field) value = value * 16 + static_cast<std::uint32_t>(digit_value(c));
  return static_cast<std::int32_t>(value);
}

expansion_list::expansion_list(std::string name, std::vector<std::uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)) {
  // Every ";" is followed by a side digit, line ends or not; the search for
  // any side stops at the first "9", after recording it for side 9.
  const std::size_t size = bytes_.size();
  for (std::size_t p = 1; p < size; ++p) {
    const std::uint8_t digit = bytes_[p];
    if (!section_digits_[digit]) section_digits_[digit] = p;
    if (digit == '9') break;
    do {
      ++p;
    } while (p < size && bytes_[p] != ';');
  }
}

side_sizes expansion_list::section(std::int32_t side) const {
  side_sizes entries;
  const std::int64_t digit = std::int64_t{'0'} + side;
  if (digit < 0 || digit >= 256 || !section_digits_[digit]) return entries;
  const std::size_t size = bytes_.size();
  std::size_t end =
      line_end(*section_digits_[digit] + 1);  // the rest of the header line is skipped
  while (end < size) {
    const std::size_t start = next_line(end);
    if (start >= size || bytes_[start] == ';') break;
    end = line_end(start);
    if (start == end) continue;  // a blank line
    const std::string_view line(reinterpret_cast<const char*>(bytes_.data()) + start, end - start);
    const std::size_t comma = line.find(',');
    const std::string_view index_field = line.substr(0, comma);
    const std::string_view size_field =
        comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    if (!is_field(index_field) || !is_field(size_field)) {
      throw error("Bad entry in list " + name_ + ", line " + hex(line_number(start)) + ": \"" +
                  std::string(line) +
                  "\" (an entry is index,size in hexadecimal, 1 to 8 digits each)");
    }
    entries.add(static_cast<std::uint32_t>(hexint(index_field)),
                static_cast<std::uint32_t>(hexint(size_field)));
  }
  return entries;
}

std::size_t expansion_list::line_end(std::size_t position) const {
  while (position < bytes_.size() && !is_line_end(bytes_[position])) ++position;
  return position;
}

std::size_t expansion_list::next_line(std::size_t line_end) const {
  if (bytes_[line_end] == kCr && line_end + 1 < bytes_.size() && bytes_[line_end + 1] == kLf) {
    return line_end + 2;
  }
  return line_end + 1;
}

std::size_t expansion_list::line_number(std::size_t position) const {
  std::size_t lines = 1;
  for (std::size_t p = 0; p < position; ++p) {
    if (bytes_[p] == kCr || (bytes_[p] == kLf && (p == 0 || bytes_[p - 1] != kCr))) ++lines;
  }
  return lines;
}

}  // namespace fds
