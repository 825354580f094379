#include "inspection/list_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "common/error.h"
#include "common/shown_text.h"
#include "disk_format/side_plan.h"
#include "expansion_list/expansion_list.h"
#include "expansion_list/section_map.h"
#include "inspection/list_text.h"

namespace fds {
namespace {

// The side a section header's digit names, or 0.
std::int32_t side_of(std::uint8_t digit) { return digit > '0' ? digit - '0' : 0; }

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
    if (list.line_count() > UINT32_MAX) throw std::bad_alloc();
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

  // A side whose section the expander reads, its plan and what the check
  // has seen of it.
  struct read_side {
    std::int32_t side = 0;
    const side_plan* plan = nullptr;
    side_state* state = nullptr;
  };

  // Why the entries of a section the expander does not read are not used,
  // and what the reason names: the same for every entry the section holds.
  struct unread {
    unused_reason why = unused_reason::in_no_section;
    std::uint8_t named_side = 0;
    std::uint32_t count = 0;
    std::uint32_t at_line = 0;
    std::uint32_t header = entry_finding::kNoHeader;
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
  // The first of the headers the expander reads (an index into
  // read_headers_) whose section may run over a line `owners` are found
  // for: those the expander reads are few, one per side at most, and the
  // walk down the lines only moves it on.
  std::size_t first_read(const section_map::header_range& owners, std::size_t from = 0) const {
    while (from < read_headers_.size() && read_headers_[from] < owners.low) ++from;
    return from;
  }
  // Calls `visit` with each header the expander reads among `owners`, in
  // order, from read_headers_[from] on.
  template <typename Visit>
  void visit_read_owners(const section_map::header_range& owners, std::size_t from,
                         Visit visit) const {
    for (std::size_t k = from; k < read_headers_.size() && read_headers_[k] < owners.high; ++k) {
      visit(headers_[read_headers_[k]]);
    }
  }

  // Header `k` as the findings name it, kept once: the entries of a section
  // all name its header, one after another.
  std::uint32_t header_finding_of(std::size_t k) {
    if (k == last_header_) return last_header_finding_;
    const list_line at = list_.line(line_index(headers_[k].position));
    header_finding header;
    header.line = number(at.start);
    header.quoted += '"';
    append_shown(header.quoted, list_.text(at));
    header.quoted += '"';
    found_.headers.push_back(std::move(header));
    last_header_ = k;
    last_header_finding_ = static_cast<std::uint32_t>(found_.headers.size() - 1);
    return last_header_finding_;
  }

  // Why an entry-like line that no section the expander reads holds, and
  // that sections `owners` run over, is not used. The first header among
  // them the expander does not read says it; each is judged once.
  unread unread_reason(const section_map::header_range& owners) {
    for (std::size_t k = owners.low; k < owners.high; ++k) {
      if (read_by_expander(headers_[k])) continue;
      if (k != judged_) {
        judged_reason_ = judge_unread(k);
        judged_ = k;
      }
      return judged_reason_;
    }
    // No section runs over it: the search for sections stopped before it.
    unread reason;
    if (nine_) {
      reason.why = unused_reason::behind_nine_stop;
      reason.at_line = number(*nine_);
    }
    return reason;
  }

  // Why the entries of the section of header `k`, which the expander does
  // not read, are not used.
  unread judge_unread(std::size_t k) {
    unread reason;
    const section_header& header = headers_[k];
    const std::int32_t side = side_of(header.digit);
    const auto named = [&](unused_reason why, std::int32_t named_side) {
      reason.why = why;
      reason.header = header_finding_of(k);
      reason.named_side = static_cast<std::uint8_t>(named_side);
      return reason;
    };
    if (!header.first && side >= 1) {
      reason.at_line = number(*first_of_digit_[header.digit]);
      return named(unused_reason::second_section, side);
    }
    if (layout_of(side)) {  // a side without files
      reason.why = unused_reason::side_without_files;
      reason.named_side = static_cast<std::uint8_t>(side);
      return reason;
    }
    if (header.digit == '9') return named(unused_reason::behind_nine_header, side);
    if (header.digit > '0' && header.digit < '9') {
      reason.count = static_cast<std::uint32_t>(sides_.size());
      return named(unused_reason::side_lacking, side);
    }
    if (header.position == 1 && !bytes_.empty() && bytes_[0] != ';') {
      reason.why = unused_reason::no_first_header;
      return reason;
    }
    const list_line at = list_.line(line_index(header.position));
    if (const std::optional<std::int32_t> ended = ended_side(at)) {
      return named(unused_reason::ended_section, *ended);
    }
    if (side > 9) return named(unused_reason::side_beyond_nine, side);
    return named(unused_reason::names_no_side, side);
  }

