// The report fdsinfo --check prints, from what the check found.
#include <sstream>

#include "common/hex.h"
#include "fdsinfo/check.h"
#include "fdsinfo/report.h"

namespace fds {

// Exactly 1 takes `one`; 0 takes `many`, as in "0 files". The caller passes both forms whole
// because the plural need not come at the end: "entry not used", "entries not used".
std::string counted_in_decimal(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string describe(const check_findings& found, const std::string& image_name,
                     const std::string& list_name) {
  std::ostringstream out;
  // A list of thousands of entries has as many lines: each put together in
  // one string, which the stream takes at once.
  std::string block;
  // This only adds to `block`; nothing reaches `out` before put_block(). Text sent straight to
  // `out` in between would come out ahead of the lines still held here.
  const auto indented = [&block](const std::string& text) {
    block += "  ";
    block += text;
    block += '\n';
  };
  const auto put_block = [&out, &block] {
    out << block;
    block.clear();
  };
  // Without lines not even the title is printed, unlike "Entries:", whose heading always stands,
  // with "none" under it when there are no entries.
  const auto section = [&](const char* title, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    out << title << "\n";
    for (const std::string& text : lines) indented(text);
    put_block();
  };
  out << "Checking " << list_name << " against " << image_name
      << " (numbers are hexadecimal, decimal in parentheses; lines are numbered as an editor "
         "numbers them)\n";
  out << "Entries:\n";
  if (found.entries.empty()) out << "  none\n";
  for (const auto& [line, text] : found.entries) indented(text);
  put_block();
  section("Notes:", found.notes);
  section("Problems:", found.problems);
  section("The expander would refuse this list:", found.refusals);
  out << "Sides after the expansion:\n";
  for (const side_summary& side : found.sides) {
    out << "  Side " << hex_text(static_cast<std::uint32_t>(side.number)) << ": ";
    if (side.state == side_state_after::not_a_disk_side) {
      out << "does not look like a disk side\n";
      // A side in this state or the next gets this one line: no growth, room or warnings are
      // printed for it.
      continue;
    }
    if (side.state == side_state_after::ends_inside_its_files) {
      out << "the image ends inside its files\n";
      continue;
    }
    // "no file grows" goes straight to `out`, the grown files into `block`. A side uses only one
    // of the two, so put_block() below cannot swap their order; it must still come before the room
    // lines, which go straight to `out`.
    if (side.grown.empty()) out << "no file grows";
    for (std::size_t g = 0; g < side.grown.size(); ++g) {
      const planned_file& file = side.grown[g];
      if (g != 0) block += "; ";
      block += "file ";
      block += hex_text(file.index).view();
      block += " grows from ";
      append_hex_and_decimal(block, file.stored_size);
      block += " to ";
      append_hex_and_decimal(block, file.new_size);
    }
    put_block();
    out << "\n"
        << "    room left in the side: " << hex_and_decimal(side.room_left) << " bytes of "
        << hex_and_decimal(kSideLength) << "\n"
        << "    " << kHardwareRoomHeading << "\n";
    for (const std::string& line : hardware_room_lines(side.hardware)) {
      out << "      " << line << "\n";
    }
    for (const std::string& warning : side.warnings) out << "    warning: " << warning << "\n";
  }
  // The closing line counts what it lists, as it lists it.
  const std::size_t disk_warnings = found.warning_count();
  // Warnings stand beside either verdict: a list can be clean "with 2 warnings".
  const std::string warnings = counted_in_decimal(disk_warnings, "warning", "warnings");
  if (found.clean()) {
    out << "The list is clean" << (disk_warnings > 0 ? ", with " + warnings : "")
        << ": the expander grows " << counted_in_decimal(found.growing, "file", "files")
        << " with it.\n";
  } else {
    // Only kinds with something to count are named, so the line never says "0 problems".
    std::vector<std::string> kinds;
    if (!found.unused.empty()) {
      kinds.push_back(
          counted_in_decimal(found.unused.size(), "entry not used", "entries not used"));
    }
    if (!found.problems.empty()) {
      kinds.push_back(counted_in_decimal(found.problems.size(), "problem", "problems"));
    }
    if (!found.refusals.empty()) {
      kinds.push_back(counted_in_decimal(found.refusals.size(), "refusal", "refusals"));
    }
    out << "The list is not clean: ";
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      // Three kinds read "2 entries not used, 1 problem and 1 refusal"; two are joined by " and "
      // alone.
      out << (k == 0 ? "" : k + 1 == kinds.size() ? " and " : ", ") << kinds[k];
    }
    out << " above" << (disk_warnings > 0 ? ", and " + warnings : "") << ".\n";
  }
  return out.str();
}

check_result check_list(const image_report& image, const std::string& image_name,
                        std::span<const std::uint8_t> list, const std::string& list_name) {
  // One set of findings gives both the text and the flag, so the verdict a caller gets is the one
  // the closing line states.
  const check_findings found = find_list_problems(image, list, list_name);
  return {describe(found, image_name, list_name), found.clean()};
}

}  // namespace fds
