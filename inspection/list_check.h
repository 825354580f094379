// A check of an expansion list against an image, before expanding: every
// entry, whether the expander will use it and why not, lines it never reads
// that look like entries, text that is not plain ASCII, every refusal the
// expander would make with the list, and each side's room after the
// expansion. The list is read by the expander's own rules, each side judged by
// its plan. fdsinfo --check puts the findings into words; the expander warns of
// its problems.
#ifndef INSPECTION_LIST_CHECK_H_
#define INSPECTION_LIST_CHECK_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "disk_format/side_plan.h"
#include "inspection/image_report.h"

namespace fds {

// What becomes of a side, after the expansion the list asks for.
enum class side_state_after { planned, not_a_disk_side, ends_inside_its_files };

struct side_summary {
  std::int32_t number = 0;
  side_state_after state = side_state_after::planned;
  std::vector<planned_file> grown;  // the files that grow, in order
  std::int64_t room_left = 0;       // in the side, with the new sizes
  std::int64_t disk_room_left = 0;  // on a real disk, by the estimate
};

// Everything the check finds, before it is put into words.
struct check_findings {
  std::multimap<std::size_t, std::string> entries;  // each entry's verdict, by line number
  std::vector<std::string> notes;                   // what the expander copes with
  std::vector<std::string> problems;                // what makes the list do less than meant
  std::vector<std::string> refusals;                // what the expander would refuse
  std::vector<side_summary> sides;
  std::vector<std::string> unused;  // the entries the expander never uses, as listed
  std::size_t growing = 0;          // files that grow

  std::size_t count() const { return problems.size() + refusals.size() + unused.size(); }
  // It names at least one file that grows, the expander uses every entry,
  // and it would refuse nothing.
  bool clean() const { return count() == 0; }
};

check_findings find_list_problems(const image_report& image, std::span<const std::uint8_t> list,
                                  const std::string& list_name);

}  // namespace fds

#endif  // INSPECTION_LIST_CHECK_H_
