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
// Within it, blank lines are passed over and every other line must be an entry;
// when an index occurs twice, the first entry counts. Lines end with CR LF, LF
// or CR; a last line needs no line end.
#ifndef EXPANSION_LIST_EXPANSION_LIST_H_
#define EXPANSION_LIST_EXPANSION_LIST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace expander {

// The size the lookup returns for a file without an entry; a file listed with
// this size keeps its stored size too.
inline constexpr std::int32_t kNotListed = 0x7FFF;

// The value of a field of hexadecimal digits, in 32-bit arithmetic: eight
// digits starting with 8 or more come out negative.
// REQUIRES: field holds only the characters 0-9, A-F and a-f.
std::int32_t hexint(std::string_view field);

// The list's contents, searched by side and file index. Each side's section is
// read once, when that side is first looked up.
class expansion_list {
 public:
  // `name` is the list's file name, used in messages.
  expansion_list(std::string name, std::vector<std::uint8_t> bytes);

  // The size listed for file `index` of side `side`, if any. Throws
  // expander::error when the side's section holds a line that is neither
  // blank nor an entry.
  std::optional<std::int32_t> find(std::int32_t side, std::int32_t index);

 private:
  using section = std::unordered_map<std::int32_t, std::int32_t>;  // index -> size

  section read_section(std::size_t digit_position) const;
  std::size_t line_end(std::size_t position) const;
  std::size_t next_line(std::size_t line_end) const;
  std::size_t line_number(std::size_t position) const;

  std::string name_;
  std::vector<std::uint8_t> bytes_;
  // Position of the side digit that starts each side's section, by the digit's
  // byte value.
  std::array<std::optional<std::size_t>, 256> section_digits_{};
  std::unordered_map<std::int32_t, section> sections_;
};

// The size lookup of a run. The list is read when the first file is looked up,
// never before, so a run whose sides hold no files never needs it. Every file
// found is reported on `out` as "ID FOUND:<index> Size:<size>".
class size_lookup {
 public:
  // Reads the named list; throws expander::error when it cannot.
  using loader = std::function<std::vector<std::uint8_t>(const std::string& name)>;

  size_lookup(std::string name, loader load, std::ostream& out);

  // The new size of file `index` (from 0) on side `side` (from 1), or
  // kNotListed.
  std::int32_t checksize(std::int32_t side, std::int32_t index);

 private:
  std::string name_;
  loader load_;
  std::ostream& out_;
  std::optional<expansion_list> list_;
};

}  // namespace expander

#endif  // EXPANSION_LIST_EXPANSION_LIST_H_
