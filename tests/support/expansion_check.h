// The check of an expanded copy against its source image and the sizes its
// list gives: fdsinfo --verify, and every file at the size the list says.
#ifndef TESTS_SUPPORT_EXPANSION_CHECK_H_
#define TESTS_SUPPORT_EXPANSION_CHECK_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace test_support {

// (side from 1, file index from 0) -> listed size; files not in it keep their
// stored size, as do files listed with 7FFF.
using listed_sizes = std::map<std::pair<int, int>, std::uint32_t>;

// Returns "" when `copy` is exactly what expanding `source` must give: a
// 16-byte header when the source starts with "F" or one was asked for, every
// side 65500 bytes (a short last side padded), each side's head unchanged, per counted file its
// header block with the new size, block code 04, its unchanged data and zero bytes up to the new
// size, and zeros to the end of the side. Otherwise returns where and how the copy differs.
std::string check_expansion(std::span<const std::uint8_t> source, bool header_asked,
                            const listed_sizes& sizes, std::span<const std::uint8_t> copy);

}  // namespace test_support

#endif  // TESTS_SUPPORT_EXPANSION_CHECK_H_
