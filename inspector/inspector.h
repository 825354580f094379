// What an image holds, side by side and file by file, as a user needs it to
// write an expansion list: each counted file's index, its stored size, the
// room a side has left, and what the expander would not carry over.
#ifndef INSPECTOR_INSPECTOR_H_
#define INSPECTOR_INSPECTOR_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "expander/disk_layout.h"

namespace inspector {

struct file_info {
  std::uint32_t side_offset = 0;  // of its header block
  expander::file_header header;
  // The block code is not that of a file header block: the file count names
  // more files than the side holds, and this one is read from free space.
  bool in_free_space = false;
};

struct side_info {
  std::int32_t number = 0;
  std::uint32_t file_count = 0;
  std::vector<file_info> files;  // the counted files the image holds
  std::uint32_t used = 0;        // side head and counted files, in bytes
  bool image_ends_inside = false;
  std::uint32_t uncounted_files = 0;           // header blocks behind the counted files
  std::optional<std::uint32_t> other_data_at;  // side offset of non-zero free space
};

struct image_info {
  expander::image_geometry geometry;
  std::vector<side_info> sides;
};

// A real drive needs a gap before every block and a checksum after it, so a
// side on a disk holds less than in an image. Reckoned as one widely used disk
// writer does: kDiskRoom bytes behind the lead-in, kDiskOverhead for the disk
// information and file-count blocks, and per file its size plus
// kDiskPerFile.
inline constexpr std::int64_t kDiskRoom = 0x10000 - 256;
inline constexpr std::int64_t kDiskOverhead = 306;
inline constexpr std::int64_t kDiskPerFile = 2 * (1 + 2 + 121) + 16 + 1;  // 265

// Returns false when the image holds no whole side.
bool inspect(std::span<const std::uint8_t> image, image_info* info);

// The table fdsinfo prints for the image named `name`.
std::string describe(const image_info& info, const std::string& name);

// An expansion list naming every counted file with its stored size, which the
// expander reads back unchanged. Sides whose number has no side digit are left
// out and named in `*skipped`.
std::string starting_list(const image_info& info, std::vector<std::int32_t>* skipped);

}  // namespace inspector

#endif  // INSPECTOR_INSPECTOR_H_
