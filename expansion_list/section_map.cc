#include "expansion_list/section_map.h"

#include <algorithm>
#include <limits>
#include <new>
#include <span>

namespace fds {

section_map::section_map(const expansion_list& list) : list_(list), headers_(list.headers()) {
  if (headers_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  const std::size_t lines = list.line_count();
  const std::span<const std::uint8_t> bytes = list.bytes();
  // A section runs from the first line that starts after its side digit's
  // neighbour (the rest of the header line is skipped) up to the next line
  // that starts with ';'. Both only grow from one header to the next, so one
  // walk down the lines finds every end.
  firsts_.reserve(headers_.size());
  ends_.reserve(headers_.size());
  std::size_t stop = 0;  // a line starting with ';', or `lines`, at or after the last first
  for (const section_header& header : headers_) {
    const std::size_t skipped = header.position + 1;
    const std::size_t first = skipped >= bytes.size() ? lines : list.line_index_after(skipped);
    if (stop < first) stop = first;
    while (stop < lines && bytes[list.line_start(stop)] != ';') ++stop;
    firsts_.push_back(static_cast<std::uint32_t>(first));
    ends_.push_back(static_cast<std::uint32_t>(stop));
  }
}

section_map::header_range section_map::owners(std::size_t line) const {
  const auto low = std::upper_bound(ends_.begin(), ends_.end(), line) - ends_.begin();
  const auto high = std::upper_bound(firsts_.begin(), firsts_.end(), line) - firsts_.begin();
  return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(std::max(low, high))};
}

}  // namespace fds
