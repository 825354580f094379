// Where a grown file lands when the console loads it. Each file header block
// names the address a file loads to and its kind: program data goes into the
// CPU's memory, which a load may write up to DFFF (E000-FFFF is the BIOS ROM),
// character and name-table data into the PPU's, 0000-3FFF. A file that grows
// may now reach past the end of that memory, or into another file the disk
// loads along with it at boot (both IDs at or below the disk's boot file
// code). These are warnings, not refusals: files loaded at other times may
// overlap on purpose (overlays), so only files loaded together at boot are
// held against each other, and only where they did not overlap before.
#ifndef DISK_FORMAT_LOAD_RANGES_H_
#define DISK_FORMAT_LOAD_RANGES_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk_format/disk_layout.h"

namespace fds {

// The end of the memory a load may write, one past its last byte.
inline constexpr std::uint32_t kProgramLoadEnd = 0xE000;  // the BIOS ROM from here
inline constexpr std::uint32_t kPpuLoadEnd = 0x4000;

// The case a warning is about.
enum class load_case {
  past_program_memory,  // program data reaching past DFFF
  past_ppu_memory,      // character or name-table data reaching past 3FFF
  over_boot_file,       // into another file loaded at boot with it
  // The count of the pairs of files loaded at boot not named: a side names
  // the first 64 of them, by the grown file's index.
  more_over_boot_files,
};

struct load_warning {
  std::uint32_t index = 0;  // the grown file; for the count, the number of files
  load_case what = load_case::past_program_memory;
  std::string text;  // "side 1, file 2 (LUNIX, PRG at 8000) grows to ..."
};

// The warnings for side `side`, whose counted files are `files` (as the
// layout holds them) with the new sizes `new_sizes`, in the same order; a
// file grows where its new size is above its stored one. They come file by
// file; a side's pairs of files loaded at boot that run into each other anew
// are named up to 64, and the rest counted in a last warning ("side 1: and
// 3 more grown files reaching into a file loaded at boot with them, not
// shown"). Each side's ranges are sorted once, so the cost grows with the
// files and the warnings named, not with the pairs.
std::vector<load_warning> load_range_warnings(std::int32_t side, std::uint8_t boot_file_code,
                                              std::span<const file_layout> files,
                                              std::span<const std::uint16_t> new_sizes);

}  // namespace fds

#endif  // DISK_FORMAT_LOAD_RANGES_H_
