#include "disk_edge/piece_writes.h"

namespace fds {

// No gathering write for a file opened through the C library: a piece at a
// time.
bool write_pieces(std::FILE* file, byte_pieces pieces) {
  for (const std::span<const std::uint8_t> piece : pieces) {
    if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) return false;
  }
  return true;
}

}  // namespace fds
