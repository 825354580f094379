#include "expansion_list/section_map.h"

#include <algorithm>

namespace fds {

section_map::section_map(const expansion_list& list)
    : lines_(list.lines()), headers_(list.headers()), owners_(lines_.size()) {
  for (std::size_t k = 0; k < headers_.size(); ++k) {
    for (const list_line& line : list.section_lines(headers_[k].position)) {
      owners_[line_index(line.start)].push_back(k);
    }
  }
}

std::size_t section_map::line_index(std::size_t position) const {
  const auto after =
      std::upper_bound(lines_.begin(), lines_.end(), position,
                       [](std::size_t p, const list_line& line) { return p < line.start; });
  return after == lines_.begin() ? 0 : static_cast<std::size_t>(after - lines_.begin()) - 1;
}

}  // namespace fds
