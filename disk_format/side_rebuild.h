// A side rebuilt from its manifest (disk_format/side_manifest.h): its files
// in the manifest's order, with the manifest's IDs, names, kinds and load
// addresses, the data of each from its .bin or, where that is unchanged, from
// the source side; files added from their .bin, files removed with their
// line. Pure: it prints nothing and calls nothing back.
//
// The rebuilt side holds the source side's head with the manifest's boot
// file code and the file count, then a header block (block code 03) and a
// data block (block code 04) per line, then what the source side holds behind
// its last held file, carried as it is (the files behind the counted ones,
// and the free space a count above the real number of files reads), then
// zero bytes up to kSideLength.
//
// - File numbers: a side whose lines name its held files in their order
//   keeps each one's number as stored; one where a file is added, removed
//   or moved gets the numbers of its disk order, from 0.
// - The count: while the count line gives the count as stored, it follows
//   the files, keeping the surplus of a count above the real number of files
//   (6 files counted 7, one added: 7 files counted 8); a count written anew is
//   written as it is, and warned of where it leaves a listed file unread by
//   the disk's own loader, or sends it looking for files that are not there
//   beyond the surplus the side had already.
// - A side whose manifest changes nothing but the data of files in place is
//   not restructured: it is written as the side rewriter writes it, byte for
//   byte the copy its .bin files alone give.
//
// What it warns of, each naming its line of the manifest: the count as
// above; a file loaded at boot whose load range newly reaches into another
// one loaded at boot or into e000-ffff, the BIOS's own range; two files loaded
// at boot with one ID; and on a side with a licence file (loaded at boot
// into the PPU's memory at 2800), that file removed or changed, which makes
// the game stop with a disk error.
#ifndef DISK_FORMAT_SIDE_REBUILD_H_
#define DISK_FORMAT_SIDE_REBUILD_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/little_endian.h"
#include "disk_format/disk_layout.h"
#include "disk_format/hardware_room.h"
#include "disk_format/side_manifest.h"
#include "disk_format/side_rewriter.h"

namespace fds {

// The new data the side's folder gives, by index: the .bin files that change
// a held file, and those of added files. `lengths` has every one of them;
// `data` those it kept (a folder keeps no more than a side holds).
struct rebuild_data {
  const std::map<std::uint32_t, std::vector<std::uint8_t>>* data = nullptr;
  const std::map<std::uint32_t, std::uint32_t>* lengths = nullptr;
};

// One file of the rebuilt side, in its order.
struct rebuilt_file {
  std::uint32_t line = 0;             // its line in the manifest
  std::uint8_t index = 0;             // as the line names it
  std::optional<std::uint32_t> held;  // the source's counted file it is; nothing when added
  // Its header block, block code 03 first, as the rebuilt side holds it.
  std::array<std::uint8_t, kFileHeaderLength> header{};
  std::uint16_t size = 0;
  // Where the source holds its header block and data block, when the
  // rebuilt side's are the same bytes (the source's data block code 04).
  std::optional<std::uint32_t> stored_header_at;
  std::optional<std::uint32_t> stored_data_at;        // its data is the source's, from there
  std::optional<std::span<const std::uint8_t>> data;  // new data, of `size` bytes

  std::uint8_t id() const { return header[kFileIdOffset]; }
  std::uint8_t kind() const { return header[kFileKindOffset]; }
  std::uint16_t load_address() const { return get_le16(header, kLoadAddressOffset); }
};

struct side_rebuild {
  std::int32_t side = 0;
  std::string manifest_path;  // "files/side1/files.txt"
  // Anything but files' data in place changes: the side is written from this
  // rebuild, not by the side rewriter.
  bool restructured = false;
  std::uint8_t boot_file_code = 0;
  std::uint8_t file_count = 0;
  std::vector<rebuilt_file> files;
  // The source's bytes carried behind the files.
  std::uint32_t behind_from = 0;
  std::uint32_t behind_end = 0;
  std::uint64_t content_length = 0;
  // When the files do not fit: the line from which they run past the side's
  // end (0 when only what is carried behind them does).
  std::optional<std::uint32_t> overflow_line;
  hardware_room hardware{};
  std::optional<std::string> hardware_warning;
  std::vector<std::string> warnings;

