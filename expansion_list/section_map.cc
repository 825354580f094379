#include "expansion_list/section_map.h"

#include <limits>
#include <new>
#include <span>

namespace fds {

section_map::section_map(const expansion_list& list) : list_(list), headers_(list.headers()) {
  const std::size_t lines = list.line_count();
  if (lines > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  const std::span<const std::uint8_t> bytes = list.bytes();
  // A section runs from the first line that starts after its side digit's
  // neighbour (the rest of the header line is skipped) up to the next line
  // that starts with ';'. Its first line only grows from one header to the
  // next, and so does that stop: the lines are looked at once, each up to
  // the stop behind it.
  firsts_.reserve(headers_.size());
  ends_.reserve(headers_.size());
  std::size_t stop = 0;  // the first line at or after the last first that starts with ';'
  bool stop_found = false;
  for (const section_header& header : headers_) {
    const std::size_t skipped = header.position + 1;
    const std::size_t first = skipped >= bytes.size() ? lines : list.line_index_after(skipped);
    if (!stop_found || first > stop) {
      for (stop = first; stop < lines && bytes[list.line_start(stop)] != ';';) ++stop;
      stop_found = true;
    }
    firsts_.push_back(static_cast<std::uint32_t>(first));
    ends_.push_back(static_cast<std::uint32_t>(stop));
  }
}

}  // namespace fds
