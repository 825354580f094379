/*
 * Works out, for stretches of a copy, how far away the matching bytes lie in the original. Both
 * images are walked into sides, sides are paired by number and blocks by index, and each pair adds
 * marks through one lambda that keeps them in order of offset. If either walk fails, the single
 * starting mark is returned.
 */
#include "patch_format/layout_match.h"

#include <algorithm>

#include "common/byte_source.h"
#include "disk_format/disk_layout.h"

namespace fds {
namespace {

// An image's sides, walked; empty when it holds no disk side.
struct walked_image {
  image_geometry geometry;
  std::vector<side_layout> sides;
};

// On false, `walked` is left as it came.
bool walk_image(std::span<const std::uint8_t> bytes, walked_image& walked) {
  span_source source(bytes);
  if (!is_disk_image(source)) return false;
  walked.geometry = inspect_held_image(bytes, "");
  for (std::int32_t side = 1; side <= walked.geometry.side_count; ++side) {
    const std::uint64_t start = side_start(side, walked.geometry.header_in);
    // An image cut short can hold fewer sides than its geometry counts, so `sides` may be shorter
    // than `side_count`.
    if (start >= bytes.size()) break;
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kLongestWalk, bytes.size() - start));
    walked.sides.push_back(read_side(bytes.subspan(static_cast<std::size_t>(start), length)));
  }
  return true;
}

}  // namespace

std::vector<shift_mark> match_layouts(std::span<const std::uint8_t> original,
                                      std::span<const std::uint8_t> copy) {
  // This first mark keeps marks.back() valid and gives shift 0 to bytes ahead of the first side.
  std::vector<shift_mark> marks = {{0, 0}};
  walked_image from;
  walked_image to;
  if (!walk_image(original, from) || !walk_image(copy, to)) return marks;
  // A mark at an offset another already holds replaces it; marks only go
  // forward.
  const auto mark = [&](std::uint64_t at, std::int64_t shift) {
    if (at < marks.back().from) return;
    if (at == marks.back().from) {
      marks.back().shift = shift;
    } else if (shift != marks.back().shift) {
      marks.push_back({at, shift});
    }
  };
  const std::size_t sides = std::min(from.sides.size(), to.sides.size());
  for (std::size_t s = 0; s < sides; ++s) {
    const auto side = static_cast<std::int32_t>(s + 1);
    const std::uint64_t copy_start = side_start(side, to.geometry.header_in);
    // Signed, since a side may start earlier or later in the original: 16 there against 0 in the
    // copy gives 16, the reverse gives -16.
    const auto side_shift = static_cast<std::int64_t>(side_start(side, from.geometry.header_in)) -
                            static_cast<std::int64_t>(copy_start);
    const side_layout& old_side = from.sides[s];
    const side_layout& new_side = to.sides[s];
    mark(copy_start, side_shift);
    const auto block = [&](std::uint32_t copy_offset, std::uint32_t copy_end,
                           std::uint32_t original_offset) {
      // Block offsets count from the side's start. With a side shift of 16, a block at 500 in the
      // copy and 800 in the original gets 16 + 800 - 500 = 316.
      mark(copy_start + copy_offset,
           side_shift + static_cast<std::int64_t>(original_offset) - copy_offset);
      // Behind the block the side's own shift applies again; a next block starting right here
      // replaces this mark.
      mark(copy_start + copy_end, side_shift);
    };
    // Files that only one image holds get no marks; in the copy they fall under the side's shift.
    const std::size_t files = std::min(old_side.files.size(), new_side.files.size());
    for (std::size_t i = 0; i < files; ++i) {
      block(new_side.files[i].header_offset, new_side.files[i].end_offset(),
            old_side.files[i].header_offset);
    }
    // Marked after the files, so a block lying before the last mark adds nothing at its start.
    const std::size_t carried = std::min(old_side.carried.size(), new_side.carried.size());
    for (std::size_t i = 0; i < carried; ++i) {
      block(new_side.carried[i].header_offset, new_side.carried[i].end_offset(),
            old_side.carried[i].header_offset);
    }
  }
  // Behind the sides both hold, byte against byte.
  const std::uint64_t behind =
      side_start(static_cast<std::int32_t>(sides + 1), to.geometry.header_in);
  mark(behind, 0);
  return marks;
}

}  // namespace fds
