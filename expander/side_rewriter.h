// The side rewriting: the enlarged copy's sides, built from the source image's
// sides and the new sizes of their files.
//
// Each side of the copy holds the source side's first kSideHeadLength bytes,
// then every counted file in order: its header block with the new size in its
// size field, block code 04, its unchanged data and as many zero bytes as it
// grew; the rest of the side is zero. Every side is exactly kSideLength bytes,
// so each one starts at its proper place however much the sides before it
// grew.
#ifndef EXPANDER_SIDE_REWRITER_H_
#define EXPANDER_SIDE_REWRITER_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>

#include "expander/disk_layout.h"

namespace expander {

// Returns the new size of file `index` (from 0) on side `side` (from 1), or
// kNotListed to keep its stored size. Called once per counted file, in order,
// before the file is read.
using size_function = std::function<std::int32_t(std::int32_t side, std::int32_t index)>;

// Takes each finished side of the copy, kSideLength bytes, in order.
using side_sink = std::function<void(std::span<const std::uint8_t> side)>;

// Rewrites every side of `source` and hands it to `emit`, after printing
// "DONE ALL FILES ON ONE SIDE." on `out`. Throws expander::error when the
// source image ends inside a side, when a listed size is below a file's stored
// size or above kLargestFileSize, or when a side's rewritten content is longer
// than kSideLength; the sides emitted before stay emitted.
void rewrite_sides(std::span<const std::uint8_t> source, const image_geometry& geometry,
                   const size_function& checksize, std::ostream& out, const side_sink& emit);

}  // namespace expander

#endif  // EXPANDER_SIDE_REWRITER_H_
