// The room a side has on real hardware. An image holds a side's blocks one
// after the other; a disk, and the devices that stand in for one on the
// console, put a lead-in in front of the first block, a gap in front of each
// later one and a 2-byte CRC behind every block, so a side holds less there.
// How much less depends on who writes or loads it: the format's typical
// figures for a real disk, and the buffers of the two disk emulators players
// use. Each loader's figures and their sources are in kLoaders below: the one
// place where this arithmetic is done.
#ifndef DISK_FORMAT_HARDWARE_ROOM_H_
#define DISK_FORMAT_HARDWARE_ROOM_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disk_format/disk_layout.h"

namespace fds {

// A side's blocks: the disk information block (56 bytes), the file-count
// block (2), and per file a header block (16) and a data block (its code
// byte and its data); each followed on hardware by its CRC (kBlockCrcLength).
inline constexpr std::int64_t kDiskInfoBlockLength = kDiskInfoLength;   // 56
inline constexpr std::int64_t kFileCountBlockLength = 2;                // code, count
inline constexpr std::int64_t kFileBlocksOverhead = kFileBlocksLength;  // 16 + 1

// One way of putting a side on hardware.
struct hardware_loader {
  const char* name;  // as the messages name it: "FDSKey"
  // Bytes the side may take there, from its start.
  std::int64_t capacity;
  // Bytes in front of the disk information block: the lead-in, and the gap
  // of the first block where the loader writes one behind the lead-in.
  std::int64_t before_first_block;
  // Bytes in front of every later block: the gap, its closing gap-end byte
  // (80 hex) included.
  std::int64_t gap;

  // What a side with no file takes: its head's two blocks with their CRCs.
  constexpr std::int64_t head() const {
    return before_first_block + kDiskInfoBlockLength + kBlockCrcLength + gap +
           kFileCountBlockLength + kBlockCrcLength;
  }
  // What a file takes beyond its data: two blocks, each with its gap and CRC.
  constexpr std::int64_t per_file() const {
    return 2 * (gap + kBlockCrcLength) + kFileBlocksOverhead;
  }
  // The room for file data on a side of no file.
  constexpr std::int64_t empty_room() const { return capacity - head(); }
};

// The loaders, strictest first.
//
// The format's typical figures (NESdev wiki, "FDS disk format"): a lead-in of
// 28300 bits, 3537.5 bytes, taken as 3538 whole bytes, and gaps of 976 bits,
// 122 bytes; the track is taken as the 65500 bytes (FFDC) an image gives a
// side. 65500 - 3538 - 56 - 2 - 122 - 2 - 2 = 61778; per file
// 2 x (122 + 2) + 17 = 265.
//
// FDSKey (ClusterM/fdskey, fdsemu.h): a raw buffer of 65 x 1024 = 66560
// bytes, holding a lead-in of 3537 bytes and gaps of 122 bytes; a larger
// side is refused ("error 25"). 66560 - 3537 - 56 - 2 - 122 - 2 - 2 = 62839.
//
// FDSStick (holodnak/nuc123-fdsemu, fdsemu-client cli/flashrw.cpp): a flash
// slot of 10000 (65536) bytes, whose first 256 bytes stand for the lead-in,
// and a gap of 122 bytes before every block, the first one too.
// 65536 - 256 - 122 - 56 - 2 - 122 - 2 - 2 = 64974.
inline constexpr std::size_t kLoaderCount = 3;
inline constexpr std::array<hardware_loader, kLoaderCount> kLoaders = {{
    {"a real disk by the format's typical gaps", kSideLength, (28300 + 7) / 8, 976 / 8},
    {"FDSKey", 65 * 1024, 3537, 122},
    {"FDSStick", 0x10000, 256 + 122, 122},
}};
static_assert(kLoaders[0].empty_room() == 61778 && kLoaders[0].per_file() == 265);
static_assert(kLoaders[1].empty_room() == 62839 && kLoaders[1].per_file() == 265);
static_assert(kLoaders[2].empty_room() == 64974 && kLoaders[2].per_file() == 265);

// The room each loader leaves for file data, in kLoaders' order; below zero
// by as much as the files are too large.
using hardware_room = std::array<std::int64_t, kLoaderCount>;

// The room left on a side holding files of these sizes (counted files and the
// files carried behind them alike).
hardware_room hardware_room_left(std::span<const std::uint16_t> sizes);

// Where side `side` exceeds the strictest loader's room, the warning naming
// every loader it does not fit and the first it fits: "side 1 would not fit on
// real hardware: too long for a real disk by the format's typical gaps (by
// 3c (60) bytes); it fits FDSKey and FDSStick".
std::optional<std::string> hardware_room_warning(std::int32_t side, const hardware_room& room);

}  // namespace fds

#endif  // DISK_FORMAT_HARDWARE_ROOM_H_
