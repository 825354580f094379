// The reports fdsinfo --check prints, from what the checks found; the
// sentences they share with the expander and the page are
// inspection/list_words.h's.
#include "fdsinfo/check.h"

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/file_folder.h"
#include "inspection/list_words.h"

namespace fds {
namespace {

using namespace std::string_view_literals;

// "1 refusal, 2 problems and 3 entries not used": the closing line's kinds.
void append_kinds(std::string& text, const std::vector<std::string>& kinds) {
  // Two kinds give "a and b", three give "a, b and c", and an empty vector adds nothing.
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    // k == 0 has to be tested first: a single kind is also the last one and would otherwise begin
    // with " and ".
    text += k == 0 ? ""sv : k + 1 == kinds.size() ? " and "sv : ", "sv;
    text += kinds[k];
  }
}

}  // namespace

// Entries and sides get their headings even when there is nothing to list, while notes, problems
// and refusals appear when there are some. `list` is needed for the words of the refusals.
std::string describe(const check_findings& found, const expansion_list& list,
                     const std::string& image_name, const std::string& list_name) {
  // A list of thousands of entries, or of lines that are no entry, has as
  // many lines: the report is put together in one string, room made for
  // them at once.
  std::string out;
  // An estimate, not a limit: 1000 entries without refusals reserve 128 * 1008 = 129024 bytes, and
  // the string still grows if the report is longer.
  out.reserve(128 * (found.entries.size() + 8) + 160 * found.refusals.size());
  const auto indented = [&out](const std::string& text) {
    out += "  "sv;
    out += text;
    out += '\n';
  };
  out += "Checking "sv;
  out += list_name;
  out += " against "sv;
  out += image_name;
  out +=
      " (numbers are hexadecimal, decimal in parentheses; lines are numbered as an editor "
      "numbers them)\nEntries:\n"sv;
  if (found.entries.empty()) out += "  none\n"sv;
  for (const entry_finding& entry : found.entries) {
    out += "  "sv;
    append_entry_words(out, found, entry);
    out += '\n';
  }
  if (!found.notes.empty()) {
    out += "Notes:\n"sv;
    // Notes are listed but are not among the kinds the closing line counts.
    for (const list_problem& note : found.notes) indented(problem_words(note));
  }
  if (!found.problems.empty()) {
    out += "Problems:\n"sv;
    for (const list_problem& problem : found.problems) indented(problem_words(problem));
  }
  if (!found.refusals.empty()) {
    out += "The expander would refuse this list:\n"sv;
    for (const check_refusal& refusal : found.refusals)
      indented(found.refusal_words(refusal, list));
  }
  out += "Sides after the expansion:\n"sv;
  for (const side_summary& side : found.sides) {
    out += "  Side "sv;
    out += hex_text(static_cast<std::uint32_t>(side.number)).view();
    out += ": "sv;
    // Neither this state nor the next has growth or room to show, so each ends its own line and
    // goes on to the next side.
    if (side.state == side_state_after::not_a_disk_side) {
      out += "does not look like a disk side\n"sv;
      continue;
    }
    if (side.state == side_state_after::ends_inside_its_files) {
      out += "the image ends inside its files\n"sv;
      continue;
    }
    if (side.grown.empty()) out += "no file grows"sv;
    // All growing files of a side share one line, parted by "; ".
    for (std::size_t g = 0; g < side.grown.size(); ++g) {
      const planned_file& file = side.grown[g];
      if (g != 0) out += "; "sv;
      out += "file "sv;
      out += hex_text(file.index).view();
      out += " grows from "sv;
      append_hex_and_decimal(out, file.stored_size);
      out += " to "sv;
      append_hex_and_decimal(out, file.new_size);
    }
    // The room block starts on a line of its own, indented deeper than the side. No line end is
    // added after it, so append_room_block has to finish the line before the next side begins.
    out += "\n    "sv;
    append_room_block(out, side.room_left, side.hardware, side.warnings);
  }
  // The closing line counts what it lists, as it lists it.
  const std::size_t disk_warnings = found.warning_count();
  // Warnings are no kind of their own: they are added behind either verdict, so a clean list can
  // still have some.
  const std::string warnings = counted_in_decimal(disk_warnings, "warning", "warnings");
  if (found.clean()) {
    out += "The list is clean"sv;
    if (disk_warnings > 0) out += ", with " + warnings;
    out += ": the expander grows "sv;
    out += counted_in_decimal(found.growing, "file", "files");
    out += " with it.\n"sv;
  } else {
    // Each kind is added when its count is above zero, so the commas and the "and" fall right: 3
    // unused entries, 2 problems and 1 refusal read "3 entries not used, 2 problems and 1 refusal
    // above". The sentence needs at least one kind, so whatever makes clean() false has to show in
    // one of these three.
    std::vector<std::string> kinds;
    if (found.unused > 0) {
      kinds.push_back(counted_in_decimal(found.unused, "entry not used", "entries not used"));
    }
    if (!found.problems.empty()) {
      kinds.push_back(counted_in_decimal(found.problems.size(), "problem", "problems"));
    }
    if (!found.refusals.empty()) {
      kinds.push_back(counted_in_decimal(found.refusals.size(), "refusal", "refusals"));
    }
    out += "The list is not clean: "sv;
    append_kinds(out, kinds);
    out += " above"sv;
    if (disk_warnings > 0) out += ", and " + warnings;
    out += ".\n"sv;
  }
  return out;
}

