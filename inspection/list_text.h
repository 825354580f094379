// What the list check shares with its look at the list's bytes as text: a
// problem found of a kind, and the search for what the bytes say of how the
// list was saved. Internal to inspection/.
#ifndef INSPECTION_LIST_TEXT_H_
#define INSPECTION_LIST_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "expansion_list/expansion_list.h"
#include "inspection/list_check.h"

namespace fds::list_text {

inline list_problem problem_of(list_fault kind, std::size_t line = 0) {
  list_problem found;
  found.kind = kind;
  found.line = line;
  return found;
}

// What the list's bytes say of how it was saved: UTF-16, a byte-order mark,
// NUL bytes, bytes that are not ASCII.
void find_text_problems(std::span<const std::uint8_t> bytes_, const expansion_list& list_,
                        check_findings& found_);

}  // namespace fds::list_text

#endif  // INSPECTION_LIST_TEXT_H_