  bool fits() const { return content_length <= kSideLength; }
};

// The rebuild of side `side`, whose walk gave `layout` over `side_bytes`
// (they outlive it), from `manifest`, read from `manifest_path`, and the new
// data of its folder. REQUIRES: layout.complete(); the folder has a .bin for
// every line, held files' ones at least their stored size (the folder reader
// refuses the rest).
side_rebuild plan_rebuild(std::int32_t side, const side_layout& layout,
                          std::span<const std::uint8_t> side_bytes, const side_manifest& manifest,
                          const std::string& manifest_path, rebuild_data folder);

// What a restructured side's rebuild did, for the run to say: "Side 1
// rebuilt from files/side1/files.txt: 1 file added, 1 removed, 1 moved, 2
// retagged, the boot file code now 0, the file count now 3". A file is moved
// where its line leaves the order of the other held files' lines (one line
// moved is one file moved), retagged where its line gives it another ID,
// name, kind or load address; the count is named where it is not the one
// that follows the files. `layout` and `side_bytes` are those it was planned
// from.
std::string rebuild_summary(const side_rebuild& rebuilt, const side_layout& layout,
                            std::span<const std::uint8_t> side_bytes);

// The room another side has, for the refusal of a side that does not fit.
struct side_room {
  std::int32_t side = 0;
  std::int64_t room = 0;
};

// The room each whole side of `image` has as it is, by the sides `geometry`
// counts; the image's window moves.
std::vector<side_room> image_rooms(byte_source& image, const image_geometry& geometry);

// The refusal of a rebuilt side that does not fit: how many bytes it is over,
// from which line, and which of `others` have that much room.
error rebuild_overflow(const side_rebuild& rebuilt, std::span<const side_room> others);

// The plan of the side made from the folder's new data (plan_side), with what
// its rebuild changes: the room, the fit and the warnings. The refusal of a
// side that does not fit names the sides `others` gives as having the room.
void take_rebuild(side_plan& plan, const side_rebuild& rebuilt,
                  const std::function<std::vector<side_room>()>& others);

// Gives the rebuilt side, in order, as pieces, as for_each_piece gives a
// rewritten one: runs of `source`, new bytes (a side head's byte, a header
// block; valid only during the call that gives them), new data, and runs of
// kZeroSide. A side whose files keep their bytes is a few runs of the source.
// REQUIRES: rebuilt.fits(); source is the side's bytes it was planned from.
template <typename Take>
void for_each_rebuilt_piece(const side_rebuild& rebuilt, std::span<const std::uint8_t> source,
                            Take take) {
  std::uint32_t run_start = 0;
  std::uint32_t run_end = 0;
  const auto flush = [&] {
    if (run_end > run_start) take(source.subspan(run_start, run_end - run_start));
    run_start = run_end;
  };
  const auto from_source = [&](std::uint32_t at, std::uint32_t length) {
    if (at != run_end) {
      flush();
      run_start = run_end = at;
    }
    run_end += length;
  };
  const auto put_byte = [&](std::uint32_t at, std::uint8_t value) {
    if (source[at] == value) return from_source(at, 1);
    flush();
    const std::array<std::uint8_t, 1> byte = {value};
    take(std::span<const std::uint8_t>(byte));
  };
  from_source(0, kBootFileCodeOffset);
  put_byte(kBootFileCodeOffset, rebuilt.boot_file_code);
  from_source(kBootFileCodeOffset + 1, kFileCountOffset - kBootFileCodeOffset - 1);
  put_byte(kFileCountOffset, rebuilt.file_count);
  std::uint64_t written = kSideHeadLength;
  for (const rebuilt_file& file : rebuilt.files) {
    if (file.stored_header_at) {
      from_source(*file.stored_header_at, kFileBlocksLength);
    } else {
      flush();
      std::array<std::uint8_t, kFileBlocksLength> blocks{};
      std::copy(file.header.begin(), file.header.end(), blocks.begin());
      blocks[kFileHeaderLength] = kFileDataBlockCode;
      take(std::span<const std::uint8_t>(blocks));
    }
    if (file.stored_data_at) {
      from_source(*file.stored_data_at, file.size);
    } else if (file.data && !file.data->empty()) {
      flush();
      take(*file.data);
    }
    written += kFileBlocksLength + std::uint64_t{file.size};
  }
  from_source(rebuilt.behind_from, rebuilt.behind_end - rebuilt.behind_from);
  written += rebuilt.behind_end - rebuilt.behind_from;
  flush();
  if (written < kSideLength) {
    take(std::span<const std::uint8_t>(kZeroSide).first(kSideLength - written));
  }
}

// Writes the rebuilt side into `out`.
// REQUIRES: as for_each_rebuilt_piece; out.size() == kSideLength.
void write_rebuilt_side(const side_rebuild& rebuilt, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> out);

}  // namespace fds

#endif  // DISK_FORMAT_SIDE_REBUILD_H_
