#include "expansion_list/section_map.h"

#include <algorithm>
#include <limits>
#include <new>

namespace fds {

section_map::section_map(const expansion_list& list)
    : list_(list), headers_(list.headers()), owner_starts_(list.line_count() + 1, 0) {
  // Every section runs over consecutive lines: where each one's first line
  // is and how many it runs over, counted per line, then laid out line by
  // line in the order of the headers.
  std::vector<std::pair<std::size_t, std::size_t>> spans(headers_.size(), {0, 0});
  for (std::size_t k = 0; k < headers_.size(); ++k) {
    const expansion_list::section_lines section = list.lines_of_section(headers_[k].position);
    if (section.count == 0) continue;
    spans[k] = {line_index(section.first_start), section.count};
    for (std::size_t i = 0; i < section.count; ++i) ++owner_starts_[spans[k].first + i + 1];
  }
  // Sections that overlap (a ';' inside a line) can give a line many owners:
  // more than 32 bits count is more than any run may hold.
  std::uint64_t total = 0;
  for (std::size_t i = 1; i < owner_starts_.size(); ++i) {
    total += owner_starts_[i];
    if (total > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    owner_starts_[i] = static_cast<std::uint32_t>(total);
  }
  owners_.resize(owner_starts_.back());
  // Each line's start serves as the place its next owner goes; once all are
  // placed it is the line's end, the next line's start, one place too early.
  for (std::size_t k = 0; k < spans.size(); ++k) {
    for (std::size_t i = 0; i < spans[k].second; ++i) {
      owners_[owner_starts_[spans[k].first + i]++] = static_cast<std::uint32_t>(k);
    }
  }
  std::copy_backward(owner_starts_.begin(), owner_starts_.end() - 1, owner_starts_.end());
  owner_starts_[0] = 0;
}

}  // namespace fds
