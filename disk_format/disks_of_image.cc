/*
 * Groups sides into disks in one pass, comparing each side's block only with the one just before
 * it.
 */
#include "disk_format/disks_of_image.h"

#include <algorithm>

namespace fds {

bool starts_another_disk(std::span<const std::uint8_t> before, std::span<const std::uint8_t> head) {
  const auto name_of = [](std::span<const std::uint8_t> block) {
    return block.subspan(kDiskNameOffset, kDiskNameLength);
  };
  const auto before_name = name_of(before);
  const auto head_name = name_of(head);
  const bool same_name = std::equal(before_name.begin(), before_name.end(), head_name.begin());
  // Equal side numbers also start a disk: side A after side A gives 0 <= 0.
  return !same_name || before[kDiskNumberOffset] != head[kDiskNumberOffset] ||
         head[kSideNumberOffset] <= before[kSideNumberOffset];
}

std::vector<disk_sides> disks_of(std::span<const std::span<const std::uint8_t>> heads) {
  std::vector<disk_sides> disks;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    // Testing i == 0 first keeps heads[i - 1] in range and gives back() a disk to count in.
    if (i == 0 || starts_another_disk(heads[i - 1], heads[i])) {
      disks.push_back({static_cast<std::int32_t>(i + 1), 0});
    }
    ++disks.back().count;
  }
  return disks;
}

}  // namespace fds