  // The side whose section the header line `at` ended, if the line before it
  // was an entry of a section the expander reads.
  std::optional<std::int32_t> ended_side(const list_line& at) const {
    for (std::size_t i = line_index(at.start); i-- > 0;) {
      if (is_blank_line(list_.text(list_.line(i)))) continue;
      std::optional<std::int32_t> read;
      const section_map::header_range owners = map_.owners(i);
      visit_read_owners(owners, first_read(owners), [&](const section_header& header) {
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
    const std::size_t lines = list_.line_count();
    if (bytes_.size() >= 2 && bytes_[0] != ';' && lines > 0 &&
        read_entry(list_.text(list_.line(0))).entry) {
      list_problem first = problem_of(list_fault::first_line_entry, 1);
      first.text = list_.text(list_.line(0));
      found_.problems.push_back(std::move(first));
    }
    // Room for an entry on every line: what the list leaves unused is never
    // touched, and a list that names each file twice has thousands.
    constexpr std::size_t kMostReserved = std::size_t{1} << 16;
    found_.entries.reserve(std::min(lines, kMostReserved));
    // The sections over a line change only where one starts or ends: the
    // sides whose sections the expander reads over a run of lines are found
    // once for the run.
    section_map::header_range owners;
    std::size_t read_from = 0;
    std::size_t change = 0;
    std::vector<read_side> read_sides;
    for (std::size_t i = 0; i < lines; ++i) {
      const std::string_view text = list_.text(list_.line(i));
      if (is_blank_line(text) || text.front() == ';') continue;
      if (i >= change) {
        owners = map_.next_owners(i, owners);
        change = map_.owners_change(owners);
        read_from = first_read(owners, read_from);
        read_sides.clear();
        visit_read_owners(owners, read_from, [&](const section_header& header) {
          const std::int32_t side = side_of(header.digit);
          const auto k = static_cast<std::size_t>(side) - 1;
          read_sides.push_back({side, &sides_[k].plan, &states_[k]});
        });
      }
      // The common entry is read inline; any other line field by field, and
      // again for its fault where a section the expander reads holds it.
      std::optional<list_entry> entry = entry_reader::read_plain_entry(text);
      if (!entry) entry = entry_reader::read_entry_fields(text).entry;
      const auto line_number = static_cast<std::uint32_t>(i + 1);
      // A section runs over every line up to one starting with ';', a line
      // that holds a ';' further on included.
      for (const read_side& side : read_sides) {
        if (entry) {
          check_entry(line_number, *entry, side);
        } else {
          refuse_line(line_number, entry_reader::read_entry_fields(text).fault);
        }
      }
      // Line 1 heads a section whatever it holds; text the expander never
      // reads as an entry is a comment.
      if (!read_sides.empty() || i == 0 || !entry) continue;
      const unread reason = unread_reason(owners);
      entry_finding found = finding(line_number, *entry, 0, entry_verdict::not_used);
      found.why = reason.why;
      found.named_side = reason.named_side;
      found.count = reason.count;
      found.at_line = reason.at_line;
      found.header = reason.header;
      add(found);
    }
  }

  static entry_finding finding(std::uint32_t line, const list_entry& entry, std::int32_t side,
                               entry_verdict verdict) {
    entry_finding found;
    found.line = line;
    found.side = static_cast<std::uint8_t>(side);
    found.entry = entry;
    found.verdict = verdict;
    return found;
  }
  // An entry the expander never uses is kept and counted; a used one only
  // when the verdicts are wanted.
  void add(const entry_finding& found) {
    if (found.verdict == entry_verdict::not_used) {
      ++found_.unused;
    } else if (!verdicts_) {
      return;
    }
    found_.entries.push_back(found);
  }

  // A line of a section the expander reads that is no entry.
  void refuse_line(std::uint32_t line_number, const entry_fault& fault) {
    check_refusal refusal;
    refusal.line = line_number - 1;
    refusal.column = static_cast<std::uint32_t>(fault.column);
    refusal.what = fault.what;
    refusal.character = fault.character;
    found_.refusals.push_back(refusal);
  }

  void check_entry(std::uint32_t line_number, const list_entry& entry, const read_side& read) {
    const std::int32_t side = read.side;
    const side_plan& plan = *read.plan;
    const side_layout& layout = plan.layout;
    side_state& state = *read.state;
    if (const std::uint32_t first = state.first_line(entry.index)) {
      entry_finding found = finding(line_number, entry, side, entry_verdict::not_used);
      found.why = unused_reason::repeats;
      found.at_line = first;
      add(found);
      return;
    }
    state.name(entry.index, line_number);
    if (entry.index >= layout.file_count) {
      entry_finding found = finding(line_number, entry, side, entry_verdict::not_used);
      found.why = unused_reason::beyond_count;
      found.count = layout.file_count;
      add(found);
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
  // The header whose section's entries were last found unread, and why;
  // the header last named by a finding, and its index in found_.headers.
  std::size_t judged_ = SIZE_MAX;
  unread judged_reason_;
  std::size_t last_header_ = SIZE_MAX;
  std::uint32_t last_header_finding_ = 0;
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
