// The list check in one pass over the lines, for the lists the expander has
// taken without a refusal that are laid out plainly: the run checks every
// list it reads, and most are of this kind.
#include <algorithm>
#include <array>
#include <optional>

#include "expansion_list/expansion_list.h"
#include "inspection/list_check.h"
#include "inspection/list_steps.h"

namespace fds {
namespace {

// Whether the plans leave the check nothing to find but what the list's
// lines hold: every side a disk side, no file found in free space, a file
// grown.
bool plans_leave_lines_alone(const list_steps::plans_seen& seen) {
  return !seen.not_a_disk_side && !seen.found_in_free_space && seen.grows;
}

// The repeated entries of a list laid out plainly, or nothing when it is
// not of the kind the one pass takes (list_check.h).
std::optional<check_findings> repeated_entries(std::span<const planned_side> sides,
                                               const expansion_list& list) {
  // The list starts with ';' and every ';' starts a line: the stops of the
  // section search are the header lines' digits, each section runs over the
  // lines up to the next header, and each entry line lies in one section.
  check_findings found;
  std::array<bool, 10> headed{};
  std::int32_t side = 0;     // whose section the lines are in, once read
  bool behind_nine = false;  // past the section of ";9"
  std::array<std::size_t, 256> first_line{};
  for (std::size_t i = 0; i < list.line_count(); ++i) {
    const std::string_view text = list.text(list.line(i));
    if (text.starts_with(';')) {
      const char digit = text.size() > 1 ? text[1] : '\0';
      if (behind_nine || digit < '1' || digit > '9') return std::nullopt;
      const auto d = static_cast<std::size_t>(digit - '0');
      if (headed[d]) return std::nullopt;
      headed[d] = true;
      behind_nine = digit == '9';
      side = list_steps::side_of(static_cast<std::uint8_t>(digit));
      // A side the image lacks, or one without files, is never read.
      if (d > sides.size() || sides[d - 1].plan.layout.file_count == 0) side = 0;
      first_line.fill(0);
      continue;
    }
    if (is_blank_line(text)) continue;
    const entry_reading reading = read_entry(text);
    // Outside the sections read, a line that is no entry is a comment; inside
    // them, the expander would have refused it.
    if (side == 0 && !reading.entry) continue;
    if (side == 0 || !reading.entry) return std::nullopt;
    const list_entry& entry = *reading.entry;
    if (entry.index >= first_line.size() ||
        entry.index >= sides[static_cast<std::size_t>(side) - 1].plan.layout.file_count) {
      return std::nullopt;
    }
    const std::size_t number = i + 1;
    if (first_line[entry.index] == 0) {
      first_line[entry.index] = number;
      continue;
    }
    if (found.entries.empty()) {
      // Room for a repeat on every other line left, up to a bound: a list
      // that names each file twice has thousands.
      constexpr std::size_t kMostReserved = std::size_t{1} << 16;
      found.entries.reserve(std::min((list.line_count() - i) / 2 + 1, kMostReserved));
    }
    found.entries.push_back(
        list_steps::repeated_entry(number, side, entry, first_line[entry.index]));
    ++found.unused;
  }
  return found;
}

}  // namespace

bool needs_full_check(std::span<const planned_side> sides, const expansion_list& list) {
  const list_steps::plans_seen seen = list_steps::see_plans(sides);
  return !plans_leave_lines_alone(seen) || !list.plainly_laid_out() ||
         list.entry_lines() != seen.found;
}

std::optional<check_findings> findings_in_one_pass(std::span<const planned_side> sides,
                                                   const expansion_list& list) {
  if (!list.plainly_laid_out() || !plans_leave_lines_alone(list_steps::see_plans(sides))) {
    return std::nullopt;
  }
  if (std::optional<check_findings> found = repeated_entries(sides, list)) return found;
  if (!needs_full_check(sides, list)) return check_findings();
  return std::nullopt;
}

}  // namespace fds
