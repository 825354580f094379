/*
 * Reduces a disk image to a list of files per side, then compares two such lists. table_extends
 * drives both steps, passing what read_file_table builds to extends. The walk from header to
 * header trusts each stored size, since file data is stepped over and not looked at.
 */
#include "disk_format/file_table.h"

#include <algorithm>

#include "common/little_endian.h"

namespace fds {

std::optional<file_table> read_file_table(byte_source& image) {
  if (!is_disk_image(image)) return std::nullopt;
  const image_geometry geometry = inspect_source(image, "");
  file_table table;
  for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
    const std::uint64_t start = side_start(side, geometry.header_in);
    const std::span<const std::uint8_t> head = image.read(start, kSideHeadLength);
    if (head.size() < kSideHeadLength || !starts_disk_side(head) ||
        head[kFileCountBlockOffset] != kFileCountBlockCode) {
      return std::nullopt;
    }
    const std::uint32_t count = head[kFileCountOffset];
    // Added even for a side with no files, so the table's length stays the side count that extends
    // compares.
    std::vector<table_file>& files = table.emplace_back();
    std::uint64_t at = kSideHeadLength;
    // Running out of side before the count is reached keeps the files found so far.
    for (std::uint32_t index = 0; index < count && at + kFileHeaderLength <= kSideLength; ++index) {
      const std::span<const std::uint8_t> header = image.read(start + at, kFileHeaderLength);
      if (header.size() < kFileHeaderLength) return std::nullopt;
      if (header[0] != kFileHeaderBlockCode) break;
      table_file& file = files.emplace_back();
      file.id = header[kFileIdOffset];
      std::copy_n(header.begin() + kFileNameOffset, kFileNameLength, file.name.begin());
      file.size = get_le16(header, kFileSizeOffset);
      // A 40-byte file moves this by 57: 16 for its header block, 1 for the data block's code, 40
      // for data.
      at += kFileBlocksLength + file.size;
    }
  }
  return table;
}

bool extends(const file_table& larger, const file_table& smaller) {
  if (larger.size() != smaller.size()) return false;
  bool grown = false;
  for (std::size_t side = 0; side < larger.size(); ++side) {
    const std::vector<table_file>& big = larger[side];
    const std::vector<table_file>& small = smaller[side];
    // Equal lengths are settled first because the loop below indexes both lists by one counter.
    if (big.size() != small.size()) return false;
    for (std::size_t i = 0; i < big.size(); ++i) {
      if (big[i].id != small[i].id || big[i].name != small[i].name || big[i].size < small[i].size) {
        return false;
      }
      // Equal sizes pass but prove nothing, so identical tables end up false.
      grown = grown || big[i].size > small[i].size;
    }
  }
  return grown;
}

bool table_extends(byte_source& larger, byte_source& smaller) {
  try {
    // The smaller first: it is most often no image at all, and the larger
    // is then never read.
    const std::optional<file_table> small = read_file_table(smaller);
    if (!small) return false;
    const std::optional<file_table> big = read_file_table(larger);
    return big && extends(*big, *small);
  } catch (const error&) {
    return false;  // a read that fails is the run's own to say
  }
}

}  // namespace fds
