// A side's manifest: DIR/sideN/files.txt, written by fdsinfo --extract beside
// the side's .bin files and read back by expander --files, which rebuilds the
// side from it: its files in the manifest's order, with the manifest's IDs,
// names, kinds and load addresses.
//
//   ; comments start with ';' and run to the end of the line
//   boot 02
//   count 07
//   00 00 KYODAKU- CHR  2800 00E0
//   01 01 CODE\x00\x00\x00\x00 PRG 6000 8000
//
// One line per counted file that the side holds, in disk order: the index
// that names its .bin (two hex digits), the file ID (two hex digits), the
// 8-byte name (a byte outside A-Z a-z 0-9 - _ . written \xNN, so the line
// gives the disk's bytes back exactly), the kind (PRG, CHR, VRAM, or two hex
// digits), the load address (four hex digits) and the stored size (hex; for
// the reader, not read back). `boot XX` gives the boot file code, `count XX`
// the file count as stored. The words are read in any letter case.
//
// Pure: text in, text out.
#ifndef DISK_FORMAT_SIDE_MANIFEST_H_
#define DISK_FORMAT_SIDE_MANIFEST_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "disk_format/disk_layout.h"

namespace fds {

inline constexpr std::string_view kManifestName = "files.txt";

// One file line.
struct manifest_file {
  std::uint32_t line = 0;  // its line number in files.txt, from 1
  std::uint8_t index = 0;  // names the file and its .bin: not its place
  std::uint8_t id = 0;
  std::array<std::uint8_t, kFileNameLength> name{};
  std::uint8_t kind = 0;  // 0 PRG, 1 CHR, 2 VRAM, or any other as written
  std::uint16_t load_address = 0;
};

struct side_manifest {
  std::uint8_t boot_file_code = 0;
  std::uint32_t boot_line = 0;
  std::uint8_t file_count = 0;
  std::uint32_t count_line = 0;
  std::vector<manifest_file> files;  // in the manifest's order
};

// The manifest --extract writes for side `side`, whose walk gave `layout`
// over `side_bytes`: the comments that say how to edit it, then the boot and
// count lines and a line per counted file the side holds.
std::string write_manifest(std::int32_t side, const side_layout& layout,
                           std::span<const std::uint8_t> side_bytes);

// The manifest in `text`, the side's files.txt named `path` in messages
// ("files/side1/files.txt"). Throws fds::error naming the line and the
// character of the first fault: a bad hex digit, a name over 8 bytes, an
// unknown kind, a repeated index, a missing or repeated boot or count line,
// a word the manifest does not know.
side_manifest read_manifest(std::string_view text, const std::string& path);

}  // namespace fds

#endif  // DISK_FORMAT_SIDE_MANIFEST_H_
