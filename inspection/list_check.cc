#include "inspection/list_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/error.h"
#include "disk_format/side_plan.h"
#include "expansion_list/expansion_list.h"
#include "expansion_list/section_map.h"
#include "inspection/list_text.h"

namespace fds {
namespace {

// The side a section header's digit names, or 0.
std::int32_t side_of(std::uint8_t digit) { return digit > '0' ? digit - '0' : 0; }

// An entry for a file of `side` already listed on line `first`.
entry_finding repeated_entry(std::size_t line, std::int32_t side, const list_entry& entry,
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
plans_seen see_plans(std::span<const planned_side> sides) {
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

using list_text::find_text_problems;
using list_text::problem_of;

// The diagnosis of a list against an image, line by line and side by side.
class checker {
 public:
  checker(std::span<const planned_side> sides, const expansion_list& list, bool verdicts)
      : verdicts_(verdicts),
        sides_(sides),
        bytes_(list.bytes()),
        list_(list),
        map_(list_),
        headers_(map_.headers()),
        states_(sides.size()) {
    // What the line loops ask of the headers, found once: the few the
    // expander reads, the first of each digit, the first "9".
    for (std::size_t k = 0; k < headers_.size(); ++k) {
      const section_header& header = headers_[k];
      if (read_by_expander(header)) read_headers_.push_back(static_cast<std::uint32_t>(k));
      if (header.first) first_of_digit_[header.digit] = header.position;
      if (header.digit == '9' && !nine_) nine_ = header.position;
    }
  }

  check_findings find() {
    find_text_problems(bytes_, list_, found_);
    check_lines();
    check_sides();
    return std::move(found_);
  }

 private:
  // The line number of each file's first entry, 0 for none yet: a side
  // counts at most ff files, so the indexes below 100 are looked up in
  // place, any other in the map.
  struct side_state {
    std::array<std::size_t, 256> counted{};
    std::map<std::uint32_t, std::size_t> beyond;
    std::size_t named = 0;

    std::size_t first_line(std::uint32_t index) const {
      if (index < counted.size()) return counted[index];
      const auto seen = beyond.find(index);
      return seen == beyond.end() ? 0 : seen->second;
    }
    void name(std::uint32_t index, std::size_t line) {
      ++named;
      if (index < counted.size())
        counted[index] = line;
      else
        beyond.emplace(index, line);
    }
  };

  std::size_t line_index(std::size_t position) const { return map_.line_index(position); }
  std::size_t number(const list_line& line) const { return list_.line_number(line.start); }

  const side_layout* layout_of(std::int32_t side) const {
    if (side < 1 || static_cast<std::size_t>(side) > sides_.size()) return nullptr;
    return &sides_[static_cast<std::size_t>(side) - 1].plan.layout;
  }
  // The expander reads a section only of a side it has that holds files.
  bool read_by_expander(const section_header& header) const {
    const side_layout* layout = layout_of(side_of(header.digit));
    return header.first && layout && layout->file_count > 0;
  }
  // Calls `visit` with each header the expander reads whose section runs
  // over line `index`, in order. A line's sections are a run of headers;
  // those the expander reads are few, one per side at most.
  template <typename Visit>
  void visit_read_owners(std::size_t index, Visit visit) const {
    const std::span<const std::uint32_t> owners = map_.owners(index);
    if (owners.empty()) return;
    const std::uint32_t end = owners.front() + static_cast<std::uint32_t>(owners.size());
    for (auto k = std::lower_bound(read_headers_.begin(), read_headers_.end(), owners.front());
         k != read_headers_.end() && *k < end; ++k) {
      visit(headers_[*k]);
    }
  }

  // Why an entry-like line that no section the expander reads holds is not
  // used, set on `found`.
  void unread_reason(std::size_t index, entry_finding& found) const {
    const auto named = [&](unused_reason why, const list_line& at, std::int32_t side) {
      found.why = why;
      found.header_line = number(at);
      found.header_text = list_.text(at);
      found.named_side = side;
    };
    const std::span<const std::uint32_t> owners = map_.owners(index);
    for (const std::size_t k : owners) {
      const section_header& header = headers_[k];
      const std::int32_t side = side_of(header.digit);
      if (!header.first && side >= 1) {
        // Every entry of a second section names the same lines: found once.
        if (second_.header != k) {
          const list_line at = list_.line(line_index(header.position));
          second_ = {k, at, number(at), list_.line_number(*first_of_digit_[header.digit])};
        }
        found.why = unused_reason::second_section;
        found.header_line = second_.header_line;
        found.header_text = list_.text(second_.at);
        found.named_side = side;
        found.at_line = second_.first_line;
        return;
      }
      const list_line at = list_.line(line_index(header.position));
      if (const side_layout* layout = layout_of(side)) {
        if (layout->file_count == 0) {
          found.why = unused_reason::side_without_files;
          found.named_side = side;
          return;
        }
        continue;
      }
      if (header.digit == '9') return named(unused_reason::behind_nine_header, at, side);
      if (header.digit > '0' && header.digit < '9') {
        named(unused_reason::side_lacking, at, side);
        found.count = static_cast<std::uint32_t>(sides_.size());
        return;
      }
      if (header.position == 1 && !bytes_.empty() && bytes_[0] != ';') {
        found.why = unused_reason::no_first_header;
        return;
      }
      if (const std::optional<std::int32_t> ended = ended_side(at)) {
        return named(unused_reason::ended_section, at, *ended);
      }
      if (side > 9) return named(unused_reason::side_beyond_nine, at, side);
      return named(unused_reason::names_no_side, at, side);
    }
    // No section runs over it: the search for sections stopped before it.
    if (nine_) {
      found.why = unused_reason::behind_nine_stop;
      found.at_line = list_.line_number(*nine_);
      return;
    }
    found.why = unused_reason::in_no_section;
  }

  // The side whose section the header line `at` ended, if the line before it
  // was an entry of a section the expander reads.
  std::optional<std::int32_t> ended_side(const list_line& at) const {
    for (std::size_t i = line_index(at.start); i-- > 0;) {
      if (is_blank_line(list_.text(list_.line(i)))) continue;
      std::optional<std::int32_t> read;
      visit_read_owners(i, [&](const section_header& header) {
        if (!read) read = side_of(header.digit);
      });
      if (read) return read;
      // Or the line before it heads a section that is then empty.
      const std::size_t next = i + 1 < list_.line_count() ? list_.line_start(i + 1) : bytes_.size();
      for (const std::uint32_t k : read_headers_) {
        const std::size_t position = headers_[k].position;
        if (position >= list_.line_start(i) && position < next) return side_of(headers_[k].digit);
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  void check_lines() {
    if (bytes_.size() >= 2 && bytes_[0] != ';' && list_.line_count() > 0 &&
        read_entry(list_.text(list_.line(0))).entry) {
      list_problem first = problem_of(list_fault::first_line_entry, 1);
      first.text = list_.text(list_.line(0));
      found_.problems.push_back(std::move(first));
    }
    for (std::size_t i = 0; i < list_.line_count(); ++i) {
      const list_line line = list_.line(i);
      const std::string_view text = list_.text(line);
      if (is_blank_line(text) || text.starts_with(';')) continue;
      const entry_reading reading = read_entry(text);
      // A section runs over every line up to one starting with ';', a line
      // that holds a ';' further on included.
      bool read = false;
      visit_read_owners(i, [&](const section_header& header) {
        read = true;
        check_entry(i + 1, reading, side_of(header.digit));
      });
      // Line 1 heads a section whatever it holds; text the expander never
      // reads as an entry is a comment.
      if (read || i == 0 || !reading.entry) continue;
      entry_finding found = finding(i + 1, *reading.entry, 0, entry_verdict::not_used);
      unread_reason(i, found);
      add(std::move(found));
    }
  }

  static entry_finding finding(std::size_t line, const list_entry& entry, std::int32_t side,
                               entry_verdict verdict) {
    entry_finding found;
    found.line = line;
    found.side = side;
    found.entry = entry;
    found.verdict = verdict;
    return found;
  }
  // An entry the expander never uses is kept and counted; a used one only
  // when the verdicts are wanted.
  void add(entry_finding found) {
    if (found.verdict == entry_verdict::not_used) {
      ++found_.unused;
    } else if (!verdicts_) {
      return;
    }
    if (found_.entries.empty()) {
      // Room for one on every other line left, up to a bound: a list that
      // names each file twice has thousands.
      constexpr std::size_t kMostReserved = std::size_t{1} << 16;
      const std::size_t lines = list_.line_count() - std::min(list_.line_count(), found.line);
      found_.entries.reserve(std::min(verdicts_ ? lines + 1 : lines / 2 + 1, kMostReserved));
    }
    found_.entries.push_back(std::move(found));
  }

  void check_entry(std::size_t line_number, const entry_reading& reading, std::int32_t side) {
    if (!reading.entry) {
      check_refusal refusal;
      refusal.line = static_cast<std::uint32_t>(line_number - 1);
      refusal.column = static_cast<std::uint32_t>(reading.fault.column);
      refusal.what = reading.fault.what;
      refusal.character = reading.fault.character;
      found_.refusals.push_back(refusal);
      return;
    }
    const list_entry& entry = *reading.entry;
    const side_plan& plan = sides_[static_cast<std::size_t>(side) - 1].plan;
    const side_layout& layout = plan.layout;
    side_state& state = states_[static_cast<std::size_t>(side) - 1];
    if (const std::size_t first = state.first_line(entry.index)) {
      add(repeated_entry(line_number, side, entry, first));
      return;
    }
    state.name(entry.index, line_number);
    if (entry.index >= layout.file_count) {
      entry_finding found = finding(line_number, entry, side, entry_verdict::not_used);
      found.why = unused_reason::beyond_count;
      found.count = layout.file_count;
      add(std::move(found));
      return;
    }
    if (entry.index >= layout.files.size()) {
      add(finding(line_number, entry, side, entry_verdict::image_ends_first));
      return;
    }
    const file_layout& file = layout.files[entry.index];
    const planned_file& planned = plan.files[entry.index];
    if (planned.refusal) {
      add(finding(line_number, entry, side, entry_verdict::refused));
      found_.add_refusal(*planned.refusal);
    } else {
      if (planned.verdict == file_verdict::grows) ++found_.growing;
      add(finding(line_number, entry, side, entry_verdict::used));
    }
    if (file.in_free_space()) {
      list_problem found = problem_of(list_fault::file_in_free_space, line_number);
      found.side = side;
      found.index = entry.index;
      found_.problems.push_back(std::move(found));
    }
  }

  void check_sides() {
    std::size_t named = 0;
    for (const side_state& state : states_) named += state.named;
    if (named == 0)
      found_.problems.push_back(problem_of(list_fault::names_no_file));
    else if (found_.growing == 0)
      found_.problems.push_back(problem_of(list_fault::grows_no_file));
    for (const planned_side& side : sides_) {
      const side_plan& plan = side.plan;
      side_summary& summary = found_.sides.emplace_back();
      summary.number = plan.side;
      if (!side.not_a_disk_side.empty()) {
        list_problem found = problem_of(list_fault::not_a_disk_side);
        found.side = plan.side;
        found.text = side.not_a_disk_side;
        found_.problems.push_back(std::move(found));
        summary.state = side_state_after::not_a_disk_side;
        continue;
      }
      if (plan.past_end) {
        found_.add_refusal(*plan.past_end);
        summary.state = side_state_after::ends_inside_its_files;
        continue;
      }
      if (plan.overflow) found_.add_refusal(*plan.overflow);
      // What only the check's report says of a side; the run's warnings are
      // the sides' own.
      if (!verdicts_) continue;
      for (const planned_file& file : plan.files) {
        if (file.verdict == file_verdict::grows) summary.grown.push_back(file);
      }
      summary.room_left = plan.room_left();
      summary.hardware = plan.hardware;
      summary.warnings = plan_warnings(side);
    }
  }

  bool verdicts_;  // each entry's verdict, or only what is wrong
  std::span<const planned_side> sides_;
  std::span<const std::uint8_t> bytes_;
  const expansion_list& list_;
  section_map map_;
  const std::vector<section_header>& headers_;
  std::vector<std::uint32_t> read_headers_;                       // indexes into headers_, in order
  std::array<std::optional<std::size_t>, 256> first_of_digit_{};  // positions
  std::optional<std::size_t> nine_;
  std::vector<side_state> states_;  // per side
  // The second section whose entries were last found unread: its header,
  // the header's line number and that of the first section of its digit.
  struct second_section {
    std::size_t header = SIZE_MAX;
    list_line at;
    std::size_t header_line = 0;
    std::size_t first_line = 0;
  };
  mutable second_section second_;  // a cache, for unread_reason()
  check_findings found_;
};

planned_side planned_by_list(std::int32_t side, side_layout layout, std::string not_a_disk_side,
                             const expansion_list& list, const image_geometry& geometry) {
  size_sources sources;
  sources.list = [&list]() -> const expansion_list& { return list; };
  return {plan_side(side, std::move(layout), sources, side_start(side, geometry.header_in),
                    geometry.length),
          std::move(not_a_disk_side)};
}

}  // namespace

std::string check_findings::refusal_words(const check_refusal& refusal,
                                          const expansion_list& list) const {
  if (refusal.made != check_refusal::kNotMade) return made_refusals[refusal.made].what();
  entry_fault fault;
  fault.what = refusal.what;
  fault.column = refusal.column;
  fault.character = refusal.character;
  return list.bad_entry(list.line(refusal.line), describe(fault)).what();
}

void check_findings::add_refusal(error made) {
  check_refusal refusal;
  refusal.made = static_cast<std::uint32_t>(made_refusals.size());
  refusals.push_back(refusal);
  made_refusals.push_back(std::move(made));
}

bool needs_full_check(std::span<const planned_side> sides, const expansion_list& list) {
  // A list laid out plainly whose every entry line the lookups found, where
  // the plans leave the check nothing to find but what the lines hold, has
  // no finding at all.
  const plans_seen seen = see_plans(sides);
  if (seen.not_a_disk_side || seen.found_in_free_space || !seen.grows || !list.plainly_laid_out()) {
    return true;
  }
  // The lookups found at most as many files as there are entry lines, and
  // those at most as many as the lines that are neither blank nor headers:
  // where these are as many as the files found, every one is an entry found.
  // Any other list is checked, which finds nothing where nothing is wrong.
  return list.content_lines() != seen.found;
}

std::size_t check_findings::warning_count() const {
  std::size_t count = 0;
  for (const side_summary& side : sides) count += side.warnings.size();
  return count;
}

std::vector<std::string> plan_warnings(const planned_side& side) {
  std::vector<std::string> warnings;
  if (!side.not_a_disk_side.empty() || side.plan.layout.missing) return warnings;
  if (side.plan.hardware_warning) warnings.push_back(*side.plan.hardware_warning);
  for (const load_warning& load : side.plan.load_warnings) warnings.push_back(load.text);
  for (const std::string& warning : side.plan.rebuild_warnings) warnings.push_back(warning);
  return warnings;
}

check_findings find_list_problems(std::span<const planned_side> sides, const expansion_list& list,
                                  bool verdicts) {
  return checker(sides, list, verdicts).find();
}

std::vector<planned_side> planned_by_list(std::span<const planned_side> sides,
                                          const expansion_list& list,
                                          const image_geometry& geometry) {
  std::vector<planned_side> planned;
  planned.reserve(sides.size());
  for (const planned_side& side : sides) {
    planned.push_back(
        planned_by_list(side.plan.side, side.plan.layout, side.not_a_disk_side, list, geometry));
  }
  return planned;
}

check_findings find_list_problems(const image_report& image, const expansion_list& list) {
  std::vector<planned_side> sides;
  sides.reserve(image.sides.size());
  for (const side_report& side : image.sides) {
    sides.push_back(
        planned_by_list(side.number, side.layout, side.not_a_disk_side, list, image.geometry));
  }
  return find_list_problems(sides, list);
}

}  // namespace fds
