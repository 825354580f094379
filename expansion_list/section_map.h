// What the expander's search reads of a list, section by section: every stop
// of the section search, and the lines each one's section runs over. A line
// can lie in no section (behind the end marker), in one, or in several (a
// ";" inside a line starts a section on the next line, and the section above
// runs on over it).
#ifndef EXPANSION_LIST_SECTION_MAP_H_
#define EXPANSION_LIST_SECTION_MAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expansion_list/expansion_list.h"

namespace fds {

class section_map {
 public:
  // `list` must outlive the map.
  explicit section_map(const expansion_list& list);

  const std::vector<section_header>& headers() const { return headers_; }
  // The lines the section of header `k` (an index into headers()) runs
  // over, as indexes into the list's lines: from first_line(k) up to, not
  // including, end_line(k). Both only grow with k, so the sections over a
  // line are the headers from the first whose section ends after it up to
  // the last whose section starts at or before it; a walk down the lines
  // finds them for each line in turn.
  std::uint32_t first_line(std::size_t k) const { return firsts_[k]; }
  std::uint32_t end_line(std::size_t k) const { return ends_[k]; }
  // The index of the line that holds byte `position`.
  std::size_t line_index(std::size_t position) const { return list_.line_number(position) - 1; }

 private:
  const expansion_list& list_;
  std::vector<section_header> headers_;
  // 32 bits each: a list is read whole, and one of many ';' has as many
  // headers as lines.
  std::vector<std::uint32_t> firsts_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace fds

#endif  // EXPANSION_LIST_SECTION_MAP_H_
