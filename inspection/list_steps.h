// Steps the list check and its one-pass form share, so that both find the
// same things in the same way.
#ifndef INSPECTION_LIST_STEPS_H_
#define INSPECTION_LIST_STEPS_H_

#include <cstdint>
#include <span>

#include "inspection/list_check.h"

namespace fds::list_steps {

// The side a section header's digit names, or 0.
inline std::int32_t side_of(std::uint8_t digit) { return digit > '0' ? digit - '0' : 0; }

// An entry for a file of `side` already listed on line `first`.
inline entry_finding repeated_entry(std::size_t line, std::int32_t side, const list_entry& entry,
                                    std::size_t first) {
  entry_finding found;
  found.line = line;
  found.side = side;
  found.entry = entry;
  found.verdict = entry_verdict::not_used;
  found.why = unused_reason::repeats;
  found.at_line = first;
  return found;
}

// What the plans of `sides` show of the check's side problems: whether one
// is no disk side, a file the lookups found lies in free space, a file grows.
struct plans_seen {
  bool not_a_disk_side = false;
  bool found_in_free_space = false;
  bool grows = false;
  std::size_t found = 0;  // files the lookups found
};
inline plans_seen see_plans(std::span<const planned_side> sides) {
  plans_seen seen;
  for (const planned_side& side : sides) {
    if (!side.not_a_disk_side.empty()) seen.not_a_disk_side = true;
    const side_plan& plan = side.plan;
    seen.found += plan.found.size();
    for (const list_entry& entry : plan.found) {
      if (entry.index < plan.layout.files.size() &&
          plan.layout.files[entry.index].in_free_space()) {
        seen.found_in_free_space = true;
      }
    }
    for (const planned_file& file : plan.files) {
      seen.grows = seen.grows || file.verdict == file_verdict::grows;
    }
  }
  return seen;
}

}  // namespace fds::list_steps

#endif  // INSPECTION_LIST_STEPS_H_
