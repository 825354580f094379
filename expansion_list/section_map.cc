#include "expansion_list/section_map.h"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>

namespace fds {

section_map::section_map(const expansion_list& list)
    : list_(list),
      headers_(list.headers()),
      lowest_(list.line_count()),
      highest_(list.line_count()) {
  if (headers_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  const std::size_t lines = list.line_count();
  const std::span<const std::uint8_t> bytes = list.bytes();
  // The first line at or after each line that starts with ';', which ends
  // every section running over the lines before it.
  std::vector<std::uint32_t> next_stop(lines + 1, static_cast<std::uint32_t>(lines));
  for (std::size_t i = lines; i-- > 0;) {
    next_stop[i] =
        bytes[list.line_start(i)] == ';' ? static_cast<std::uint32_t>(i) : next_stop[i + 1];
  }
  // A section runs from the first line that starts after its side digit's
  // neighbour (the rest of the header line is skipped) up to the next line
  // that starts with ';'. Both ends only grow from one header to the next,
  // so the sections over a line are the headers from the first whose
  // section ends after it to the last whose section starts at or before it.
  firsts_.reserve(headers_.size());
  ends_.reserve(headers_.size());
  for (const section_header& header : headers_) {
    const std::size_t skipped = header.position + 1;
    const std::uint32_t first = skipped >= bytes.size()
                                    ? static_cast<std::uint32_t>(lines)
                                    : static_cast<std::uint32_t>(list.line_index_after(skipped));
    firsts_.push_back(first);
    ends_.push_back(next_stop[first]);
  }
  std::size_t low = 0;
  std::size_t high = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    while (low < ends_.size() && ends_[low] <= i) ++low;
    while (high < firsts_.size() && firsts_[high] <= i) ++high;
    lowest_[i] = static_cast<std::uint32_t>(low);
    highest_[i] = static_cast<std::uint32_t>(std::max(low, high));
  }
  every_header_.resize(headers_.size());
  std::iota(every_header_.begin(), every_header_.end(), std::uint32_t{0});
}

}  // namespace fds
