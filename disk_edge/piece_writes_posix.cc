#include "disk_edge/piece_writes.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace fds {

bool write_pieces(std::FILE* file, byte_pieces pieces) {
  std::vector<iovec> vectors;
  vectors.reserve(pieces.size());
  for (const std::span<const std::uint8_t> piece : pieces) {
    vectors.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
  }
  const int fd = fileno(file);
  std::size_t first = 0;
  while (first < vectors.size()) {
    // No more vectors in one call than the system takes.
    const std::size_t count = std::min<std::size_t>(vectors.size() - first, IOV_MAX);
    const ssize_t wrote = writev(fd, vectors.data() + first, static_cast<int>(count));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    // A short write: skip what went out, go on with the rest.
    auto left = static_cast<std::size_t>(wrote);
    while (first < vectors.size() && left >= vectors[first].iov_len) {
      left -= vectors[first++].iov_len;
    }
    if (left > 0) {
      vectors[first].iov_base = static_cast<std::uint8_t*>(vectors[first].iov_base) + left;
      vectors[first].iov_len -= left;
    }
  }
  return true;
}

}  // namespace fds
