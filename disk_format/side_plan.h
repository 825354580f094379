// The plan of one side of the copy, studied whole before a byte of it is
// written: which listed size applies to each counted file, whether each may
// grow, whether the side still fits, and how much room it has left. The
// expander's run, fdsinfo --check and the web page all take their verdicts
// from it; the side rewriting takes a plan that fits. Each of them plans a
// side the one way plan_side(side, layout, size_sources, ...) reads its sizes.
//
// A plan knows the order in which the expander meets what it refuses, walking
// the side: the side's list section first (a line that is no entry), then
// file by file its lookup, its header block (the image may end first), its
// new size, and its data block (the image may end first); last, whether the
// side's content fits kSideLength. `refusal` is the first of these, and
// `lookups` says how many files were looked up in the list before it.
#ifndef DISK_FORMAT_SIDE_PLAN_H_
#define DISK_FORMAT_SIDE_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/boxed.h"
#include "common/error.h"
#include "disk_format/disk_layout.h"
#include "disk_format/hardware_room.h"
#include "disk_format/load_ranges.h"
#include "expansion_list/expansion_list.h"

namespace fds {

// What becomes of one counted file.
enum class file_verdict {
  kept,     // not listed, or listed with its stored size or 7FFF
  grows,    // listed with a larger size
  refused,  // listed below its stored size or above FFFF
};

// The size a listed file gets, or why it gets none.
struct size_verdict {
  std::uint16_t new_size = 0;  // the stored size when refused
  std::optional<error> refusal;
};

// The verdict on file `index` of side `side` listed with `listed` (kNotListed
// when the list does not name it): files only grow, up to kLargestFileSize.
size_verdict judge_size(std::int32_t side, std::uint32_t index, std::uint32_t listed,
                        std::uint16_t stored);

// A side holds up to 255 of these and a run every side's: the fields are
// laid out to pack, and the rare refusal is boxed.
struct planned_file {
  std::uint32_t index = 0;
  std::uint16_t stored_size = 0;
  std::uint16_t new_size = 0;  // the stored size unless it grows
  file_verdict verdict = file_verdict::kept;
  std::optional<std::uint32_t> listed;  // the size the list gives, as written there
  boxed<error> refusal;                 // the size's refusal, when refused
  // New contents for the file's data, in place of its stored data, followed
  // by zero bytes up to new_size; they outlive the plan.
  std::optional<std::span<const std::uint8_t>> data;
};

struct side_plan {
  std::int32_t side = 0;
  side_layout layout;
  // One per file the layout holds: a file whose data lies beyond the image
  // is judged all the same, one whose header block does is not there.
  std::vector<planned_file> files;
  // Head, counted files (refused ones at their stored size) and the files
  // carried behind them.
  std::uint64_t content_length = 0;

  std::optional<error> list_refusal;  // the side's section holds a line that is no entry
  std::optional<error> past_end;      // the image ends inside the side's files
  std::optional<error> overflow;      // the files need more than kSideLength

  std::optional<error> refusal;  // the first the expander meets, walking the side
  std::size_t lookups = 0;       // files looked up in the list before `refusal`, or all
  // What those lookups found listed, in their order: the file's index and its
  // size as listed.
  std::vector<list_entry> found;

  // The copy's side on real hardware: the room each loader leaves for file
  // data, and where it exceeds the strictest one's, the warning naming
  // those it does not fit.
  hardware_room hardware{};
  std::optional<std::string> hardware_warning;
  // The grown files that now load where they should not.
  std::vector<load_warning> load_warnings;
  // What a side rebuilt from its manifest warns of (disk_format/side_rebuild.h).
  std::vector<std::string> rebuild_warnings;

  bool fits() const { return !refusal; }
  std::int64_t room_left() const {
    return std::int64_t{kSideLength} - static_cast<std::int64_t>(content_length);
  }
  // The size of every file the copy's side holds, in order: the counted
  // files at their new sizes, then the files it carries behind them.
  std::vector<std::uint16_t> file_sizes() const;
};

// The plan of side `side`, starting at byte `side_start` of an image of
// `image_length` bytes, whose walk gave `layout`, with what the list says of
// it: `listing` is read only for a side that counts files.
side_plan plan_side(std::int32_t side, side_layout layout, const section_reading& listing,
                    std::uint64_t side_start, std::uint64_t image_length);

// Where a side's new sizes come from: the expansion list, what a folder of
// files gives for the side (disk_format/file_folder.h reads it), or both.
struct size_sources {
  // The list, asked for only when a side counts files: a list is never read
  // for an image whose sides hold none. Empty when there is no list.
  std::function<const expansion_list&()> list;
  // The folder's sizes and refusal for the side, when there is a folder.
  const section_reading* folder = nullptr;
};

// The plan of side `side` with the sizes `sources` give it, as the expander
// reads them: the folder's, whatever the side counts; for a side that counts
// files, the list's section too, for the files the folder does not change,
// the folder's refusal before the list's.
side_plan plan_side(std::int32_t side, side_layout layout, const size_sources& sources,
                    std::uint64_t side_start, std::uint64_t image_length);

}  // namespace fds

#endif  // DISK_FORMAT_SIDE_PLAN_H_
