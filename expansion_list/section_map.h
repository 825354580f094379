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
    return std::span<const std::uint32_t>(every_header_)
        .subspan(lowest_[line], highest_[line] - lowest_[line]);
  }
  // The index of the line that holds byte `position`.
  std::size_t line_index(std::size_t position) const { return list_.line_number(position) - 1; }

 private:
  const expansion_list& list_;
  std::vector<section_header> headers_;
  // Where each header's section starts and ends, as line indexes: it runs
  // over the lines from firsts_[k] up to, not including, ends_[k]. Both grow
  // with k, so the owners of a line are the headers from lowest_[line] up
  // to, not including, highest_[line], which every_header_ (0, 1, 2, ...)
  // gives as a span. 32 bits each: a list is read whole, and a long one has
  // as many of these as lines.
  std::vector<std::uint32_t> firsts_;
  std::vector<std::uint32_t> ends_;
  std::vector<std::uint32_t> lowest_;
  std::vector<std::uint32_t> highest_;
  std::vector<std::uint32_t> every_header_;
};

}  // namespace fds

#endif  // EXPANSION_LIST_SECTION_MAP_H_
