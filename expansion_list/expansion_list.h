// The expansion list: a small text file naming the files that get a new size.
//
//   ;1            section of side 1 (text after the side digit is skipped)
//   2,1A00        file index 2 of side 1 gets the size 1A00
//   5,C00
//   ;2            section of side 2
//   0,200
//   ;9            end marker
//
// Numbers are hexadecimal, 1 to 8 digits of 0-9, A-F or a-f. The file index is
// the 0-based position of the file among the counted files of its side. Byte 0
// of the list is never looked at; the side digit of the first section is byte
// 1. The side digit of side n is the character "0" + n (":" for side 10).
//
// Finding a side's section: from byte 1, each ";" is followed by a side digit.
// The first section with the side's digit is its section; a "9" ends the search
// for every other side, so side 9 takes the end marker as its section header.
// A section runs up to the next line starting with ";" or the end of the list.
// Within it, blank lines (nothing, or only blanks and tabs) are passed over and
// every other line must be an entry;
// when an index occurs twice, the first entry counts. Lines end with CR LF, LF
// or CR; a last line needs no line end.
#ifndef EXPANSION_LIST_EXPANSION_LIST_H_
#define EXPANSION_LIST_EXPANSION_LIST_H_

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/size_limit.h"

namespace fds {

// The largest expansion list; no real list comes near it.
inline constexpr size_limit kLargestList = {std::uint64_t{64} << 20, "64 MiB"};

// The size the lookup gives a file the list does not name. A file listed
// with this size keeps its stored size too.
inline constexpr std::uint32_t kNotListed = 0x7FFF;

// The value of a field of hexadecimal digits, in 32-bit arithmetic: eight
// digits starting with 8 or more come out negative.
// REQUIRES: field holds only the characters 0-9, A-F and a-f.
std::int32_t hexint(std::string_view field);

struct list_entry {
  std::uint32_t index;
  std::uint32_t size;
};

// A line that holds only blanks and tabs, or nothing, is passed over.
bool is_blank_line(std::string_view line);

// Why a line is no entry, and where: the grammar's one answer, which the
// messages, the list check and the web page's size boxes all put into words
// from here.
struct entry_fault {
  enum class kind {
    not_a_digit,  // `character` at `column` is no hexadecimal digit
    empty_index,
    long_index,  // more than 8 digits
    no_comma,
    empty_size,
    long_size,
  };
  kind what = kind::no_comma;
  std::size_t column = 0;  // from 1: the character that is no digit
  char character = 0;
};

// "character 2 is a blank, not a hexadecimal digit"; `first_column` is the
// column the count starts from (1 for a line of the list).
std::string describe(const entry_fault& fault, std::size_t first_column = 1);

// A line read as an entry: the entry, or why it is none. Reading it builds
// no text, so a list of many lines is read at the speed of its bytes.
struct entry_reading {
  std::optional<list_entry> entry;
  entry_fault fault;  // when there is no entry
};

// `line` read as an entry.
entry_reading read_entry(std::string_view line);

// The side digit that heads side `side`'s section ("0" + side), if the side
// has one: sides 1 to 207.
std::optional<char> side_digit(std::int32_t side);

// The entries of one side's section, by file index. A side holds at most 255
// files, so an index of 256 or more never names one and is not kept.
class side_sizes {
 public:
  static constexpr std::size_t kIndexes = 256;

  // The size listed for file `index`, as the list writes it (32 bits).
  std::optional<std::uint32_t> find(std::uint32_t index) const {
    if (index >= kIndexes || !listed_[index]) return std::nullopt;
    return sizes_[index];
  }
  // Keeps the first entry of an index.
  void add(std::uint32_t index, std::uint32_t size) {
    if (index >= kIndexes || listed_[index]) return;
    listed_[index] = true;
    sizes_[index] = size;
  }

 private:
  std::bitset<kIndexes> listed_;
  std::array<std::uint32_t, kIndexes> sizes_{};
};

// What a list says of one side: the sizes its section lists, or why the
// expander refuses the section.
struct section_reading {
  side_sizes sizes;
  std::optional<error> refusal;
};

// A line of the list: its bytes from `start` up to, not including, its line
// end at `end`.
struct list_line {
  std::size_t start = 0;
  std::size_t end = 0;
};

// What a line of the list is, as the expander reads it: blank (nothing, or
// blanks and tabs alone), starting with ';' (it ends a section), an entry,
// or any other text.
enum class line_kind : std::uint8_t { blank, semicolon, entry, other };

// A stop of the section search: the byte read as a side digit, at `position`.
struct section_header {
  std::size_t position = 0;
  std::uint8_t digit = 0;
  bool first = false;  // the first stop with this digit: the section found
};

// The list's contents, searched by side.
class expansion_list {
 public:
  // `name` is the list's file name, used in messages.
  expansion_list(std::string name, std::vector<std::uint8_t> bytes);

  // Every stop of the section search, in order: byte 1, then the byte behind
  // every ";" up to the first "9", which is the last stop.
  std::vector<section_header> headers() const;

