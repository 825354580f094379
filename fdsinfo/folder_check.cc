#include "fdsinfo/folder_check.h"

#include <utility>

#include <algorithm>

#include "disk_format/side_plan.h"
#include "disk_format/side_rebuild.h"
#include "inspection/image_report.h"
#include "inspection/list_check.h"

namespace fds {
namespace {

// What the run does with the folder, side by side and file by file.
// The room each side of `image` has as it is, for the refusal of a rebuilt
// side that does not fit.
std::vector<side_room> image_rooms(byte_source& image, const image_geometry& geometry) {
  std::vector<side_room> rooms;
  for (std::int32_t number = 1; number <= geometry.side_count; ++number) {
    const walked_side walked = walk_side(image, side_start(number, geometry.header_in));
    if (!walked.layout.complete()) continue;
    const std::uint32_t used =
        std::max({kSideHeadLength, walked.layout.end_offset, walked.layout.carried_end});
    rooms.push_back({number, std::int64_t{kSideLength} - used});
  }
  return rooms;
}

folder_findings find_folder_problems(byte_source& image, const image_geometry& geometry,
                                     const std::string& folder_name) {
  folder_on_disk folder(folder_name, geometry.side_count);
  folder_findings found;
  found.ignored = folder.ignored();
  if (folder.refusal()) found.refusals.push_back(*folder.refusal());
  std::optional<std::vector<side_room>> rooms;
  std::vector<std::uint8_t> side_bytes;  // a side's own, once other sides are walked
  for (std::int32_t number = 1; number <= geometry.side_count; ++number) {
    const std::uint64_t start = side_start(number, geometry.header_in);
    const walked_side walked = walk_side(image, start);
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
        if (line != rebuilt->files.end() && rebuilt->restructured &&
            (!std::equal(line->header.begin(), line->header.begin() + kFileSizeOffset,
                         stored_header) ||
             line->kind() != stored_header[kFileKindOffset])) {
          each.new_header_line = line->line;
          if (!read.data_of(file.index)) ++found.changed;
        }
      }
      const std::optional<std::span<const std::uint8_t>> data = read.data_of(file.index);
      if (!data) continue;
      ++found.changed;
      each.new_length = data->size();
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
        side.file_count = {walked.layout.file_count, rebuilt->file_count,
                           read.manifest->count_line};
      }
    }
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

}  // namespace

check_result check_folder(byte_source& image, const std::string& image_name,
                          const std::string& folder_name) {
  const image_geometry geometry = read_geometry(image, image_name);
  return describe(find_folder_problems(image, geometry, folder_name), image_name, folder_name);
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
  rebuilt_.clear();
  rebuilt_files_ = {};
  if (side_.manifest && layout.complete()) {
    const side_rebuild rebuilt = plan_rebuild(side, layout, side_bytes, *side_.manifest,
                                              side_.manifest_path, {&side_.data, &side_.lengths});
    if (!rebuilt.restructured) return;
    // The run refuses a rebuild that does not fit: so does the comparison.
    if (!rebuilt.fits()) throw rebuild_overflow(rebuilt, {});
    rebuilt_.resize(kSideLength);
    write_rebuilt_side(rebuilt, side_bytes, rebuilt_);
    for (const rebuilt_file& file : rebuilt.files) {
      if (!file.held) {
        ++rebuilt_files_.added;
        continue;
      }
      const std::optional<std::span<const std::uint8_t>> data = side_.data_of(*file.held);
      if (!data) continue;
      const file_layout& stored = layout.files[*file.held];
      verified_file& each = rebuilt_files_.files.emplace_back();
      each.side = side;
      each.index = *file.held;
      const std::span<const std::uint8_t> name = file_name_field(side_bytes, stored);
      std::copy(name.begin(), name.end(), each.name.begin());
      each.from = stored.stored_size;
      each.to = file.size;
      each.contents_given = true;
      const std::span<const std::uint8_t> old_data =
          side_bytes.subspan(stored.data_offset(), stored.stored_size);
      each.data_kept = data->size() >= old_data.size() &&
                       std::equal(old_data.begin(), old_data.end(), data->begin()) &&
                       std::all_of(data->begin() + old_data.size(), data->end(),
                                   [](std::uint8_t byte) { return byte == 0; });
    }
  }
}

rebuilt_contents folder_contents::rebuilt_files(std::int32_t) { return rebuilt_files_; }

std::optional<std::span<const std::uint8_t>> folder_contents::rebuilt_side(std::int32_t) {
  if (rebuilt_.empty()) return std::nullopt;
  return std::span<const std::uint8_t>(rebuilt_);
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
