// What the expander's search reads of a list, line by line: every stop of the
// section search, and for each line the sections that run over it. A line
// can lie in no section (behind the end marker), in one, or in several (a
// ";" inside a line starts a section on the next line, and the section above
// runs on over it).
#ifndef EXPANSION_LIST_SECTION_MAP_H_
#define EXPANSION_LIST_SECTION_MAP_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "expansion_list/expansion_list.h"

namespace fds {

class section_map {
 public:
  // `list` must outlive the map.
  explicit section_map(const expansion_list& list);

  // The headers (indexes into headers()) from `low` up to, not including,
  // `high`.
  struct header_range {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
  };

  const std::vector<section_header>& headers() const { return headers_; }
  // The headers whose sections run over line `line` (an index into the
  // list's lines, from 0).
  header_range owners(std::size_t line) const;
  // The same for a line at or after the one `last` was found for: a walk
  // down the lines takes a few steps per line in all.
  header_range next_owners(std::size_t line, header_range last) const {
    std::size_t low = last.low;
    std::size_t high = last.high;
    while (low < ends_.size() && ends_[low] <= line) ++low;
    while (high < firsts_.size() && firsts_[high] <= line) ++high;
    return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(std::max(low, high))};
  }
  // The first line after those `owners` were found for that has other
  // owners; SIZE_MAX when none has.
  std::size_t owners_change(header_range owners) const {
    std::size_t change = std::numeric_limits<std::size_t>::max();
    if (owners.low < ends_.size()) change = ends_[owners.low];
    if (owners.high < firsts_.size()) change = std::min<std::size_t>(change, firsts_[owners.high]);
    return change;
  }
  // The index of the line that holds byte `position`.
  std::size_t line_index(std::size_t position) const { return list_.line_number(position) - 1; }

 private:
  const expansion_list& list_;
  std::vector<section_header> headers_;
  // Where each header's section starts and ends, as line indexes: it runs
  // over the lines from firsts_[k] up to, not including, ends_[k]. Both grow
  // with k, so the owners of a line are the headers from the first whose
  // section ends after it up to the first whose section starts after it.
  // 32 bits each: a list is read whole.
  std::vector<std::uint32_t> firsts_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace fds

#endif  // EXPANSION_LIST_SECTION_MAP_H_
