// The CRC-32 of a long run of bytes, in pieces, taken in parts on threads
// of their own while the caller goes on, and the parts' values joined
// (common/crc32.h). A part is at least 4 MiB, so that a small image takes
// one thread; where no thread can be had, a part is taken at once.
#ifndef COMMON_CRC_ON_THREADS_H_
#define COMMON_CRC_ON_THREADS_H_

#include <cstdint>
#include <deque>
#include <span>
#include <thread>
#include <vector>

#include "common/byte_sink.h"
#include "patch_format/image_pieces.h"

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

// Where an image is written with image_pieces' own window
// (patch_format/image_pieces.h): its runs go on to `out` as they come, and
// their CRC-32 is taken meanwhile, a long run on a thread of its own, a few
// at a time, each taken before the writer may make its bytes another's.
class crc_passed_on : public image_sink {
 public:
  explicit crc_passed_on(byte_sink& out) : out_(out) {}
  crc_passed_on(const crc_passed_on&) = delete;
  crc_passed_on& operator=(const crc_passed_on&) = delete;

  void write(std::span<const image_run> runs) override;
  void end() override;
  // The CRC-32 of every byte written, once every part is taken.
  std::uint32_t value();

 private:
  static constexpr std::size_t kAtOnce = 4;
  static constexpr std::size_t kOnAThread = std::size_t{256} << 10;

  struct part {
    std::uint64_t length = 0;
    bool lasting = false;
    std::uint32_t crc = 0;
    std::jthread thread;
  };

  // Joins the oldest part's value into crc_.
  void join_oldest();

  byte_sink& out_;
  std::deque<part> parts_;
  std::size_t running_ = 0;
  std::uint64_t given_ = 0;
  // Where the parts of bytes that do not last start, of those on threads.
  std::deque<std::uint64_t> passing_starts_;
  std::uint32_t crc_ = 0;
  bool started_ = false;
  std::vector<std::span<const std::uint8_t>> pieces_;
};

}  // namespace fds

#endif  // COMMON_CRC_ON_THREADS_H_
