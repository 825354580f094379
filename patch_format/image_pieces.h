// An image a patch makes, held as the pieces it is made of rather than
// copied whole: most of a patched image is bytes of the original or of the
// patch itself, so a piece of bytes points where they already lie, and a
// copy of bytes the image holds before it (a BPS TargetCopy) is one piece
// that says how far back it copies from, however much it copies and however
// many pieces it copies. A patch's action adds at most one piece, so the list
// is bounded by the patch's length, never by the image's.
//
// The image is made only as it is written (write()), from start to end: a
// copy from close behind comes from the last bytes written, which the writer
// holds; one from further back is followed, piece by piece, to the bytes it
// comes from. Following is bounded in steps by the image's length, so that
// no patch can make the writing take longer than linear time.
//
// The pieces point into the spans given to append(), which must outlive the
// image.
#ifndef PATCH_FORMAT_IMAGE_PIECES_H_
#define PATCH_FORMAT_IMAGE_PIECES_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/error.h"

namespace fds {

// A run of an image being written: bytes that last as long as the image's
// pieces do (the original's or the patch's, where they lie), or what a copy
// made, which stays as it is only until another half of the window
// (image_pieces::kWindow / 2 bytes) has been given after it, or end() is
// called.
struct image_run {
  std::span<const std::uint8_t> bytes;
  bool lasting = false;
};

// Where image_pieces::write() puts an image, run after run.
class image_sink {
 public:
  virtual ~image_sink() = default;
  // Takes the next runs, in order. Throws fds::error when it cannot.
  virtual void write(std::span<const image_run> runs) = 0;
  // Every run is given, and those that do not last are about to go.
  virtual void end() {}
};

class image_pieces {
 public:
  // The bytes write() holds of what it made: a copy from at most 3/4 of
  // this far behind comes from them.
  static constexpr std::size_t kWindow = std::size_t{4} << 20;

  image_pieces() = default;
  image_pieces(image_pieces&&) = default;
  image_pieces& operator=(image_pieces&&) = default;

  std::uint64_t size() const { return size_; }
  std::size_t piece_count() const { return pieces_.size(); }

  // Adds `bytes` at the end.
  void append(std::span<const std::uint8_t> bytes);
  // Adds `length` bytes that repeat the image from `from`, which lies before
  // its end: where they reach past the end, they repeat what they add, so
  // that the bytes from `from` to the end come over and over.
  // REQUIRES: from < size().
  void repeat(std::uint64_t from, std::uint64_t length);

  // Writes the image to `out`, every byte in order, at most a quarter of
  // `window` bytes at a time, holding `window` bytes (a power of two, at
  // least 16) of what it made. Throws what `out` throws, or what `too_long`
  // returns when following copies from far behind would take more steps
  // than the image has bytes (a hostile patch that chains copies of copies).
  void write(image_sink& out, const std::function<error()>& too_long,
             std::size_t window = kWindow) const;

  // The image's bytes in one run, made by write().
  std::vector<std::uint8_t> joined(const std::function<error()>& too_long,
                                   std::size_t window = kWindow) const;

 private:
  class writer;

  // A piece: where it starts in the image, and either its bytes or, for a
  // copy, how far before each byte lies the byte it repeats. It runs to the
  // start of the next piece.
  struct piece {
    std::uint64_t start = 0;
    const std::uint8_t* bytes = nullptr;  // nullptr for a copy
    std::uint64_t distance = 0;
  };

  std::uint64_t length_of(std::size_t index) const {
    return (index + 1 < pieces_.size() ? pieces_[index + 1].start : size_) - pieces_[index].start;
  }
  // The index of the piece that holds byte `at` of the image.
  std::size_t piece_at(std::uint64_t at) const;

  std::vector<piece> pieces_;
  std::uint64_t size_ = 0;
};

}  // namespace fds

#endif  // PATCH_FORMAT_IMAGE_PIECES_H_
