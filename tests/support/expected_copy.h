// The copy the expander must write for an image the builder made, worked out
// from the builder's description of the sides alone, never by reading the
// image: a fault in the reader of the format cannot hide in it.
#ifndef TESTS_SUPPORT_EXPECTED_COPY_H_
#define TESTS_SUPPORT_EXPECTED_COPY_H_

#include <cstdint>
#include <vector>

#include "tests/support/expansion_check.h"
#include "tests/support/image_builder.h"

namespace test_support {

// Each side as build_side lays it out, with every counted file at its listed
// size (zero bytes behind its data), block code 04; the files a side
// describes beyond its file count carried unchanged behind them, and nothing
// else; the image header when `header`.
// REQUIRES: no side counts more files than it describes; the files beyond the
// count are whole file blocks (data block code 04, their size field their
// data's length); every listed size is 7FFF or at least the file's size and
// at most FFFF.
std::vector<std::uint8_t> expected_copy(std::vector<side_fixture> sides, bool header,
                                        const listed_sizes& sizes);

}  // namespace test_support

#endif  // TESTS_SUPPORT_EXPECTED_COPY_H_
