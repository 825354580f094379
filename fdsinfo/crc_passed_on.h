// The CRC-32 of an image a patch makes, taken while the image is written
// (common/crc_on_threads.h takes it of bytes that lie still).
#ifndef FDSINFO_CRC_PASSED_ON_H_
#define FDSINFO_CRC_PASSED_ON_H_

#include <cstdint>
#include <deque>
#include <span>
#include <thread>
#include <vector>

#include "common/byte_sink.h"
#include "patch_format/image_pieces.h"

namespace fds {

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

#endif  // FDSINFO_CRC_PASSED_ON_H_
