#include "disk_edge/folder_on_disk.h"

#include <utility>
#include <vector>

namespace fds {

folder_on_disk::folder_on_disk(const std::string& name, std::int32_t side_count)
    : name_(name), open_(folder_entries::open_top(name)), top_(side_count) {
  folder_entries::list(
      *open_, name_,
      [this](const std::string& entry, entry_kind kind, std::uint64_t) { top_.take(entry, kind); });
}

side_files folder_on_disk::read_side(std::int32_t side, const side_layout& layout,
                                     std::span<const std::uint8_t> side_bytes) {
  const auto found = top_.sides().find(side);
  if (found == top_.sides().end()) return {};
  const std::string& side_name = found->second;
  const std::string side_path = folder_path(name_, side_name);
  const folder_entries::open_folder open =
      folder_entries::open_inside(*open_, side_name, side_path);
  side_folder judged(side, side_name, layout, side_bytes);
  folder_entries::list(*open, side_path,
                       [&judged](const std::string& entry, entry_kind kind, std::uint64_t size) {
                         judged.take(entry, kind, size);
                       });
  // The files that name the side's files, one at a time.
  std::vector<std::uint8_t> bytes;
  for (const wanted_bin& bin : judged.wanted()) {
    bool accepted = false;
    folder_entries::read_file(
        *open, bin.name, folder_path(side_path, bin.name),
        [&](entry_kind kind, std::uint64_t size) {
          return accepted = judged.accepts(bin, kind, size);
        },
        bytes);
    if (accepted) judged.take_bytes(bin, bytes);
    if (judged.refused()) break;
  }
  return std::move(judged).finish();
}

}  // namespace fds
