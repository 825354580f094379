#include "expansion_list/expansion_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"

namespace fds {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::size_t kLongestField = 8;
constexpr std::size_t kCountPiece = std::size_t{1} << 30;

bool is_line_end(std::uint8_t byte) { return byte == kCr || byte == kLf; }

// One field of an entry, `length` characters from column `column`: its
// value, or why it is none.
struct field_reading {
  std::uint32_t value = 0;
  std::optional<entry_fault> fault;
};
field_reading read_field(std::string_view field, std::size_t column, bool is_index) {
  field_reading reading;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const int digit = hex_digit_value(field[i]);
    if (digit < 0) {
      reading.fault = entry_fault{entry_fault::kind::not_a_digit, column + i, field[i]};
      return reading;
    }
    reading.value = reading.value * 16 + static_cast<std::uint32_t>(digit);
  }
  using kind = entry_fault::kind;
  if (field.empty()) {
    reading.fault = entry_fault{is_index ? kind::empty_index : kind::empty_size, column, 0};
  } else if (field.size() > kLongestField) {
    reading.fault = entry_fault{is_index ? kind::long_index : kind::long_size, column, 0};
  }
  return reading;
}

std::string upper_hex(std::uint32_t value) {
  char digits[8];
  char* start = digits + sizeof digits;
  do {
    *--start = kUpperHexDigits[value % 16];
    value /= 16;
  } while (value != 0);
  return std::string(start, digits + sizeof digits);
}

}  // namespace

std::string describe(const entry_fault& fault, std::size_t first_column) {
  const auto digits = [](const char* what) {
    return std::string("the ") + what + " has more than " + std::to_string(kLongestField) +
           " digits";
  };
  switch (fault.what) {
    case entry_fault::kind::not_a_digit:
      return "character " + std::to_string(fault.column + 1 - first_column) + " is " +
             named_character(fault.character) + ", not a hexadecimal digit";
    case entry_fault::kind::empty_index:
      return "the index is empty";
    case entry_fault::kind::long_index:
      return digits("index");
    case entry_fault::kind::no_comma:
      return "no comma between the index and the size";
    case entry_fault::kind::empty_size:
      return "the size is empty";
    case entry_fault::kind::long_size:
      return digits("size");
  }
  return "";
}

namespace entry_reader {

// Any line, field by field, with the fault of one that is no entry.
entry_reading read_entry_fields(std::string_view line) {
  entry_reading reading;
  const std::size_t comma = line.find(',');
  const field_reading index = read_field(line.substr(0, comma), 1, true);
  if (index.fault) {
    reading.fault = *index.fault;
    return reading;
  }
  if (comma == std::string_view::npos) {
    reading.fault = entry_fault{entry_fault::kind::no_comma, line.size() + 1, 0};
    return reading;
  }
  const field_reading size = read_field(line.substr(comma + 1), comma + 2, false);
  if (size.fault) {
    reading.fault = *size.fault;
    return reading;
  }
  reading.entry = list_entry{index.value, size.value};
  return reading;
}

}  // namespace entry_reader

std::optional<char> side_digit(std::int32_t side) {
  if (side < 1 || '0' + side > 0xFF) return std::nullopt;
  return static_cast<char>('0' + side);
}

std::int32_t hexint(std::string_view field) {
  std::uint32_t value = 0;
  for (char c : field) value = value * 16 + static_cast<std::uint32_t>(hex_digit_value(c));
  return static_cast<std::int32_t>(value);
}

expansion_list::expansion_list(std::string name, std::vector<std::uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)) {
  // One pass over the bytes finds the lines, and what plainly_laid_out()
  // and content_lines() say of them: each byte's class is looked up.
  enum : std::uint8_t { kEnd = 1, kNotPlain = 2, kContent = 4, kNul = 8, kHigh = 16 };
  static constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
      if (c == kCr || c == kLf) {
        classes[c] = kEnd;
        continue;
      }
      if (c == 0 || c == ';') classes[c] |= kNotPlain;
      if (c != ' ' && c != '\t') classes[c] |= kContent;
      if (c == 0) classes[c] |= kNul;
      if (c > 0x7E) classes[c] |= kHigh;
    }
    return classes;
  }();
  const std::uint8_t* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  // Room for every line at once, its line end counted: CR LF counts twice.
  // Counted in 32 bits a piece, which the compiler does many bytes a step.
  std::size_t line_ends = 0;
  for (std::size_t piece = 0; piece < size; piece += kCountPiece) {
    std::uint32_t ends = 0;
    const std::size_t piece_end = std::min(size, piece + kCountPiece);
    for (std::size_t i = piece; i < piece_end; ++i) ends += is_line_end(data[i]) ? 1 : 0;
    line_ends += ends;
  }
  line_starts_.reserve(line_ends + 1);
  bool plain = size > 0 && data[0] == ';';
  std::uint8_t all_seen = 0;
  for (std::size_t start = 0; start < size;) {
    line_starts_.push_back(start);
    // A ';' may start a line; such a line is no content.
    const bool header = data[start] == ';';
    std::size_t end = header ? start + 1 : start;
    std::uint8_t seen = 0;
    for (; end < size; ++end) {
      const std::uint8_t byte_class = kClasses[data[end]];
      if (byte_class & kEnd) break;
      seen |= byte_class;
    }
    if (seen & kNotPlain) plain = false;
    all_seen |= seen;
    if (!header && (seen & kContent)) ++content_lines_;
    if (end >= size) break;
    start = next_line(end);
  }
  plainly_laid_out_ = plain;
  plain_ascii_ = (all_seen & (kNul | kHigh)) == 0;
  visit_headers([this](std::size_t position, std::uint8_t digit) {
    if (!section_digits_[digit]) section_digits_[digit] = position;
  });
}

