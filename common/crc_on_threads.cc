/*
 * Splits the bytes, given as a list of pieces, into near-equal parts and takes each part's CRC on
 * its own thread. The constructors start the work; value() waits for it, then joins the CRCs in
 * byte order. Each thread writes only its own part, so no lock is needed.
 */
#include "common/crc_on_threads.h"

#include <algorithm>
#include <system_error>

#include "common/crc32.h"

namespace fds {

crc_on_threads::crc_on_threads(std::span<const std::uint8_t> bytes)
    : whole_(bytes), pieces_(&whole_, 1) {
  start();
}

crc_on_threads::crc_on_threads(byte_pieces pieces) : pieces_(pieces) { start(); }

std::uint32_t crc_on_threads::value() {
  // Must come first: until the threads are joined, a part's crc may still be unwritten.
  threads_.clear();  // joins them
  std::uint32_t joined = parts_.front().crc;
  for (std::size_t i = 1; i < parts_.size(); ++i) {
    joined = crc32_joined(joined, parts_[i].crc, parts_[i].length);
  }
  return joined;
}

void crc_on_threads::start() {
  std::uint64_t total = 0;
  for (const auto piece : pieces_) total += piece.size();
  const std::uint64_t most = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  // 33 MiB on 8 hardware threads makes 8 parts. No bytes still make one, so value() finds a
  // front().
  const std::uint64_t count = std::clamp<std::uint64_t>(total / kLeastPart, 1, most);
  parts_.resize(static_cast<std::size_t>(count));
  // Each part's start, found in one walk over the pieces.
  std::size_t piece = 0;
  std::uint64_t piece_start = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t from = total * i / count;
    // With <=, empty pieces and pieces ending exactly at the start are passed over.
    while (piece < pieces_.size() && piece_start + pieces_[piece].size() <= from) {
      piece_start += pieces_[piece++].size();
    }
    part& p = parts_[static_cast<std::size_t>(i)];
    p.piece = piece;
    p.offset = static_cast<std::size_t>(from - piece_start);
    p.length = total * (i + 1) / count - from;
  }
  threads_.reserve(parts_.size());
  for (part& p : parts_) {
    try {
      // parts_ is not resized after this, so the reference stays valid.
      threads_.emplace_back([this, &p] { take(p); });
    } catch (const std::system_error&) {
      take(p);  // no thread to be had: taken here
    }
  }
}

void crc_on_threads::take(part& p) const {
  crc32 crc;
  std::size_t piece = p.piece;
  std::size_t offset = p.offset;
  for (std::uint64_t left = p.length; left > 0; ++piece, offset = 0) {
    const std::size_t taken =
        static_cast<std::size_t>(std::min<std::uint64_t>(pieces_[piece].size() - offset, left));
    crc.add(pieces_[piece].subspan(offset, taken));
    left -= taken;
  }
  p.crc = crc.value();
}

}  // namespace fds
