// A check of an expansion list against an image, before expanding: every
// entry, whether the expander will use it and why not, lines it never reads
// that look like entries, text that is not plain ASCII, every refusal the
// expander would make with the list, and each side's room after the
// expansion. The list is read by the expander's own rules, each side judged by
// the plan its caller made (plan_side in disk_format/side_plan.h). fdsinfo
// --check puts the findings into words (inspection/list_words.h); the
// expander warns of its problems.
#ifndef INSPECTION_LIST_CHECK_H_
#define INSPECTION_LIST_CHECK_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "disk_format/side_plan.h"
#include "expansion_list/expansion_list.h"
#include "inspection/image_report.h"

namespace fds {

// Why the expander never uses an entry, and what the reason names.
enum class unused_reason : std::uint8_t {
  repeats,             // the side's file `entry.index` was listed on `at_line`
  beyond_count,        // the side counts `count` files
  second_section,      // `header` heads a second section for `named_side`; the first is `at_line`
  side_without_files,  // its section is for `named_side`, which holds no files
  behind_nine_header,  // it stands behind `header`, ";9", on an image without side 9
  side_lacking,        // its section, `header`, is for `named_side`; the image has `count` sides
  no_first_header,     // the list's first line is no section header
  ended_section,       // `header` starts with ';' and ended the section of `named_side`
  side_beyond_nine,    // `header` is read as the header of `named_side`, past 9
  names_no_side,       // `header` names no side
  behind_nine_stop,    // it stands behind ;9, on `at_line`, where the search for sections stops
  in_no_section,
};

enum class entry_verdict : std::uint8_t { used, image_ends_first, refused, not_used };

// One entry of the list and what the expander does with it. A list naming
// each file twice has thousands that are not used, so it is kept small and
// plain: 32-bit line numbers, the section header it names as an index into
// check_findings::headers.
struct entry_finding {
  static constexpr std::uint32_t kNoHeader = UINT32_MAX;
  std::uint32_t line = 0;  // as an editor numbers it
  list_entry entry{};
  // For an entry not used: what the reason names.
  std::uint32_t at_line = 0;
  std::uint32_t count = 0;           // of files or sides
  std::uint32_t header = kNoHeader;  // the section header, in check_findings::headers
  std::uint8_t side = 0;             // 0: no section the expander reads holds it
  std::uint8_t named_side = 0;       // a side digit's side, 1 to 207
  entry_verdict verdict = entry_verdict::used;
  unused_reason why = unused_reason::in_no_section;  // for an entry not used
};

// A section header an entry not used names: its line number, and its text as
// the console shows text from a file, in quotes.
struct header_finding {
  std::uint32_t line = 0;
  std::string quoted;
};

// What the list's text or its entries do that the expander does not mean, or
// copes with.
enum class list_fault {
  utf16,                 // the list is UTF-16 text
  mark_without_section,  // a UTF-8 byte-order mark with no ';' behind it
  mark_passed_over,      // a note: a UTF-8 byte-order mark the expander passes over
  nul_byte,              // on `line`
  not_ascii,             // a note: bytes above 7e on `line`
  first_line_entry,      // line 1, `text`, is read as a section header
  file_in_free_space,    // `line` names counted file `index` of `side`, which lies in free space
  names_no_file,         // the list names no file of the image
  grows_no_file,         // it names files but grows none
  not_a_disk_side,       // `side` does not look like a disk side, for `text`
};

struct list_problem {
  list_fault kind = list_fault::names_no_file;
  std::size_t line = 0;
  std::int32_t side = 0;
  std::uint32_t index = 0;
  std::string text;
};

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

// A refusal the check finds: a line of the list the expander reads as no
// entry, kept as its place and its fault and put into words only when shown
// (a list of thousands of such lines has as many refusals), or any other,
// one of check_findings::made_refusals.
struct check_refusal {
  static constexpr std::uint32_t kNotMade = UINT32_MAX;
  std::uint32_t made = kNotMade;  // the index of the refusal made
  std::uint32_t line = 0;         // the index of the line that is no entry
  // Its fault, as entry_fault says it.
  std::uint32_t column = 0;
  entry_fault::kind what = entry_fault::kind::no_comma;
  char character = 0;
};

// Everything the check finds, as values; inspection/list_words.h puts them
// into words.
struct check_findings {
  // Each entry in line order, with verdicts; without, only those not used.
  std::vector<entry_finding> entries;
  std::vector<header_finding> headers;  // those the entries name, each once
  std::vector<list_problem> notes;      // what the expander copes with
  std::vector<list_problem> problems;   // what makes the list do less than meant
  // What the expander would refuse, in its order, and those of them that
  // are not about a line that is no entry, as it words them.
  std::vector<check_refusal> refusals;
  std::vector<error> made_refusals;
  std::vector<side_summary> sides;
  std::size_t unused = 0;   // entries the expander never uses
  std::size_t growing = 0;  // files that grow

  // The warnings of every side, which leave a list clean.
  std::size_t warning_count() const;

  std::size_t count() const { return problems.size() + refusals.size() + unused; }
  // A refusal as the expander words it; `list` is the list checked.
  std::string refusal_words(const check_refusal& refusal, const expansion_list& list) const;
  void add_refusal(error made);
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
// one, are `sides`. Without `verdicts`, `entries` holds only those not used
// and each side's summary only its number and state: only what is wrong is
// found (the expander's warnings).
check_findings find_list_problems(std::span<const planned_side> sides, const expansion_list& list,
                                  bool verdicts = true);

// `sides` planned again with `list` alone, on an image of `geometry`: the
// check judges a list by itself, also where a folder of files gave sizes too.
std::vector<planned_side> planned_by_list(std::span<const planned_side> sides,
                                          const expansion_list& list,
                                          const image_geometry& geometry);

// The same for the list's bytes alone, each side of `image` planned with it.
check_findings find_list_problems(const image_report& image, const expansion_list& list);

// Whether the check of `list` can find anything, once the expander has
// planned every side with it and refused none: false for a list laid out
// plainly (it starts with ";", every ";" starts a line, it holds no NUL
// byte), every entry line of which the lookups found, where a file grows, no
// file found lies in free space and every side is a disk side, also where a
// folder gave sizes too.
bool needs_full_check(std::span<const planned_side> sides, const expansion_list& list);

}  // namespace fds

#endif  // INSPECTION_LIST_CHECK_H_