// One pass over the sides fills four collections, which are joined afterwards, since the report
// prints all files before what was left alone, the refusals and the sides. `changes` serves twice:
// its words go into the closing line, and its being empty makes the folder not clean.
check_result describe(const folder_findings& found, const std::string& image_name,
                      const std::string& folder_name) {
  std::string files;
  std::string sides;
  // Lines for the folder itself come first, then those of each side in the order of the sides.
  std::vector<std::string> ignored = ignored_lines(found.ignored, folder_name);
  std::vector<std::string> changes;  // what the expander changes, for the closing line
  if (found.changed > 0) changes.push_back(counted_in_decimal(found.changed, "file", "files"));
  for (const folder_side_finding& side : found.sides) {
    for (std::string& line : ignored_lines(side.ignored, folder_name)) {
      ignored.push_back(std::move(line));
    }
    const std::string number = hex_text(static_cast<std::uint32_t>(side.number)).str();
    const std::string side_folder = folder_side_name(side.number);
    // No `continue` here: head changes and files found for a refused side are still listed, and
    // the side still gets its line further down.
    if (side.folder_refused) {
      files +=
          "  " + side_folder + ": refused, so no file of side " + number + " is taken (below)\n";
    }
    // The side head's bytes its manifest writes anew.
    std::vector<std::string> head;
    // Without a change it does nothing. Otherwise it writes the report line and also records
    // `what` in `head`, from which the closing line is worded.
    const auto head_line = [&](const std::optional<head_change>& change, const char* what) {
      if (!change) return;
      files += "  " + side_folder + "/" + std::string(kManifestName) + ", line " +
               std::to_string(change->line) + ": changes " + what + " from " +
               hex_text(change->from).str() + " to " + hex_text(change->to).str() + "\n";
      head.push_back(what);
    };
    head_line(side.boot_file_code, "the boot file code");
    head_line(side.file_count, "the file count");
    if (!head.empty()) {
      // A side's head changes are joined into one item of `changes`, so that "of side" is said
      // once for both: "the boot file code and the file count of side 1".
      std::string both;
      append_kinds(both, head);
      changes.push_back(both + " of side " + number);
    }
    // Each counted file: what the run does with it.
    for (const folder_file_finding& file : side.files) {
      files += "  " + side_folder + "/" + file.name + ": ";
      // A removed file has no contents or size to describe, so its line ends here.
      if (file.removed) {
        files += "removed, with its line\n"sv;
        continue;
      }
      // Worded once because two places use it: a file whose data is untouched, and one with new
      // contents. Empty when no manifest line rebuilds the header block.
      const std::string header = file.new_header_line ? "; its header block rebuilt from line " +
                                                            std::to_string(*file.new_header_line) +
                                                            " of " + std::string(kManifestName)
                                                      : std::string();
      // No new length means the data stays as it is; the header block may still change, so
      // "unchanged" alone is kept for files where neither does.
      if (!file.new_length) {
        files += (file.new_header_line ? "unchanged data" + header : "unchanged") + "\n";
        continue;
      }
      files += file.added ? "added, "sv : "new contents, "sv;
      append_hex_and_decimal(files, static_cast<std::int64_t>(*file.new_length));
      files += " bytes"sv;
      // A refused file's line ends with the reason; growth, header and free space are not reported
      // for it.
      if (file.refusal) {
        files += "; refused: "sv;
        files += file.refusal->what();
        files += '\n';
        continue;
      }
      // An added file has no earlier size to compare with, so it gets no size clause. Without this
      // branch the tests below would call it grown or say that it keeps its size.
      if (file.added) {
      } else if (file.new_size > file.stored_size) {
        files += "; the file grows from "sv;
        append_hex_and_decimal(files, file.stored_size);
        files += " to "sv;
        append_hex_and_decimal(files, file.new_size);
      } else {
        // Reached when new_size is not above stored_size, so shorter contents are also reported as
        // keeping the file's size.
        files += "; the file keeps its size"sv;
      }
      if (!file.added) files += header;
      if (file.in_free_space) {
        files += "; warning: it "sv;
        files += kLiesInFreeSpace;
        files += "; "sv;
        files += kKeptInFreeSpace;
        files += ": empty the .bin"sv;
      }
      files += '\n';
    }
    sides += "  Side " + number + ": ";
    // The state is tested before the refusal: a side that does not look like a disk side is
    // reported as that even if its folder is refused too. The room block comes last, for sides
    // where none of the three holds.
    if (side.state == side_state_after::not_a_disk_side) {
      sides += "does not look like a disk side\n"sv;
    } else if (side.state == side_state_after::ends_inside_its_files) {
      sides += "the image ends inside its files\n"sv;
    } else if (side.folder_refused) {
      sides += "its folder is refused\n"sv;
    } else {
      append_room_block(sides, side.room_left, side.hardware, side.warnings);
    }
  }

  std::string out = "Checking folder " + shown(folder_name) + " against " + shown(image_name) +
                    " (numbers are hexadecimal, decimal in parentheses)\nFiles:\n";
  out += files.empty() ? "  none\n"sv : std::string_view(files);
  if (!ignored.empty()) {
    out += "Left alone:\n"sv;
    for (const std::string& line : ignored) out += "  " + line + "\n";
  }
  if (!found.refusals.empty()) {
    out += "The expander would refuse this folder:\n"sv;
    for (const error& refusal : found.refusals) out += "  " + std::string(refusal.what()) + "\n";
  }
  out += "Sides after the expansion:\n"sv;
  out += sides;
  check_result result;
  // Having no refusals is not enough: a folder that changes nothing is not clean either. The three
  // closings below follow from this: clean, nothing changed, refused.
  result.clean = found.refusals.empty() && !changes.empty();
  // Left empty when there are no warnings, which the closings test to drop the whole clause.
  const std::string warned = found.warnings > 0
                                 ? counted_in_decimal(found.warnings, "warning", "warnings")
                                 : std::string();
  if (result.clean) {
    out += "The folder is clean" + (warned.empty() ? "" : ", with " + warned) +
           ": the expander changes ";
    append_kinds(out, changes);
    out += " with it.\n"sv;
  } else if (found.refusals.empty()) {
    out +=
        "The folder is not clean: it changes no file; the copy would be the image as an empty "
        "list expands it"sv;
    out += (warned.empty() ? "" : "; and " + warned + " above") + ".\n";
  } else {
    // With any refusal the changes go unmentioned, even if some were collected.
    out += "The folder is not clean: " +
           counted_in_decimal(found.refusals.size(), "refusal", "refusals") + " above" +
           (warned.empty() ? "" : ", and " + warned) + ".\n";
  }
  result.text = std::move(out);
  return result;
}

// The span is copied into a vector for expansion_list to take. `read` has to stay alive until the
// report is worded, as describe uses it again for the refusals. Text and flag come from the same
// findings, so the closing line and `clean` agree.
check_result check_list(const image_report& image, const std::string& image_name,
                        std::span<const std::uint8_t> list, const std::string& list_name) {
  const expansion_list read(list_name, std::vector<std::uint8_t>(list.begin(), list.end()));
  const check_findings found = find_list_problems(image, read);
  return {describe(found, read, image_name, list_name), found.clean()};
}

}  // namespace fds