// Every ";" is followed by a side digit, line ends or not; the search for any
// side stops at the first "9", after recording it for side 9.
template <typename Visit>
void expansion_list::visit_headers(Visit visit) const {
  const std::size_t size = bytes_.size();
  for (std::size_t p = 1; p < size; ++p) {
    const std::uint8_t digit = bytes_[p];
    visit(p, digit);
    if (digit == '9') break;
    const void* next = p + 1 < size ? std::memchr(&bytes_[p + 1], ';', size - p - 1) : nullptr;
    if (!next) break;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - bytes_.data());
  }
}

template <typename Visit>
void expansion_list::visit_section(std::size_t digit_position, Visit visit) const {
  // The rest of the header line is skipped: the section starts on the line
  // behind the one that holds the byte behind the digit.
  for (std::size_t i = line_index_after(digit_position + 1); i < line_starts_.size(); ++i) {
    if (bytes_[line_starts_[i]] == ';') break;
    visit(line(i));
  }
}

std::vector<section_header> expansion_list::headers() const {
  std::vector<section_header> stops;
  visit_headers([&](std::size_t position, std::uint8_t digit) {
    stops.push_back({position, digit, section_digits_[digit] == position});
  });
  return stops;
}

expansion_list::section_lines expansion_list::lines_of_section(std::size_t digit_position) const {
  section_lines found;
  visit_section(digit_position, [&found](const list_line& line) {
    if (found.count++ == 0) found.first_start = line.start;
  });
  return found;
}

std::vector<list_line> expansion_list::lines() const {
  std::vector<list_line> all;
  all.reserve(line_starts_.size());
  for (const std::size_t start : line_starts_) all.push_back({start, line_end(start)});
  return all;
}

error expansion_list::bad_entry(const list_line& line, const std::string& fault) const {
  return error("Bad entry in list " + shown(name_) + ", line " +
               std::to_string(line_number(line.start)) + ": \"" + shown(text(line)) + "\" (" +
               fault + "; an entry is index,size in hexadecimal, 1 to 8 digits each)");
}

section_reading expansion_list::read_section(std::int32_t side) const {
  section_reading reading;
  const std::optional<char> digit = side_digit(side);
  if (!digit) return reading;
  const std::optional<std::size_t> at = section_digits_[static_cast<std::uint8_t>(*digit)];
  if (!at) return reading;
  visit_section(*at, [&](const list_line& line) {
    const std::string_view entry_text = text(line);
    if (is_blank_line(entry_text)) return;
    // The common entry read inline, any other line field by field.
    if (const std::optional<list_entry> entry = entry_reader::read_plain_entry(entry_text)) {
      reading.sizes.add(entry->index, entry->size);
      return;
    }
    const entry_reading other = entry_reader::read_entry_fields(entry_text);
    if (other.entry) {
      reading.sizes.add(other.entry->index, other.entry->size);
      return;
    }
    if (!reading.refusal) reading.refusal = bad_entry(line, describe(other.fault));
  });
  return reading;
}

std::size_t expansion_list::entry_lines() const {
  std::size_t entries = 0;
  for (std::size_t i = 1; i < line_starts_.size(); ++i) {
    const std::size_t start = line_starts_[i];
    if (read_entry(text({start, line_end(start)})).entry) ++entries;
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

std::size_t expansion_list::line_index_after(std::size_t position) const {
  return static_cast<std::size_t>(
      std::upper_bound(line_starts_.begin(), line_starts_.end(), position) - line_starts_.begin());
}

std::size_t expansion_list::line_number(std::size_t position) const {
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  return std::max<std::size_t>(1, static_cast<std::size_t>(after - line_starts_.begin()));
}

starting_list make_list(const std::vector<listed_file>& files) {
  // Side 9's section starts at the end marker, so it comes last.
  std::map<std::int32_t, std::string> sections;
  starting_list result;
  for (const listed_file& file : files) {
    if (!side_digit(file.side)) {
      if (result.skipped.empty() || result.skipped.back() != file.side) {
        result.skipped.push_back(file.side);
      }
      continue;
    }
    std::string& entries = sections[file.side];
    entries += upper_hex(file.index);
    entries += ',';
    entries += file.size;
    entries += "\r\n";
  }
  for (const auto& [side, entries] : sections) {
    if (side == 9) continue;
    result.text += ';';
    result.text += *side_digit(side);
    result.text += "\r\n";
    result.text += entries;
  }
  result.text += ";9\r\n";
  if (const auto side9 = sections.find(9); side9 != sections.end()) result.text += side9->second;
  return result;
}

}  // namespace fds
