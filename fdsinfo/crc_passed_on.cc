#include "fdsinfo/crc_passed_on.h"

#include <system_error>

#include "common/crc32.h"

namespace fds {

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
