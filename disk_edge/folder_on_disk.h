// A folder of an image's files on disk, read as expander --files reads it;
// disk_format/file_folder.h gives the folder's form and the rules. Usage:
//
//   folder_on_disk folder(dir, image_side_count);  // DIR listed; no file read
//   if (folder.refusal()) ...  // a side folder the image lacks, or one that
//                              // is a link, or two for one side
//   ignored_lines(folder.ignored(), dir)  // DIR's own entries left alone
//   then for each side of the image, once, in any order:
//     side_files got = folder.read_side(side, walked.layout, walked.bytes);
//     got.reading          the new sizes of the counted files that change,
//                          as a list's section gives sizes (plan_side takes
//                          it as the side's listing), or the side's refusal
//     got.data_of(index)   the new data of counted file `index`, when it
//                          changes
//     ignored_lines(got.ignored, dir)  the side folder's entries left alone
//
// What it holds: DIR's side folders by side, and of one side at a time the
// .bin files that name its files and the new data of those that change,
// never more data than a side holds; of the entries left alone, a hundred
// names per folder at most. A side's .bin files are read only when that side
// is, and only those whose names are its files' and whose lengths, from the
// open file, are ones the files may have (at most FFFF bytes).
//
// Nothing below DIR is followed when it is a link, or opened when it is not
// a plain file or folder: a link, a pipe or a device named as a side folder
// or a .bin is refused by name, anything else left alone unopened. Each .bin
// is opened without following a link or blocking, and checked once open to
// be a plain file still.
//
// Throws fds::error when DIR or a side's folder cannot be opened or listed,
// or a .bin cannot be opened or read ("Can't read folder files/side1:
// Input/output error").
#ifndef DISK_EDGE_FOLDER_ON_DISK_H_
#define DISK_EDGE_FOLDER_ON_DISK_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/error.h"
#include "disk_edge/folder_entries.h"
#include "disk_format/disk_layout.h"
#include "disk_format/file_folder.h"

namespace fds {

class folder_on_disk : public image_folder {
 public:
  // Opens and lists the folder named `name` for an image of `side_count`
  // sides.
  folder_on_disk(const std::string& name, std::int32_t side_count);
  folder_on_disk(const folder_on_disk&) = delete;
  folder_on_disk& operator=(const folder_on_disk&) = delete;

  const std::string& name() const { return name_; }
  const std::optional<error>& refusal() const override { return top_.refusal(); }
  const ignored_entries& ignored() const override { return top_.ignored(); }

  // What the folder gives for side `side`, whose walk gave `layout` over
  // `side_bytes`: nothing when it has no folder for the side.
  side_files read_side(std::int32_t side, const side_layout& layout,
                       std::span<const std::uint8_t> side_bytes) const override;

 private:
  std::string name_;
  folder_entries::open_folder open_;
  folder_top top_;
};

}  // namespace fds

#endif  // DISK_EDGE_FOLDER_ON_DISK_H_
