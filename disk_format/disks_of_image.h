// Which sides of an image make one disk, by their disk information blocks,
// for fdsinfo --join and --split. Pure: the program reads the blocks.
//
// A disk information block names its disk by these fields (offsets in the
// block, behind block code 01 and the 14-byte mark):
//
//   15  maker code          16  game name, 3 bytes   19  game type
//   20  game version        21  side number (0 side A, 1 side B)
//   22  disk number (0 the first disk)
//
// A side belongs to the disk of the side before it when the two blocks agree
// on the maker code, game name, game type, version and disk number, and its
// side number is above that side's: side B after side A of one disk. Any
// other side starts a disk of its own: another game, another disk of the
// game, or side A again, as where one image of a one-sided disk is joined to
// another of the same game. A disk is thus a run of sides in the image's
// order, so that writing the disks one after the other gives back the sides
// as the image holds them.
#ifndef DISK_FORMAT_DISKS_OF_IMAGE_H_
#define DISK_FORMAT_DISKS_OF_IMAGE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "disk_format/disk_layout.h"

namespace fds {

inline constexpr std::uint32_t kDiskNameOffset = 15;  // maker code, game name, type, version
inline constexpr std::uint32_t kDiskNameLength = 6;
inline constexpr std::uint32_t kSideNumberOffset = 21;
inline constexpr std::uint32_t kDiskNumberOffset = 22;
// The bytes of a disk information block that name the disk and the side.
inline constexpr std::uint32_t kDiskIdentityLength = kDiskNumberOffset + 1;

// The most sides an image header counts: its side count is one byte.
inline constexpr std::int32_t kLargestHeaderSideCount = 255;

// True when the side whose disk information block starts with `head` starts
// a disk of its own after the side whose block starts with `before`.
// REQUIRES: both hold kDiskIdentityLength bytes at least.
bool starts_another_disk(std::span<const std::uint8_t> before, std::span<const std::uint8_t> head);

// A disk: its first side (from 1) and how many sides it has.
struct disk_sides {
  std::int32_t first = 0;
  std::int32_t count = 0;
};

// The disks of an image whose sides' disk information blocks start with
// `heads`, in order. REQUIRES: each holds kDiskIdentityLength bytes at least.
std::vector<disk_sides> disks_of(std::span<const std::span<const std::uint8_t>> heads);

}  // namespace fds

#endif  // DISK_FORMAT_DISKS_OF_IMAGE_H_