  // The lines the section whose side digit is at `digit_position` runs over,
  // blank ones included: from the line behind its header line up to the next
  // line starting with ";". They follow one another: where the first starts,
  // and how many there are (none: no first).
  struct section_lines {
    std::size_t first_start = 0;
    std::size_t count = 0;
  };
  section_lines lines_of_section(std::size_t digit_position) const;

  // Every line of the list.
  std::vector<list_line> lines() const;
  // How many lines it has, and line `i` (from 0) of them, without a copy of
  // them all.
  std::size_t line_count() const { return line_starts_.size(); }
  list_line line(std::size_t i) const {
    const std::size_t start = line_starts_[i];
    if (i + 1 == line_starts_.size()) return {start, last_line_end_};
    // The line ends at its CR or LF, the line end one or two bytes before
    // the next line: CR LF is one.
    const std::size_t next = line_starts_[i + 1];
    const bool cr_lf = bytes_[next - 1] == '\n' && next >= start + 2 && bytes_[next - 2] == '\r';
    return {start, next - (cr_lf ? 2 : 1)};
  }
  std::size_t line_start(std::size_t i) const { return line_starts_[i]; }
  // What line `i` is, and the entry it holds when it is one: each line is
  // read once, as the list is made.
  line_kind kind(std::size_t i) const {
    return static_cast<line_kind>(lines_[i] >> kKindShift & kKindMask);
  }
  // REQUIRES: kind(i) == line_kind::entry.
  list_entry entry(std::size_t i) const {
    const std::uint32_t line = lines_[i];
    if (line & kWide) return wide_entries_[line & kPlace];
    return {line >> kIndexShift & 0xFF, line & 0xFFFF};
  }
  // The index of the first line that starts after byte `position`;
  // line_count() when none does.
  std::size_t line_index_after(std::size_t position) const;

  std::string_view text(const list_line& line) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + line.start, line.end - line.start};
  }
  // The line's number, from 1, as an editor counts lines.
  std::size_t line_number(std::size_t position) const;
  // The refusal of a line of a section read that is no entry.
  error bad_entry(const list_line& line, const std::string& fault) const;

  // The list's bytes, as read.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // True when the list is laid out so plainly that the expander's lookups see
  // all of it: it starts with ";", every ";" starts a line, and it holds no
  // NUL byte. Its sections then never overlap, and a line is an entry of one
  // section or of none.
  bool plainly_laid_out() const { return plainly_laid_out_; }
  // How many of its lines are neither blank (spaces and tabs alone) nor
  // start with ";": the most lines that can be entries.
  std::size_t content_lines() const { return content_lines_; }
  // True when it holds neither a NUL byte nor one above 7e.
  bool plain_ascii() const { return plain_ascii_; }
  // How many of its lines, the first apart, are entries.
  std::size_t entry_lines() const;

  // The entries of side `side` (from 1): none when the side has no section,
  // and `refusal` for the first line of its section that is neither blank
  // nor an entry. The entries of the lines around it are kept all the same.
  section_reading read_section(std::int32_t side) const;

 private:
  template <typename Visit>
  void visit_section(std::size_t digit_position, Visit visit) const;
  template <typename Visit>
  void visit_headers(Visit visit) const;
  std::size_t line_end(std::size_t position) const;
  std::size_t next_line(std::size_t line_end) const;

  std::string name_;
  std::vector<std::uint8_t> bytes_;
  // Where each line starts, in order, and where the last one ends. A list
  // is read whole, and has as many lines as a few bytes each: 32-bit starts.
  std::vector<std::uint32_t> line_starts_;
  std::size_t last_line_end_ = 0;
  // Each line's kind and entry in 32 bits: the kind in the top byte, and an
  // entry of index ff or less and size ffff or less below it (the index
  // above the size); any other entry is kept in wide_entries_, its place
  // there below the kind, marked wide. A list's entries are mostly small:
  // 4 bytes a line.
  static constexpr unsigned kKindShift = 24;
  static constexpr std::uint32_t kKindMask = 0x7F;
  static constexpr std::uint32_t kWide = std::uint32_t{1} << 31;
  static constexpr unsigned kIndexShift = 16;
  static constexpr std::uint32_t kPlace = 0xFFFFFF;
  std::vector<std::uint32_t> lines_;
  std::vector<list_entry> wide_entries_;
  bool plainly_laid_out_ = false;
  bool plain_ascii_ = true;
  std::size_t content_lines_ = 0;
  // Position of the side digit that starts each side's section, by the digit's
  // byte value.
  std::array<std::optional<std::size_t>, 256> section_digits_{};
};

// A list as a user writes one: a section per side, in the order of the
// sides, each side's entries in the order given; indexes in upper-case
// hexadecimal, CR LF line ends, ";9" at the end (side 9's entries behind it).
// Sides without a side digit are left out and named in `skipped`.
struct listed_file {
  std::int32_t side = 0;
  std::uint32_t index = 0;
  std::string size;  // the size field as it goes into the list
};
struct starting_list {
  std::string text;
  std::vector<std::int32_t> skipped;
};
starting_list make_list(const std::vector<listed_file>& files);

}  // namespace fds

#endif  // EXPANSION_LIST_EXPANSION_LIST_H_
