// A folder of an image's files held in memory as its paths and bytes (the
// web page's folder, chosen, dropped or unpacked from a .zip), read as
// expander --files reads a folder on disk (disk_edge/folder_on_disk.h): the
// same rules and words of disk_format/file_folder.h, entry by entry.
//
//   folder_in_memory folder(entries, image_side_count);
//   folder.refusal(), folder.ignored()   the folder's top, as listed
//   folder.read_side(side, layout, side_bytes)   one side's files
//
// A path is "side1/00-BOOT____.bin", its parts parted by '/'; whatever holds
// a '/' below an entry's name makes that entry a folder. Two entries of one
// path are one: the first is kept.
#ifndef DISK_FORMAT_FOLDER_IN_MEMORY_H_
#define DISK_FORMAT_FOLDER_IN_MEMORY_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "disk_format/disk_layout.h"
#include "disk_format/file_folder.h"

namespace fds {

struct folder_entry {
  std::string path;  // from the folder's top: "side1/00-BOOT____.bin"
  std::vector<std::uint8_t> bytes;
};

// The entries of a .zip, or of a folder dropped as it is, from the zip's top:
// the folder they are of is the top, unless the top holds one folder alone
// (as a system's "compress" makes of a folder), which is not a side folder.
// That folder's name, or "" for the top. Entries a system adds to a zip of
// its own (named "__MACOSX", or starting with a '.') do not count.
std::string wrapping_folder(const std::vector<folder_entry>& entries);

class folder_in_memory : public image_folder {
 public:
  // The entries below `root` ("" for all, or a folder's name), for an image
  // of `side_count` sides; `name` is the folder's name in messages, as a
  // folder on disk is named by the name given ("files/side1/files.txt").
  folder_in_memory(std::vector<folder_entry> entries, std::int32_t side_count,
                   const std::string& root = "", std::string name = "");

  const std::optional<error>& refusal() const override { return top_.refusal(); }
  const ignored_entries& ignored() const override { return top_.ignored(); }

  // What the folder gives for side `side`, whose walk gave `layout` over
  // `side_bytes`: nothing when it has no folder for the side.
  side_files read_side(std::int32_t side, const side_layout& layout,
                       std::span<const std::uint8_t> side_bytes) const override;

 private:
  std::string name_;
  // Each entry's bytes by path; each folder's entries by name, with a
  // length for a file and none for a folder.
  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::map<std::string, std::map<std::string, std::optional<std::uint64_t>>> listed_;
  folder_top top_;
};

}  // namespace fds

#endif  // DISK_FORMAT_FOLDER_IN_MEMORY_H_
