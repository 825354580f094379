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
  const std::uint64_t count = std::clamp<std::uint64_t>(total / kLeastPart, 1, most);
  parts_.resize(static_cast<std::size_t>(count));
  // Each part's start, found in one walk over the pieces.
  std::size_t piece = 0;
  std::uint64_t piece_start = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t from = total * i / count;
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

void crc_passed_on::write(std::span<const image_run> runs) {
  pieces_.clear();
  for (const image_run& run : runs) {
    pieces_.push_back(run.bytes);
    part& p = parts_.emplace_back();
    p.length = run.bytes.size();
    p.lasting = run.lasting;
    if (p.length < kOnAThread) {
      p.crc = crc32_of(run.bytes);
    } else {
      try {
        p.thread = std::jthread([&p, bytes = run.bytes] { p.crc = crc32_of(bytes); });
        ++running_;
        if (!p.lasting) passing_starts_.push_back(given_);
      } catch (const std::system_error&) {
        p.crc = crc32_of(run.bytes);  // no thread to be had: taken here
      }
    }
    given_ += p.length;
    // What is taken at the front is joined; the oldest thread is waited for
    // where too many run, or up to bytes the writer may soon make another's.
    while (!parts_.empty() && (!parts_.front().thread.joinable() || running_ > kAtOnce ||
                               (!passing_starts_.empty() &&
                                passing_starts_.front() + image_pieces::kWindow / 2 <= given_))) {
      join_oldest();
    }
  }
  out_.write(pieces_);
}

void crc_passed_on::join_oldest() {
  part& p = parts_.front();
  if (p.thread.joinable()) {
    p.thread.join();
    --running_;
    if (!p.lasting) passing_starts_.pop_front();
  }
  crc_ = started_ ? crc32_joined(crc_, p.crc, p.length) : p.crc;
  started_ = true;
  parts_.pop_front();
}

void crc_passed_on::end() {
  while (!parts_.empty()) join_oldest();
}

std::uint32_t crc_passed_on::value() {
  end();
  return crc_;
}

}  // namespace fds
