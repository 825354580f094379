#include "fdsinfo/folder_check.h"

#include <sstream>
#include <utility>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/side_plan.h"
#include "inspection/image_report.h"
#include "inspection/list_check.h"

namespace fds {
check_result check_folder(byte_source& image, const std::string& image_name,
                          const std::string& folder_name) {
  const image_geometry geometry = read_geometry(image, image_name);
  folder_on_disk folder(folder_name, geometry.side_count);
  std::vector<std::string> ignored = ignored_lines(folder.ignored(), folder_name);
  std::vector<std::string> refusals;
  if (folder.refusal()) refusals.push_back(folder.refusal()->what());
  std::ostringstream files;
  std::ostringstream sides;
  std::size_t changed = 0;
  std::size_t warnings = 0;  // which leave the folder clean
  for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
    const std::uint64_t start = side_start(side, geometry.header_in);
    const walked_side walked = walk_side(image, start);
    const side_files read = folder.read_side(side, walked.layout, walked.bytes);
    for (std::string& line : ignored_lines(read.ignored, folder_name)) {
      ignored.push_back(std::move(line));
    }
    const std::string not_a_disk_side = why_not_a_disk_side(walked.bytes);
    size_sources sources;
    sources.folder = &read.reading;
    const side_plan plan = plan_side(side, walked.layout, sources, start, geometry.length);
    if (plan.refusal) refusals.push_back(plan.refusal->what());
    const std::string number = hex_text(static_cast<std::uint32_t>(side)).str();
    if (read.reading.refusal) {
      // The run ends at the side's folder: none of its files goes in.
      files << "  " << folder_side_name(side) << ": refused, so no file of side " << number
            << " is taken (below)\n";
    }
    // Each counted file: what the run does with it.
    for (const planned_file& file :
         read.reading.refusal ? std::vector<planned_file>() : plan.files) {
      files << "  " << folder_side_name(side) << "/"
            << folder_file_name(file.index,
                                file_name_field(walked.bytes, plan.layout.files[file.index]))
            << ": ";
      const std::optional<std::span<const std::uint8_t>> data = read.data_of(file.index);
      if (!data) {
        files << "unchanged\n";
        continue;
      }
      ++changed;
      files << "new contents, " << hex_and_decimal(static_cast<std::int64_t>(data->size()))
            << " bytes";
      if (file.verdict == file_verdict::refused) {
        files << "; refused: " << file.refusal->what() << "\n";
        continue;
      }
      if (file.new_size > file.stored_size) {
        files << "; the file grows from " << hex_and_decimal(file.stored_size) << " to "
              << hex_and_decimal(file.new_size);
      } else {
        files << "; the file keeps its size";
      }
      if (plan.layout.files[file.index].in_free_space()) {
        // Contents no drive will find: a warning, as the list check's problem.
        files << "; warning: it " << kLiesInFreeSpace << "; " << kKeptInFreeSpace
              << ": empty the .bin";
        ++warnings;
      }
      files << "\n";
    }
    sides << "  Side " << number << ": ";
    if (!not_a_disk_side.empty()) {
      sides << "does not look like a disk side\n";
      continue;
    }
    if (plan.past_end) {
      sides << "the image ends inside its files\n";
      continue;
    }
    if (read.reading.refusal) {
      sides << "its folder is refused\n";
      continue;
    }
    sides << "room left in the side: " << hex_and_decimal(plan.room_left()) << " bytes of "
          << hex_and_decimal(kSideLength) << "\n"
          << "    " << kHardwareRoomHeading << "\n";
    for (const std::string& line : hardware_room_lines(plan.hardware)) {
      sides << "      " << line << "\n";
    }
    for (const std::string& warning : plan_warnings({plan, not_a_disk_side})) {
      sides << "    warning: " << warning << "\n";
      ++warnings;
    }
  }

  std::ostringstream out;
  out << "Checking folder " << shown(folder_name) << " against " << shown(image_name)
      << " (numbers are hexadecimal, decimal in parentheses)\n";
  out << "Files:\n" << (files.str().empty() ? "  none\n" : files.str());
  if (!ignored.empty()) {
    out << "Left alone:\n";
    for (const std::string& line : ignored) out << "  " << line << "\n";
  }
  if (!refusals.empty()) {
    out << "The expander would refuse this folder:\n";
    for (const std::string& line : refusals) out << "  " << line << "\n";
  }
  out << "Sides after the expansion:\n" << sides.str();
  check_result result;
  result.clean = refusals.empty() && changed > 0;
  const std::string warned =
      warnings > 0 ? counted_in_decimal(warnings, "warning", "warnings") : std::string();
  if (result.clean) {
    out << "The folder is clean" << (warned.empty() ? "" : ", with " + warned)
        << ": the expander changes " << counted_in_decimal(changed, "file", "files")
        << " with it.\n";
  } else if (refusals.empty()) {
    out << "The folder is not clean: it changes no file; the copy would be the image as an "
           "empty list expands it"
        << (warned.empty() ? "" : "; and " + warned + " above") << ".\n";
  } else {
    out << "The folder is not clean: " << counted_in_decimal(refusals.size(), "refusal", "refusals")
        << " above" << (warned.empty() ? "" : ", and " + warned) << ".\n";
  }
  result.text = out.str();
  return result;
}

void folder_contents::begin_image(std::int32_t side_count) {
  folder_.emplace(name_, side_count);
  warn(folder_->ignored());
  if (folder_->refusal()) throw *folder_->refusal();
}

void folder_contents::begin_side(std::int32_t side, const side_layout& layout,
                                 std::span<const std::uint8_t> side_bytes) {
  side_ = folder_->read_side(side, layout, side_bytes);
  warn(side_.ignored);
  if (side_.reading.refusal) throw *side_.reading.refusal;
}

std::optional<std::span<const std::uint8_t>> folder_contents::contents(std::int32_t,
                                                                       std::uint32_t index) {
  return side_.data_of(index);
}

void folder_contents::warn(const ignored_entries& ignored) {
  for (const std::string& line : ignored_lines(ignored, name_)) {
    warnings_ << "fdsinfo: ignored: " << line << "\n";
  }
}

}  // namespace fds
