#include "patch_format/image_pieces.h"

#include <algorithm>
#include <cstring>

namespace fds {
namespace {

// The kept blocks short pieces are copied into.
constexpr std::size_t kKeptBlock = std::size_t{1} << 16;
// A run that repeats fewer bytes than this is made once, in a block of at
// least this length, and that block is the piece, over and over.
constexpr std::size_t kPattern = std::size_t{1} << 16;

}  // namespace

std::span<std::uint8_t> image_pieces::kept_room(std::size_t length) {
  if (length > kept_left_) {
    if (length > kKeptBlock / 2) {
      // A block of its own; the one being filled goes on after it.
      kept_.push_back(std::make_unique<std::uint8_t[]>(length));
      return {kept_.back().get(), length};
    }
    kept_.push_back(std::make_unique<std::uint8_t[]>(kKeptBlock));
    kept_at_ = kept_.back().get();
    kept_left_ = kKeptBlock;
  }
  const std::span<std::uint8_t> room(kept_at_, length);
  kept_at_ += length;
  kept_left_ -= length;
  return room;
}

void image_pieces::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (bytes.size() < kShortPiece) {
    const std::span<std::uint8_t> room = kept_room(bytes.size());
    std::memcpy(room.data(), bytes.data(), bytes.size());
    bytes = room;
  }
  if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == bytes.data()) {
    // Where the last piece ends: the same piece, longer.
    pieces_.back() = {pieces_.back().data(), pieces_.back().size() + bytes.size()};
  } else {
    pieces_.push_back(bytes);
    starts_.push_back(size_);
  }
  size_ += bytes.size();
}

template <typename Visit>
void image_pieces::visit_range(std::uint64_t from, std::uint64_t length, Visit visit) {
  // The piece `from` lies in; pieces are read by index, since `visit` may add
  // to the list and move it.
  auto index = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), from) -
                                        starts_.begin() - 1);
  auto offset = static_cast<std::size_t>(from - starts_[index]);
  while (length > 0) {
    const std::span<const std::uint8_t> piece = pieces_[index];
    const std::size_t taken =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size() - offset, length));
    visit(piece.subspan(offset, taken));
    length -= taken;
    offset = 0;
    ++index;
  }
}

void image_pieces::add_again(std::uint64_t from, std::uint64_t length) {
  visit_range(from, length, [this](std::span<const std::uint8_t> bytes) { append(bytes); });
}

void image_pieces::repeat(std::uint64_t from, std::uint64_t length) {
  const std::uint64_t period = size_ - from;
  if (length <= period) {
    add_again(from, length);
    return;
  }
  if (period >= kPattern) {
    // Long enough to be its own pieces: the period's pieces, again and again.
    for (std::uint64_t left = length; left > 0;) {
      const std::uint64_t taken = std::min(left, period);
      add_again(from, taken);
      left -= taken;
    }
    return;
  }
  // A short period (a run of one byte, most often) is made once, repeated
  // over a block of whole periods, and that block is added over and over.
  const auto p = static_cast<std::size_t>(period);
  const std::size_t block_length =
      static_cast<std::size_t>(std::min<std::uint64_t>(length, (kPattern + p - 1) / p * p));
  const std::span<std::uint8_t> block = kept_room(block_length);
  std::size_t made = 0;
  visit_range(from, p, [&](std::span<const std::uint8_t> bytes) {
    std::memcpy(block.data() + made, bytes.data(), bytes.size());
    made += bytes.size();
  });
  // The rest of the block doubles what is made, as the run would.
  for (; made < block_length; made *= 2) {
    std::memcpy(block.data() + made, block.data(), std::min(made, block_length - made));
  }
  // Whole blocks, then what is left: the block's start, which is where the
  // period starts again.
  std::uint64_t left = length;
  while (left >= block_length) {
    append(block);
    left -= block_length;
  }
  append(block.first(static_cast<std::size_t>(left)));
}

std::vector<std::uint8_t> image_pieces::joined() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size_));
  for (const std::span<const std::uint8_t> piece : pieces_) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return bytes;
}

}  // namespace fds
