// Where the parts of one disk image lie in another: for every byte of the
// copy, the distance to where it most likely stands in the original. The
// expander moves whole file blocks up a side and pads behind them, and adds
// or drops the image header; a file block of the copy is looked for where the
// original holds the file of the same side and index, the rest of a side
// where that side starts in the original. The BPS encoder copies from there.
#ifndef PATCH_FORMAT_LAYOUT_MATCH_H_
#define PATCH_FORMAT_LAYOUT_MATCH_H_

#include <cstdint>
#include <span>
#include <vector>

namespace fds {

// From copy offset `from` up to the next mark, a byte of the copy is looked
// for at its offset plus `shift` in the original.
struct shift_mark {
  std::uint64_t from = 0;
  std::int64_t shift = 0;
};

// The marks in the order of their offsets, the first at 0. When either image
// holds no disk side, one mark of shift 0: byte against byte.
std::vector<shift_mark> match_layouts(std::span<const std::uint8_t> original,
                                      std::span<const std::uint8_t> copy);

}  // namespace fds

#endif  // PATCH_FORMAT_LAYOUT_MATCH_H_
