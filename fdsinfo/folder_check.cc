/*
 * Reports what a folder of edited files would do to an image, and also hands the same edits, side
 * by side, to a comparison. The comparison's path keeps state: begin_image makes the folder
 * reader, which begin_side needs, and begin_side replaces the files, rebuilt bytes and rebuilt
 * list held for the side before. The getters answer from that state and ignore the side number
 * they are given, so they speak for the side begun last.
 */
#include "fdsinfo/folder_check.h"

#include <utility>

#include "disk_format/side_rebuild.h"
#include "fdsinfo/folder_findings.h"

namespace fds {

check_result check_folder(byte_source& image, const std::string& image_name,
                          const std::string& folder_name) {
  const image_geometry geometry = read_geometry(image, image_name);
  const folder_on_disk folder(folder_name, geometry.side_count);
  return describe(find_folder_problems(image, geometry, folder), image_name, folder_name);
}

void folder_contents::begin_image(std::int32_t side_count) {
  folder_.emplace(name_, side_count);
  // Warned of before the refusal is thrown, so the ignored entries are named even when the folder
  // is refused.
  warn(folder_->ignored());
  if (folder_->refusal()) throw *folder_->refusal();
}

void folder_contents::begin_side(std::int32_t side, const side_layout& layout,
                                 std::span<const std::uint8_t> side_bytes) {
  side_ = folder_->read_side(side, layout, side_bytes);
  warn(side_.ignored);
  if (side_.reading.refusal) throw *side_.reading.refusal;
  // Emptied ahead of the early return: a side with no manifest would otherwise answer with the
  // bytes and files of the side before it.
  rebuilt_.clear();
  rebuilt_files_ = {};
  if (side_.manifest && layout.complete()) {
    const side_rebuild rebuilt = plan_rebuild(side, layout, side_bytes, *side_.manifest,
                                              side_.manifest_path, {&side_.data, &side_.lengths});
    // With rebuilt_ left empty, rebuilt_side gives nothing, while contents still gives the
    // folder's data.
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
      // For 100 stored bytes and 120 new ones, the first 100 must match and the last 20 be zero.
      // The size test comes first, since std::equal would read past the end of shorter data.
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
