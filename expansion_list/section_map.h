// What the expander's search reads of a list, line by line: every stop of the
// section search, and for each line the sections that run over it. A line
// can lie in no section (behind the end marker), in one, or in several (a
// ";" inside a line starts a section on the next line, and the section above
// runs on over it).
#ifndef EXPANSION_LIST_SECTION_MAP_H_
#define EXPANSION_LIST_SECTION_MAP_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "expansion_list/expansion_list.h"

namespace fds {

class section_map {
 public:
  // `list` must outlive the map.
  explicit section_map(const expansion_list& list);

  const std::vector<section_header>& headers() const { return headers_; }
  // The headers (indexes into headers()) whose sections run over line `line`
  // (an index into the list's lines, from 0).
  std::span<const std::uint32_t> owners(std::size_t line) const {
    return std::span<const std::uint32_t>(owners_).subspan(
        owner_starts_[line], owner_starts_[line + 1] - owner_starts_[line]);
  }
  // The index of the line that holds byte `position`.
  std::size_t line_index(std::size_t position) const { return list_.line_number(position) - 1; }

 private:
  const expansion_list& list_;
  std::vector<section_header> headers_;
  // The owners of line i are owners_[owner_starts_[i]] up to, not including,
  // owners_[owner_starts_[i + 1]], in the order of the headers. 32 bits
  // each: a list is read whole, and a long one has as many of these as lines.
  std::vector<std::uint32_t> owner_starts_;
  std::vector<std::uint32_t> owners_;
};

}  // namespace fds

#endif  // EXPANSION_LIST_SECTION_MAP_H_
