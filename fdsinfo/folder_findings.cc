/*
 * Works out, without writing anything, what a folder's files would change in each side of an
 * image. Each side is walked, its folder files are read and a plan is made from their sizes; a
 * manifest, where there is one, adds a rebuild that is taken into the plan. The files of the plan
 * then become findings, followed by the files the rebuild adds, the boot code and file count, and
 * the state the side ends in. Refusals are collected rather than thrown, so later sides are still
 * looked at. The walks share the image's one window, which sets the order of the steps.
 */
#include "fdsinfo/folder_findings.h"

#include <algorithm>

#include "disk_format/side_plan.h"
#include "disk_format/side_rebuild.h"
#include "inspection/image_report.h"
#include "inspection/list_check.h"

namespace fds {

folder_findings find_folder_problems(byte_source& image, const image_geometry& geometry,
                                     const image_folder& folder) {
  folder_findings found;
  found.ignored = folder.ignored();
  if (folder.refusal()) found.refusals.push_back(*folder.refusal());
  std::optional<std::vector<side_room>> rooms;
  std::vector<std::uint8_t> side_bytes;  // a side's own, once other sides are walked
  for (std::int32_t number = 1; number <= geometry.side_count; ++number) {
    const std::uint64_t start = side_start(number, geometry.header_in);
    const walked_side walked = walk_side(image, start);
    // Emptied for each side, because an empty side_bytes is what says below that the walked bytes
    // are still in the window.
    side_bytes.clear();
    const side_files read = folder.read_side(number, walked.layout, walked.bytes);
    folder_side_finding& side = found.sides.emplace_back();
    side.number = number;
    side.ignored = read.ignored;
    const std::string not_a_disk_side = why_not_a_disk_side(walked.bytes);  // before any other walk
    size_sources sources;
    sources.folder = &read.reading;
    side_plan plan = plan_side(number, walked.layout, sources, start, geometry.length);
    std::optional<side_rebuild> rebuilt;
    // No rebuild is planned over a side whose layout has something missing, or from files already
    // refused.
    if (read.manifest && !walked.layout.missing && !read.reading.refusal) {
      rebuilt = plan_rebuild(number, walked.layout, walked.bytes, *read.manifest,
                             read.manifest_path, {&read.data, &read.lengths});
      take_rebuild(plan, *rebuilt, [&] {
        // The other sides' rooms, looked up once: the walks move the image's
        // window, so the side's bytes are copied first.
        if (!rooms) {
          side_bytes.assign(walked.bytes.begin(), walked.bytes.end());
          rooms = image_rooms(image, geometry);
        }
        return *rooms;
      });
    }
    // Only the side that first asks for the rooms has a copy. Later sides find the rooms already
    // looked up, so no walk has moved the window from under their bytes.
    const std::span<const std::uint8_t> bytes =
        side_bytes.empty() ? walked.bytes : std::span<const std::uint8_t>(side_bytes);
    if (plan.refusal) found.refusals.push_back(*plan.refusal);
    // The run ends at a refused side's folder: none of its files goes in.
    side.folder_refused = read.reading.refusal.has_value();
    for (const planned_file& file :
         side.folder_refused ? std::vector<planned_file>() : plan.files) {
      folder_file_finding& each = side.files.emplace_back();
      each.index = file.index;
      each.name =
          folder_file_name(file.index, file_name_field(bytes, plan.layout.files[file.index]));
      if (rebuilt) {
        const auto line = std::find_if(rebuilt->files.begin(), rebuilt->files.end(),
                                       [&](const rebuilt_file& r) { return r.held == file.index; });
        // A file in free space can lack a manifest line without being removed, so it goes on to
        // the checks below. Any other file without a line is counted as removed, and data the
        // folder has for it is not counted again.
        const bool held_file = !plan.layout.files[file.index].in_free_space();
        if (line == rebuilt->files.end() && held_file) {
          each.removed = true;
          ++found.changed;
          continue;
        }
        if (line != rebuilt->files.end()) {
          // The folder holds the .bin its line names.
          each.name = folder_file_name(
              file.index, std::span(line->header).subspan(kFileNameOffset, kFileNameLength));
        }
        const auto stored_header = bytes.begin() + plan.layout.files[file.index].header_offset;
        // Compares the header up to its size field, then the kind. The size is left out, so a file
        // that only grows or shrinks is not reported as having a new header.
        if (line != rebuilt->files.end() && rebuilt->restructured &&
            (!std::equal(line->header.begin(), line->header.begin() + kFileSizeOffset,
                         stored_header) ||
             line->kind() != stored_header[kFileKindOffset])) {
          each.new_header_line = line->line;
          // Counted here only when the folder has no data for the file. With data the count is
          // made further down, so a new header and new contents together are one change.
          if (!read.data_of(file.index)) ++found.changed;
        }
      }
      const std::optional<std::span<const std::uint8_t>> data = read.data_of(file.index);
      if (!data) continue;
      ++found.changed;
      each.new_length = data->size();
      // A refused file still counts as changed and keeps its new length, but gets no stored or new
      // size.
      if (file.verdict == file_verdict::refused) {
        each.refusal = file.refusal;
        continue;
      }
      each.stored_size = file.stored_size;
      each.new_size = file.new_size;
      // Contents no drive will find: a warning, as the list check's problem.
      each.in_free_space = plan.layout.files[file.index].in_free_space();
      if (each.in_free_space) ++found.warnings;
    }
    if (rebuilt && !side.folder_refused) {
      for (const rebuilt_file& file : rebuilt->files) {
        // Files the image already holds had their findings in the loop above; those left are new
        // to the side.
        if (file.held) continue;
        folder_file_finding& each = side.files.emplace_back();
        each.index = file.index;
        each.name = folder_file_name(
            file.index, std::span(file.header).subspan(kFileNameOffset, kFileNameLength));
        each.added = true;
        each.new_length = file.size;
        each.new_header_line = file.line;
        ++found.changed;
      }
    }
    if (rebuilt && rebuilt->restructured && !side.folder_refused) {
      if (rebuilt->boot_file_code != walked.layout.boot_file_code) {
        side.boot_file_code = {walked.layout.boot_file_code, rebuilt->boot_file_code,
                               read.manifest->boot_line};
      }
      // A count line as stored follows the files: only one written anew is
      // a change of its own.
      if (read.manifest->file_count != walked.layout.file_count) {
        // The test uses the count the manifest gives, the finding the count the rebuild arrives
        // at. If the side stores 8 and the manifest still says 8, a rebuild that makes 10 gives no
        // finding here.
        side.file_count = {walked.layout.file_count, rebuilt->file_count,
                           read.manifest->count_line};
      }
    }
    // The first reason that holds decides the state. A refused folder on an otherwise whole side
    // leaves the state, room and hardware as they were set by default.
    if (!not_a_disk_side.empty()) {
      side.state = side_state_after::not_a_disk_side;
    } else if (plan.past_end) {
      side.state = side_state_after::ends_inside_its_files;
    } else if (!side.folder_refused) {
      side.room_left = plan.room_left();
      side.hardware = plan.hardware;
      side.warnings = plan_warnings({plan, not_a_disk_side});
      found.warnings += side.warnings.size();
    }
  }
  return found;
}

}  // namespace fds
