/*
 * Walks an image side by side and hands a callback views of each side's files, first the counted
 * ones, then those behind them, and last a manifest made from the same layout.
 */
#include "fdsinfo/extracted_files.h"

#include "common/error.h"
#include "disk_format/file_folder.h"
#include "disk_format/side_manifest.h"

namespace fds {

void extract_files(byte_source& image, const image_geometry& geometry,
                   const std::function<void(const extracted_file&)>& write) {
  for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
    const std::uint64_t start = side_start(side, geometry.header_in);
    const walked_side walked = walk_side(image, start);
    // A side passed over keeps its number: if side 1 is no disk side, the next one still goes to
    // side2.
    if (!why_not_a_disk_side(walked.bytes).empty()) continue;
    const side_layout& layout = walked.layout;
    // Tested before the first write of the side, so a side cut short hands over none of its files.
    if (layout.missing) throw past_end(side, *layout.missing, start, image.size());
    const std::string side_folder = folder_side_name(side);
    for (std::uint32_t index = 0; index < layout.files.size(); ++index) {
      const file_layout& file = layout.files[index];
      write({side_folder, folder_file_name(index, file_name_field(walked.bytes, file)),
             walked.bytes.subspan(file.data_offset(), file.stored_size)});
    }
    for (std::uint32_t order = 0; order < layout.carried.size(); ++order) {
      const carried_file& file = layout.carried[order];
      write({side_folder, folder_behind_name(order, file.name),
             walked.bytes.subspan(file.header_offset + kFileBlocksLength, file.size)});
    }
    // Held in a variable because the callback gets only a view of its characters.
    const std::string manifest = write_manifest(side, layout, walked.bytes);
    write({side_folder, std::string(kManifestName),
           std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()),
           true});
  }
}

}  // namespace fds
