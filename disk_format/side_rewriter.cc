/*
 * Lays the planned side's pieces end to end in the caller's buffer, each starting where the last
 * ended.
 */
#include "disk_format/side_rewriter.h"

#include <algorithm>

namespace fds {

void write_side(const side_plan& plan, std::span<const std::uint8_t> source,
                std::span<std::uint8_t> out) {
  auto to = out.begin();
  for_each_piece(plan, source, [&to](std::span<const std::uint8_t> piece) {
    to = std::copy(piece.begin(), piece.end(), to);
  });
}

}  // namespace fds
