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

// The side a section header's digit names, or 0: at most cf, the sides
// that have a section.
digit_side side_of(std::uint8_t digit) {
  return static_cast<digit_side>(digit > '0' ? digit - '0' : 0);
}
constexpr std::size_t kSidesWithSection = 0xFF - '0';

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
        states_(std::min(sides.size(), kSidesWithSection)) {
    // What the line loop asks of the headers, found once: the few the
    // expander reads, the first of each digit, the first "9".
    for (std::size_t k = 0; k < headers_.size(); ++k) {
      const section_header& header = headers_[k];
      if (read_by_expander(header)) {
        const digit_side side = side_of(header.digit);
        const side_plan& plan = sides_[static_cast<std::size_t>(side) - 1].plan;
        read_.push_back({k, map_.first_line(k), map_.end_line(k), side, plan.layout.file_count,
                         plan.layout.files.size(), &plan,
                         &states_[static_cast<std::size_t>(side) - 1]});
      }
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
    std::array<std::uint32_t, 256> counted{};
    std::map<std::uint32_t, std::uint32_t> beyond;
    std::size_t named = 0;

    std::uint32_t first_line(std::uint32_t index) const {
      if (index < counted.size()) return counted[index];
      const auto seen = beyond.find(index);
      return seen == beyond.end() ? 0 : seen->second;
    }
    void name(std::uint32_t index, std::uint32_t line) {
      ++named;
      if (index < counted.size())
        counted[index] = line;
      else
        beyond.emplace(index, line);
    }
  };

  // A section the expander reads, with what the line loop asks of its side.
  struct read_section {
    std::size_t header;   // in headers_
    std::uint32_t first;  // its lines, from first up to, not including, end
    std::uint32_t end;
    digit_side side;
    std::uint32_t file_count;  // counted
    std::size_t files_walked;  // in the image
    const side_plan* plan;
    side_state* state;
  };

  std::size_t line_index(std::size_t position) const { return map_.line_index(position); }
  std::uint32_t number(std::size_t position) const {
    return static_cast<std::uint32_t>(list_.line_number(position));
  }

  const side_layout* layout_of(std::int32_t side) const {
    if (side < 1 || static_cast<std::size_t>(side) > sides_.size()) return nullptr;
    return &sides_[static_cast<std::size_t>(side) - 1].plan.layout;
  }
  // The expander reads a section only of a side it has that holds files.
  bool read_by_expander(const section_header& header) const {
    const side_layout* layout = layout_of(side_of(header.digit));
    return header.first && layout && layout->file_count > 0;
  }
  // The side of the first header the expander reads whose section runs over
  // line `index`, if any.
  std::optional<digit_side> read_owner(std::size_t index) const {
    const auto read = std::partition_point(read_.begin(), read_.end(),
                                           [&](const read_section& r) { return r.end <= index; });
    if (read == read_.end() || read->first > index) return std::nullopt;
    return read->side;
  }

  // Why the expander never uses the entry-like lines under header `k`, the
  // first whose section runs over them, where no section the expander reads
  // runs over them: all but the line and the entry of their findings. (Had
  // the expander read a section over them, it would have used or refused
  // them; so the first header over them decides, for all alike.)
  entry_finding unread_reason(std::size_t k) {
    entry_finding found;
    found.verdict = entry_verdict::not_used;
    const auto named = [&](unused_reason why, digit_side side) {
      found.why = why;
      found.header = name_header(k);
      found.named_side = side;
    };
    const section_header& header = headers_[k];
    const digit_side side = side_of(header.digit);
    if (!header.first && side >= 1) {
      named(unused_reason::second_section, side);
      found.at_line = number(*first_of_digit_[header.digit]);
    } else if (layout_of(side) != nullptr) {
      // A side the image has: only one without files leaves its section
      // unread.
      found.why = unused_reason::side_without_files;
      found.named_side = side;
    } else if (header.digit == '9') {
      named(unused_reason::behind_nine_header, side);
    } else if (header.digit > '0' && header.digit < '9') {
      named(unused_reason::side_lacking, side);
      found.count = static_cast<std::uint32_t>(sides_.size());
    } else if (header.position == 1 && !bytes_.empty() && bytes_[0] != ';') {
      found.why = unused_reason::no_first_header;
    } else if (const std::optional<digit_side> ended = ended_side(header)) {
      named(unused_reason::ended_section, *ended);
    } else if (side > 9) {
      named(unused_reason::side_beyond_nine, side);
    } else {
      named(unused_reason::names_no_side, side);
    }
    return found;
  }
  // No section runs over them: the search for sections stopped before them.
  entry_finding unread_reason_outside() const {
    entry_finding found;
    found.verdict = entry_verdict::not_used;
    if (nine_) {
      found.why = unused_reason::behind_nine_stop;
      found.at_line = number(*nine_);
    } else {
      found.why = unused_reason::in_no_section;
    }
    return found;
  }
  // Header `k`'s line in the findings' headers: the findings of a section
  // name its header one after another, and once past it never again.
  std::uint32_t name_header(std::size_t k) {
    if (named_header_ != k) {
      named_header_ = k;
      const list_line at = list_.line(line_index(headers_[k].position));
      found_.headers.push_back({number(at.start), std::string(list_.text(at))});
    }
    return static_cast<std::uint32_t>(found_.headers.size() - 1);
  }

  // The side whose section the header `header`'s line ended, if the line
  // before it was an entry of a section the expander reads.
  std::optional<digit_side> ended_side(const section_header& header) const {
    for (std::size_t i = line_index(header.position); i-- > 0;) {
      if (is_blank_line(list_.text(list_.line(i)))) continue;
      if (const std::optional<digit_side> read = read_owner(i)) return read;
      // Or the line before it heads a section that is then empty.
      const std::size_t next = i + 1 < list_.line_count() ? list_.line_start(i + 1) : bytes_.size();
      for (const read_section& read : read_) {
        const std::size_t position = headers_[read.header].position;
        if (position >= list_.line_start(i) && position < next) return read.side;
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  void check_lines() {
    const std::size_t lines = list_.line_count();
    if (bytes_.size() >= 2 && bytes_[0] != ';' && lines > 0 && list_.kind(0) == line_kind::entry) {
      list_problem first = problem_of(list_fault::first_line_entry, 1);
      first.text = list_.text(list_.line(0));
      found_.problems.push_back(std::move(first));
    }
    // The sections over each line, walking down the lines: the first header
    // whose section ends after the line, of those the expander reads and of
    // all; the sections over it are those from there on that start at or
    // before it.
    const read_section* const read_end = read_.data() + read_.size();
    const read_section* first_read = read_.data();
    const std::size_t header_count = headers_.size();
    std::size_t first_any = 0;
    // The reason of the entry-like lines under the header last found
    // unread, found once for them all.
    std::size_t reason_header = SIZE_MAX;
    entry_finding reason;
    for (std::size_t i = 0; i < lines; ++i) {
      const line_kind kind = list_.kind(i);
      if (kind == line_kind::blank || kind == line_kind::semicolon) continue;
      // A section runs over every line up to one starting with ';', a line
      // that holds a ';' further on included.
      while (first_read != read_end && first_read->end <= i) ++first_read;
      if (first_read != read_end && first_read->first <= i) {
        if (kind == line_kind::entry) {
          const list_entry entry = list_.entry(i);
          for (const read_section* r = first_read; r != read_end && r->first <= i; ++r) {
            check_entry(i, entry, *r);
          }
        } else {
          const entry_fault fault = read_entry(list_.text(list_.line(i))).fault;
          for (const read_section* r = first_read; r != read_end && r->first <= i; ++r) {
            refuse(i, fault);
          }
        }
        continue;
      }
      // Text the expander never reads as an entry is a comment.
      if (kind != line_kind::entry) continue;
      // Line 1 heads a section whatever it holds.
      if (i == 0) continue;
      while (first_any < header_count && map_.end_line(first_any) <= i) ++first_any;
      const bool owned = first_any < header_count && map_.first_line(first_any) <= i;
      const std::size_t owner = owned ? first_any : header_count;
      if (owner != reason_header) {
        reason = owned ? unread_reason(owner) : unread_reason_outside();
        reason_header = owner;
      }
      add_unused(i, list_.entry(i), reason);
    }
  }

  // Room for the findings, made once: one for every line left, up to a
  // bound (a list that names each file twice has thousands); pages of it
  // never written cost nothing.
  void reserve_entries(std::size_t index) {
    if (found_.entries.capacity() > 0) return;
    constexpr std::size_t kMostReserved = std::size_t{1} << 16;
    found_.entries.reserve(std::min(list_.line_count() - index, kMostReserved));
  }
  // An entry the expander never uses, on line `index`, kept and counted,
  // with the reason `reason` gives.
  entry_finding& add_unused(std::size_t index, const list_entry& entry,
                            const entry_finding& reason) {
    ++found_.unused;
    reserve_entries(index);
    entry_finding& found = found_.entries.emplace_back(reason);
    found.line = static_cast<std::uint32_t>(index + 1);
    found.entry = entry;
    found.verdict = entry_verdict::not_used;
    return found;
  }
  // The same in section `side`, its reason for the caller to set.
  entry_finding& add_unused(std::size_t index, const list_entry& entry, digit_side side) {
    entry_finding in_side;
    in_side.side = side;
    return add_unused(index, entry, in_side);
  }
  // An entry the expander uses, or refuses: kept only when the verdicts are
  // wanted.
  void add_used(std::size_t index, const list_entry& entry, digit_side side,
                entry_verdict verdict) {
    if (!verdicts_) return;
    reserve_entries(index);
    entry_finding& found = found_.entries.emplace_back();
    found.line = static_cast<std::uint32_t>(index + 1);
    found.side = side;
    found.entry = entry;
    found.verdict = verdict;
  }

  // Line `index`, which is no entry, in a section the expander reads.
  void refuse(std::size_t index, const entry_fault& fault) {
    check_refusal refusal;
    refusal.line = static_cast<std::uint32_t>(index);
    refusal.column = static_cast<std::uint32_t>(fault.column);
    refusal.what = fault.what;
    refusal.character = fault.character;
    found_.refusals.push_back(refusal);
  }

  // The entry on line `index` in the section `read`, which the expander
  // reads.
  void check_entry(std::size_t index, const list_entry& entry, const read_section& read) {
    const auto line_number = static_cast<std::uint32_t>(index + 1);
    side_state& state = *read.state;
    if (const std::uint32_t first = state.first_line(entry.index)) {
      entry_finding& found = add_unused(index, entry, read.side);
      found.why = unused_reason::repeats;
      found.at_line = first;
      return;
    }
    state.name(entry.index, line_number);
    if (entry.index >= read.file_count) {
      entry_finding& found = add_unused(index, entry, read.side);
      found.why = unused_reason::beyond_count;
      found.count = read.file_count;
      return;
    }
    if (entry.index >= read.files_walked) {
      add_used(index, entry, read.side, entry_verdict::image_ends_first);
      return;
    }
    const side_plan& plan = *read.plan;
    const planned_file& planned = plan.files[entry.index];
    if (planned.refusal) {
      add_used(index, entry, read.side, entry_verdict::refused);
      found_.add_refusal(*planned.refusal);
    } else {
      if (planned.verdict == file_verdict::grows) ++found_.growing;
      add_used(index, entry, read.side, entry_verdict::used);
    }
    if (plan.layout.files[entry.index].in_free_space()) {
      list_problem found = problem_of(list_fault::file_in_free_space, line_number);
      found.side = read.side;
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
  std::vector<read_section> read_;                                // in the order of the headers
  std::array<std::optional<std::size_t>, 256> first_of_digit_{};  // positions
  std::optional<std::size_t> nine_;
  std::vector<side_state> states_;       // per side that can have a section
  std::size_t named_header_ = SIZE_MAX;  // the header found_.headers ends with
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
