// The CRC-32 of a long run of bytes, in pieces, taken in parts on threads
// of their own while the caller goes on, and the parts' values joined
// (common/crc32.h). A part is at least 4 MiB, so that a small image takes
// one thread; where no thread can be had, a part is taken at once.
#ifndef FDSINFO_CRC_ON_THREADS_H_
#define FDSINFO_CRC_ON_THREADS_H_

#include <cstdint>
#include <deque>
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

// A sink that passes what it is given on to `out` and takes its CRC-32
// meanwhile: its bytes are copied in parts of 1 MiB, each taken on a thread
// of its own, a few at a time, while the next ones are made and written.
class crc_passed_on : public byte_sink {
 public:
  explicit crc_passed_on(byte_sink& out) : out_(out) {}
  crc_passed_on(const crc_passed_on&) = delete;
  crc_passed_on& operator=(const crc_passed_on&) = delete;

  void write(byte_pieces pieces) override;
  // The CRC-32 of every byte written, once every part is taken.
  std::uint32_t value();

 private:
  static constexpr std::size_t kAtOnce = 4;
  static constexpr std::size_t kPart = std::size_t{1} << 20;

  struct part {
    std::vector<std::uint8_t> bytes;
    bool started = false;
    std::uint32_t crc = 0;
    std::jthread thread;
  };

  // Starts the last part's thread, if not yet, and a new last part, joining
  // the oldest where that makes too many.
  void start_last();
  // Joins the oldest part's value into crc_.
  void join_oldest();

  byte_sink& out_;
  std::deque<part> parts_;
  std::uint32_t crc_ = 0;
  bool started_ = false;
};

}  // namespace fds

#endif  // FDSINFO_CRC_ON_THREADS_H_
