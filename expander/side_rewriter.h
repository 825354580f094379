// The side rewriting: one side of the enlarged copy, built from the source
// side's layout and bytes and the new sizes of its files. Pure: it prints
// nothing and calls nothing back.
//
// The copy's side holds the source side's first kSideHeadLength bytes, then
// every counted file in order: its header block with the new size in its size
// field, block code 04, its unchanged data and as many zero bytes as it grew;
// the rest of the side is zero. Every side is exactly kSideLength bytes, so
// each one starts at its proper place however much the sides before it grew.
#ifndef EXPANDER_SIDE_REWRITER_H_
#define EXPANDER_SIDE_REWRITER_H_

#include <cstdint>
#include <span>

#include "expander/disk_layout.h"

namespace fds {

// The size an expansion list returns for a file it does not name; a file
// listed with this size keeps its stored size too.
inline constexpr std::uint32_t kNotListed = 0x7FFF;

// The size file `index` of side `side` gets in the copy: `listed`, or `stored`
// when `listed` is kNotListed. Throws fds::error when `listed` is below
// `stored` (files only grow) or above kLargestFileSize.
std::uint16_t grown_size(std::int32_t side, std::uint32_t index, std::uint32_t listed,
                         std::uint16_t stored);

// Writes the copy's side into `out`: `new_sizes` holds one size per counted
// file, each grown_size() of its file. Throws fds::error, leaving `out` in an
// unspecified state, when the side's content would be longer than
// kSideLength.
// REQUIRES: layout is read_side(source) and complete; out.size() == kSideLength.
void rewrite_side(std::int32_t side, const side_layout& layout,
                  std::span<const std::uint8_t> source, std::span<const std::uint16_t> new_sizes,
                  std::span<std::uint8_t> out);

}  // namespace fds

#endif  // EXPANDER_SIDE_REWRITER_H_
