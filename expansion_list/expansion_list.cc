#include "expansion_list/expansion_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <utility>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"

namespace fds {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
// Eight hexadecimal digits fill 32 bits exactly; a ninth would push the first one out of the
// value.
constexpr std::size_t kLongestField = 8;

bool is_line_end(std::uint8_t byte) { return byte == kCr || byte == kLf; }

// One field of an entry, `length` characters from column `column`: its
// value, or why it is none.
struct field_reading {
  std::uint32_t value = 0;
  std::optional<entry_fault> fault;
};
// A wrong character is reported before a wrong length, so nine characters ending in "G" are
// faulted at the "G" and not for being too long. `value` means something only without a fault:
// "100000000" has wrapped to 0 by the time its length is checked.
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

// Fills the buffer from its end, lowest digit first: 0x1A00 yields 0, 0, A, 1 and reads "1A00".
// The loop body runs once even for 0, which gives "0" and not an empty index. No NUL is stored, so
// the string is built from the two ends.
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

bool is_blank_line(std::string_view line) {
  for (const char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

std::string describe(const entry_fault& fault, std::size_t first_column) {
  const auto digits = [](const char* what) {
    return std::string("the ") + what + " has more than " + std::to_string(kLongestField) +
           " digits";
  };
  switch (fault.what) {
    case entry_fault::kind::not_a_digit:
      // Both columns count from 1. In "1,1G" the "G" is at column 4; counted from the size field,
      // which starts at column 3, it is character 4 + 1 - 3 = 2.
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

// The value of each byte as a hexadecimal digit, or -1.
constexpr std::array<std::int8_t, 256> kDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  for (int c = 0; c < 256; ++c)
    values[static_cast<std::size_t>(c)] =
        static_cast<std::int8_t>(hex_digit_value(static_cast<char>(c)));
  return values;
}();

namespace {

// The common entry, index,size of 1 to 8 digits each and nothing else, read
// in one walk; false for any other line.
bool read_plain_entry(std::string_view line, list_entry& entry) {
  constexpr std::ptrdiff_t kLongest = kLongestField;
  const auto* at = reinterpret_cast<const std::uint8_t*>(line.data());
  const auto* const end = at + line.size();
  // The digits from `at` up to the first byte that is none, as a value;
  // `at` moves past them. A run longer than 8 is read on, and refused by
  // its length.
  const auto read_digits = [&at, end](std::uint32_t& read) {
    const auto* const start = at;
    std::uint32_t value = 0;
    for (int digit = 0; at != end && (digit = kDigitValues[*at]) >= 0; ++at) {
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    read = value;
    return at - start;
  };
  std::uint32_t index = 0;
  const std::ptrdiff_t index_digits = read_digits(index);
  if (index_digits < 1 || index_digits > kLongest || at == end || *at != ',') return false;
  ++at;
  std::uint32_t size = 0;
  const std::ptrdiff_t size_digits = read_digits(size);
  if (at != end || size_digits < 1 || size_digits > kLongest) return false;
  entry = {index, size};
  return true;
}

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

}  // namespace

entry_reading read_entry(std::string_view line) {
  list_entry entry;
  if (read_plain_entry(line, entry)) return {entry, {}};
  return read_entry_fields(line);
}

std::optional<char> side_digit(std::int32_t side) {
  if (side < 1 || '0' + side > 0xFF) return std::nullopt;
  return static_cast<char>('0' + side);
}

std::int32_t hexint(std::string_view field) {
  std::uint32_t value = 0;
  // The sum is unsigned because a signed one may not overflow; only the finished value is turned
  // into a signed number, so "ffffffff" gives -1.
  for (char c : field) value = value * 16 + static_cast<std::uint32_t>(hex_digit_value(c));
  return static_cast<std::int32_t>(value);
}

expansion_list::expansion_list(std::string name, std::vector<std::uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)) {
  // One pass over the bytes finds the lines, what plainly_laid_out() and
  // content_lines() say of them, and the entry each holds: each byte's
  // class, and its value as a digit, are looked up.
  enum : std::uint16_t {
    kValue = 0xF,  // the digit's value, below the flags
    kEnd = 0x10,
    kNotPlain = 0x20,
    kContent = 0x40,
    kNul = 0x80,
    kHigh = 0x100,
    kNotDigit = 0x200,
    kComma = 0x400,
  };
  static constexpr std::array<std::uint16_t, 256> kClasses = [] {
    std::array<std::uint16_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
      std::uint16_t& byte_class = classes[static_cast<std::size_t>(c)];
      if (c == kCr || c == kLf) {
        byte_class = kEnd | kNotDigit;
        continue;
      }
      if (c == 0 || c == ';') byte_class |= kNotPlain;
      if (c != ' ' && c != '\t') byte_class |= kContent;
      if (c == 0) byte_class |= kNul;
      if (c > 0x7E) byte_class |= kHigh;
      if (c == ',') byte_class |= kComma;
      const int digit = hex_digit_value(static_cast<char>(c));
      if (digit < 0) {
        byte_class |= kNotDigit;
      } else {
        byte_class |= static_cast<std::uint16_t>(digit);
      }
    }
    return classes;
  }();
  const std::uint8_t* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  if (size > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  // Room for lines of four bytes, as short as a list's entries come.
  const std::size_t most_lines = size / 4 + 1;
  line_starts_.reserve(most_lines);
  lines_.reserve(most_lines);
  bool plain = size > 0 && data[0] == ';';
  std::uint16_t all_seen = 0;
  for (std::size_t start = 0; start < size;) {
    line_starts_.push_back(static_cast<std::uint32_t>(start));
    // A ';' may start a line; such a line is no content.
    const bool header = data[start] == ';';
    std::size_t end = header ? start + 1 : start;
    std::uint16_t seen = 0;
    // The line read as the common entry, index,size of 1 to 8 digits each
    // and nothing else: the digits of the field being read, 4 bits each
    // (only the last 8 count: a longer field is no entry), where the first
    // comma stands and whether any other byte is no digit.
    std::uint32_t digits = 0;
    std::uint32_t index = 0;
    std::size_t comma = SIZE_MAX;
    bool stray = false;
    for (; end < size; ++end) {
      const std::uint16_t byte_class = kClasses[data[end]];
      seen |= byte_class;
      if (byte_class & kNotDigit) {
        if (byte_class & kEnd) break;
        if ((byte_class & kComma) && comma == SIZE_MAX) {
          comma = end;
          index = digits;
          digits = 0;
        } else {
          stray = true;
        }
        continue;
      }
      digits = digits << 4 | static_cast<std::uint32_t>(byte_class & kValue);
    }
    last_line_end_ = end;
    if (seen & kNotPlain) plain = false;
    all_seen |= seen;
    line_kind kind = header ? line_kind::semicolon : line_kind::blank;
    list_entry entry{0, 0};
    if (!header && (seen & kContent)) {
      ++content_lines_;
      kind = line_kind::other;
      if (!stray && comma != SIZE_MAX && comma > start && comma - start <= kLongestField &&
          end > comma + 1 && end - comma - 1 <= kLongestField) {
        kind = line_kind::entry;
        entry = {index, digits};
      }
    }
    std::uint32_t line = static_cast<std::uint32_t>(kind) << kKindShift;
    if (kind == line_kind::entry) {
      if (entry.index <= 0xFF && entry.size <= 0xFFFF) {
        line |= entry.index << kIndexShift | entry.size;
      } else {
        // At most one a 6 bytes ("100,0" and its line end): fewer than
        // 2^24 in a list of 64 MiB.
        if (wide_entries_.size() > kPlace) throw std::bad_alloc();
        line |= kWide | static_cast<std::uint32_t>(wide_entries_.size());
        wide_entries_.push_back(entry);
      }
    }
    lines_.push_back(line);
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
    // Repeated digits are reported as well; only the stop the constructor recorded is marked as
    // first.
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
  // The rest of the header line is skipped: the section starts on the line
  // behind the one that holds the byte behind the digit.
  for (std::size_t i = line_index_after(*at + 1); i < line_starts_.size(); ++i) {
    const line_kind kind = this->kind(i);
    if (kind == line_kind::entry) {
      const list_entry listed = entry(i);
      reading.sizes.add(listed.index, listed.size);
    } else if (kind == line_kind::semicolon) {
      break;
    } else if (kind == line_kind::other && !reading.refusal) {
      const list_line bad = line(i);
      reading.refusal = bad_entry(bad, describe(read_entry_fields(text(bad)).fault));
    }
  }
  return reading;
}

std::size_t expansion_list::entry_lines() const {
  std::size_t entries = 0;
  for (std::size_t i = 1; i < lines_.size(); ++i) entries += kind(i) == line_kind::entry ? 1 : 0;
  return entries;
}

std::size_t expansion_list::line_end(std::size_t position) const {
  while (position < bytes_.size() && !is_line_end(bytes_[position])) ++position;
  return position;
}

std::size_t expansion_list::next_line(std::size_t line_end) const {
  // CR LF is stepped over as one line end; otherwise its LF would count as an empty line and shift
  // the line numbers. `line_end` must lie inside the list, which the callers check first.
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
      // Compares with the last skipped side only, so files grouped by side name it once, while
      // 300, 0, 300 is recorded as three.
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
    // Sides above 9 also have to stand before ";9", since their search would end there. Side 9's
    // own entries follow the marker, which serves as their header.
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
