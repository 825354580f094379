// Bytes written piece by piece to wherever they go: a file on disk, or, in
// tests, memory. A writer hands over several pieces at once, to go out in one
// call where the system can gather them.
#ifndef COMMON_BYTE_SINK_H_
#define COMMON_BYTE_SINK_H_

#include <cstdint>
#include <span>

namespace fds {

using byte_pieces = std::span<const std::span<const std::uint8_t>>;

class byte_sink {
 public:
  virtual ~byte_sink() = default;

  // Writes every byte of `pieces`, in order, after what went before. Throws
  // fds::error when they cannot all be written.
  virtual void write(byte_pieces pieces) = 0;
};

}  // namespace fds

#endif  // COMMON_BYTE_SINK_H_
