// A check of an expansion list against an image, before expanding: every
// entry, whether the expander will use it and why not, lines it never reads
// that look like entries, text that is not plain ASCII, every refusal the
// expander would make with the list, and each side's room after the
// expansion. The list is read by the expander's own rules, each side judged by
// the plan its caller made (plan_side in disk_format/side_plan.h). fdsinfo
// --check puts the findings into words; the expander warns of its problems.
#ifndef INSPECTION_LIST_CHECK_H_
#define INSPECTION_LIST_CHECK_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "disk_format/side_plan.h"
#include "expansion_list/expansion_list.h"
#include "inspection/image_report.h"

namespace fds {

// What becomes of a side, after the expansion the list asks for.
enum class side_state_after { planned, not_a_disk_side, ends_inside_its_files };

struct side_summary {
  std::int32_t number = 0;
  side_state_after state = side_state_after::planned;
  std::vector<planned_file> grown;  // the files that grow, in order
  std::int64_t room_left = 0;       // in the side, with the new sizes
  hardware_room hardware{};         // on real hardware, loader by loader
  // What the side's plan warns of: the room on real hardware exceeded, grown
  // files that load where they should not.
  std::vector<std::string> warnings;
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

  // The warnings of every side, which leave a list clean.
  std::size_t warning_count() const;

  std::size_t count() const { return problems.size() + refusals.size() + unused.size(); }
  // It names at least one file that grows, the expander uses every entry,
  // and it would refuse nothing.
  bool clean() const { return count() == 0; }
};

// A side as the check judges it: its plan, made with the list checked (and
// whatever else gave the side its sizes), and why it does not look like a
// disk side ("" when it does).
struct planned_side {
  side_plan plan;
  std::string not_a_disk_side;
};

// What the plan of a side that looks like a disk side and that the image
// holds whole warns of, in this order: its room on real hardware exceeded,
// then its grown files' load ranges. The run, the checks and the page warn
// of the same.
std::vector<std::string> plan_warnings(const planned_side& side);

// The check of `list` against an image whose sides, from side 1 on, every
// one, are `sides`. Without `verdicts`, `entries` stays empty: only what is
// wrong is found (the expander's warnings).
check_findings find_list_problems(std::span<const planned_side> sides, const expansion_list& list,
                                  bool verdicts = true);

// `sides` planned again with `list` alone, on an image of `geometry`: the
// check judges a list by itself, also where a folder of files gave sizes too.
std::vector<planned_side> planned_by_list(std::span<const planned_side> sides,
                                          const expansion_list& list,
                                          const image_geometry& geometry);

// The same for the list's bytes alone, each side of `image` planned with it.
check_findings find_list_problems(const image_report& image, std::span<const std::uint8_t> list,
                                  const std::string& list_name);

// Whether the check of `list` against `sides` can find anything, once the
// expander has planned every side with it and refused none: the run warns of
// the check's problems, and the check costs as much as the run. The check
// finds nothing, and this is false, when
// - the list is laid out plainly (it starts with ";", every ";" starts a line,
//   it holds no NUL byte): no text problem, no first line read as a header,
//   no entry read in two sections or hidden in one the expander never reads;
// - every line of it that is an entry is one the lookups found: no entry
//   unused, repeated, for an index the side lacks, or in a section not read;
// - a file grows: the list names one, and grows one;
// - no file found lies in free space;
// - every side is a disk side;
// - and, the expander having refused nothing, the check has no refusal.
bool needs_full_check(std::span<const planned_side> sides, const expansion_list& list);

// The check's problems, as find_list_problems words them without verdicts
// (its `unused`, then its `problems`), for a list the expander has read
// without refusing it whose one fault, if any, is entries repeated within the
// sections it reads: found in one pass over the lines, without the check's
// map of sections, and added to `lines`, each behind `line_start` and ended
// by a line feed (nothing for a clean list). False, with `lines` as it was,
// for any other list, which needs the full check: one not laid out plainly,
// a section header other than ";1" to ";9" once each, a header behind ";9",
// an entry for an index the side lacks or outside the sections the expander
// reads, a line in them that is neither blank nor an entry, a found file in
// free space, a side that is not a disk side, or no file grown.
bool repeated_entries_alone(std::span<const planned_side> sides, const expansion_list& list,
                            std::string_view line_start, std::string& lines);

}  // namespace fds

#endif  // INSPECTION_LIST_CHECK_H_
