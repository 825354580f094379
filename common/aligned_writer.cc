#include "common/aligned_writer.h"

#include <algorithm>

namespace fds {

void aligned_writer::add_lasting(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  pieces_.push_back(bytes);
  pending_length_ += bytes.size();
  flush_when_full();
}

void aligned_writer::add_copied(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::span<std::uint8_t> kept = keep(bytes.size());
  std::copy(bytes.begin(), bytes.end(), kept.begin());
  flush_when_full();
}

std::span<std::uint8_t> aligned_writer::append(std::size_t length) {
  // What went before goes out first, when there is enough of it; these bytes
  // go with the next write, once they are filled.
  flush_when_full();
  return keep(length);
}

void aligned_writer::flush_when_full() {
  if (pending_length_ >= kWritePiece || pieces_.size() >= kMostPieces) flush();
}

void aligned_writer::write_pending(bool whole) {
  if (pieces_.empty()) return;
  const std::size_t held_back =
      whole ? 0 : static_cast<std::size_t>((written_ + pending_length_) % kPage);
  // The held-back bytes may lie in tail_ itself: they are gathered aside first.
  std::array<std::uint8_t, kPage> tail;
  for (std::size_t left = held_back; left > 0;) {
    std::span<const std::uint8_t>& last = pieces_.back();
    const std::size_t take = std::min(left, last.size());
    std::copy(last.end() - static_cast<std::ptrdiff_t>(take), last.end(),
              tail.begin() + static_cast<std::ptrdiff_t>(left - take));
    last = last.first(last.size() - take);
    if (last.empty()) pieces_.pop_back();
    left -= take;
  }
  if (!pieces_.empty()) sink_.write(pieces_);
  written_ += pending_length_ - held_back;
  pieces_.clear();
  kept_length_ = 0;
  pending_length_ = held_back;
  if (held_back > 0) {
    std::copy_n(tail.begin(), held_back, tail_.begin());
    pieces_.push_back(std::span<const std::uint8_t>(tail_).first(held_back));
  }
}

// Room for `length` more bytes in kept_, as the next piece of the copy. The
// bytes of kept_ must not move while pieces point into them.
std::span<std::uint8_t> aligned_writer::keep(std::size_t length) {
  if (kept_length_ + length > kept_capacity_) {
    flush();
    std::size_t wanted = kKeptBytes;
    if (kept_capacity_ > 0) {
      wanted = ++kept_fills_ >= kFillsBeforeGrowing ? std::max(kept_capacity_, kMostKeptBytes)
                                                    : kept_capacity_;
    }
    wanted = std::max(wanted, length);
    if (wanted > kept_capacity_) {
      kept_capacity_ = wanted;
      kept_ = std::make_unique_for_overwrite<std::uint8_t[]>(kept_capacity_);
      kept_fills_ = 0;
    }
  }
  const std::span<std::uint8_t> kept(kept_.get() + kept_length_, length);
  kept_length_ += length;
  // Next to the piece kept before it, it is one piece with it.
  if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == kept.data()) {
    pieces_.back() =
        std::span<const std::uint8_t>(pieces_.back().data(), pieces_.back().size() + length);
  } else {
    pieces_.push_back(kept);
  }
  pending_length_ += length;
  return kept;
}

}  // namespace fds
