// The CRC-32 of a long run of bytes, in pieces, taken in parts on threads
// of their own while the caller goes on, and the parts' values joined
// (common/crc32.h). A part is at least 4 MiB, so that a small image takes
// one thread; where no thread can be had, a part is taken at once.
#ifndef COMMON_CRC_ON_THREADS_H_
#define COMMON_CRC_ON_THREADS_H_

#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "common/byte_sink.h"

namespace fds {

class crc_on_threads {
 public:
  // The bytes must stay as they are until value() has returned.
  explicit crc_on_threads(std::span<const std::uint8_t> bytes);
  explicit crc_on_threads(byte_pieces pieces);
  crc_on_threads(const crc_on_threads&) = delete;
  crc_on_threads& operator=(const crc_on_threads&) = delete;

  // The CRC-32 of every byte, once every part is taken.
  std::uint32_t value();

 private:
  static constexpr std::uint64_t kLeastPart = std::uint64_t{4} << 20;

  // A part: from its first piece and the offset in it, so many bytes.
  struct part {
    std::size_t piece = 0;
    std::size_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
  };

  void start();
  void take(part& p) const;

  std::span<const std::uint8_t> whole_;
  byte_pieces pieces_;
  std::vector<part> parts_;
  std::vector<std::jthread> threads_;
};

}  // namespace fds

#endif  // COMMON_CRC_ON_THREADS_H_
