// An image a patch makes, held as the pieces it is made of rather than
// copied whole: most of a patched image is bytes of the original or of the
// patch itself, so each piece points where its bytes already lie, and only
// short pieces and the runs that repeat a few bytes are kept here. Written out
// piece by piece, such an image needs no room of its own length.
//
// The pieces point into the spans given to append(), which must outlive the
// image. Every piece shorter than kShortPiece bytes is copied into blocks
// the image keeps, next to the one before where it can, so an image of n
// bytes has at most about n / 128 pieces, whatever the patch.
#ifndef PATCH_FORMAT_IMAGE_PIECES_H_
#define PATCH_FORMAT_IMAGE_PIECES_H_

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/byte_sink.h"

namespace fds {

class image_pieces {
 public:
  static constexpr std::size_t kShortPiece = 256;

  image_pieces() = default;
  image_pieces(image_pieces&&) = default;
  image_pieces& operator=(image_pieces&&) = default;

  std::uint64_t size() const { return size_; }
  byte_pieces pieces() const { return pieces_; }

  // Adds `bytes` at the end.
  void append(std::span<const std::uint8_t> bytes);
  // Adds `length` bytes that repeat the image from `from`, which lies before
  // its end: where they reach past the end, they repeat what they add, so
  // that the bytes from `from` to the end come over and over.
  // REQUIRES: from < size().
  void repeat(std::uint64_t from, std::uint64_t length);

  // The image's bytes in one run.
  std::vector<std::uint8_t> joined() const;

 private:
  // Calls `visit` with each run of the image's bytes from `from`, `length`
  // of them, all before the end, in order.
  template <typename Visit>
  void visit_range(std::uint64_t from, std::uint64_t length, Visit visit);
  // The bytes from `from`, `length` of them, all before the end, added again.
  void add_again(std::uint64_t from, std::uint64_t length);
  // `length` bytes of room among the kept blocks.
  std::span<std::uint8_t> kept_room(std::size_t length);

  std::vector<std::span<const std::uint8_t>> pieces_;
  std::vector<std::uint64_t> starts_;  // where each piece starts in the image
  std::vector<std::unique_ptr<std::uint8_t[]>> kept_;
  std::uint8_t* kept_at_ = nullptr;  // the first free byte of the last block
  std::size_t kept_left_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace fds

#endif  // PATCH_FORMAT_IMAGE_PIECES_H_
