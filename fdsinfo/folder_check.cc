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
  warn(folder_->ignored());
  if (folder_->refusal()) throw *folder_->refusal();
}

void folder_contents::begin_side(std::int32_t side, const side_layout& layout,
                                 std::span<const std::uint8_t> side_bytes) {
  side_ = folder_->read_side(side, layout, side_bytes);
  warn(side_.ignored);
  if (side_.reading.refusal) throw *side_.reading.refusal;
  rebuilt_.clear();
  if (side_.manifest && layout.complete()) {
    const side_rebuild rebuilt = plan_rebuild(side, layout, side_bytes, *side_.manifest,
                                              side_.manifest_path, {&side_.data, &side_.lengths});
    if (!rebuilt.restructured) return;
    // The run refuses a rebuild that does not fit: so does the comparison.
    if (!rebuilt.fits()) throw rebuild_overflow(rebuilt, {});
    rebuilt_.resize(kSideLength);
    write_rebuilt_side(rebuilt, side_bytes, rebuilt_);
  }
}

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
