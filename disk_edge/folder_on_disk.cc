/*
 * Ties the folder listing to the rules for an image's side folders. The constructor opens and
 * lists the top folder once, passing each entry's name and kind to top_, which read_side later
 * searches by side number. A side that is found has its folder opened for that call alone, and
 * read_side_folder lists and reads it through side_on_disk.
 */
#include "disk_edge/folder_on_disk.h"

#include <functional>
#include <utility>
#include <vector>

namespace fds {
namespace {

// A side's folder on disk, as read_side_folder lists and reads it.
class side_on_disk : public side_folder_entries {
 public:
  side_on_disk(folder_entries::folder& open, std::string path)
      : open_(open), path_(std::move(path)) {}
  void list(
      const std::function<void(const std::string&, entry_kind, std::uint64_t)>& take) override {
    folder_entries::list(open_, path_, take);
  }
  void read(const std::string& name, const std::function<bool(entry_kind, std::uint64_t)>& accepts,
            std::vector<std::uint8_t>& bytes) override {
    // The bare name finds the file inside the open folder; the joined path serves as its name in
    // errors.
    folder_entries::read_file(open_, name, folder_path(path_, name), accepts, bytes);
  }

 private:
  folder_entries::folder& open_;
  std::string path_;
};

}  // namespace

folder_on_disk::folder_on_disk(const std::string& name, std::int32_t side_count)
    : name_(name), open_(folder_entries::open_top(name)), top_(side_count) {
  folder_entries::list(
      *open_, name_,
      [this](const std::string& entry, entry_kind kind, std::uint64_t) { top_.take(entry, kind); });
}

side_files folder_on_disk::read_side(std::int32_t side, const side_layout& layout,
                                     std::span<const std::uint8_t> side_bytes) const {
  const auto found = top_.sides().find(side);
  if (found == top_.sides().end()) return {};
  const std::string& side_name = found->second;
  const std::string side_path = folder_path(name_, side_name);
  const folder_entries::open_folder open =
      folder_entries::open_inside(*open_, side_name, side_path);
  // entries keeps a reference to *open, so open must outlive it.
  side_on_disk entries(*open, side_path);
  return read_side_folder(side, side_name, side_path, layout, side_bytes, entries);
}

}  // namespace fds
