// A copy written in large, page-aligned writes. What is added gathers as a
// list of pieces: bytes that stay where they are until the next write (a
// window of the source image, the zero padding) go out from there, without
// being copied first; other bytes are copied into a buffer of the writer's
// own, or built there in place. About a megabyte goes out at a time, in one
// call over all the pieces, and every write but the last starts and ends on a
// page boundary of the copy, which the file system takes much faster: the
// bytes behind the last boundary are held back for the next write.
#ifndef COMMON_ALIGNED_WRITER_H_
#define COMMON_ALIGNED_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/byte_sink.h"

namespace fds {

class aligned_writer {
 public:
  // About this many bytes go out in one write.
  static constexpr std::size_t kWritePiece = std::size_t{1} << 20;
  // A page of the file system: writes start and end on a multiple of it.
  static constexpr std::size_t kPage = 4096;
  // At most this many pieces gather before they go out.
  static constexpr std::size_t kMostPieces = 512;
  // Bytes copied or built in place gather in a buffer of this many bytes at
  // first, a side and a little more, or more for a larger piece: each page it
  // takes is one the system must clear and map. Once it has been filled a
  // few times, it grows to the largest, kMostKeptBytes.
  static constexpr std::size_t kKeptBytes = std::size_t{1} << 16;
  static constexpr std::size_t kMostKeptBytes = std::size_t{1} << 18;
  static constexpr std::size_t kFillsBeforeGrowing = 8;

  // Writes to `sink`, which must outlive the writer.
  explicit aligned_writer(byte_sink& sink) : sink_(sink) {}
  aligned_writer(const aligned_writer&) = delete;
  aligned_writer& operator=(const aligned_writer&) = delete;

  // Adds `bytes`, which stay where they are, unchanged, until the next
  // flush(): they go out from there.
  void add_lasting(std::span<const std::uint8_t> bytes);
  // Adds a copy of `bytes`.
  void add_copied(std::span<const std::uint8_t> bytes);
  // Adds `length` bytes, which the caller fills before its next call.
  std::span<std::uint8_t> append(std::size_t length);

  // Writes what is pending, but the bytes behind the last page boundary,
  // which it copies to hold them back: lasting bytes may change afterwards.
  void flush() { write_pending(false); }
  // Writes all that is pending.
  void finish() { write_pending(true); }

  // The bytes the sink has been given so far.
  std::uint64_t written() const { return written_; }

 private:
  void write_pending(bool whole);
  void flush_when_full();
  std::span<std::uint8_t> keep(std::size_t length);

  byte_sink& sink_;
  // Where each pending piece lies, and how many bytes they hold.
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::size_t pending_length_ = 0;
  std::unique_ptr<std::uint8_t[]> kept_;  // the bytes of pieces that had to be kept
  std::size_t kept_capacity_ = 0;
  std::size_t kept_length_ = 0;
  std::size_t kept_fills_ = 0;            // since kept_ last grew
  std::array<std::uint8_t, kPage> tail_;  // bytes behind the last page boundary, held back
  std::uint64_t written_ = 0;
};

}  // namespace fds

#endif  // COMMON_ALIGNED_WRITER_H_
