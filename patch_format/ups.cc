/*
 * Makes UPS patches and applies them in memory. Making walks both images at one offset, writes a
 * hunk for each stretch where they differ, appends the checksums, then applies the finished patch
 * to the source and compares the result with the target before returning it. Applying turns the
 * hunks into an ordered list of pieces that point into the source or into the XORed bytes. The
 * caller hands run_ups a header, as read or with source and target swapped, and keeps both buffers
 * alive while it uses the image.
 */
#include "patch_format/ups.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/crc32.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "patch_format/bps_steps.h"

namespace fds {
namespace {

using bps_steps::checked_body_end;
using bps_steps::damaged;
using bps_steps::get_le32;
using bps_steps::kMagicLength;
using bps_steps::patch_reader;

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A number as patch_reader::number() reads it.
void put_number(std::vector<std::uint8_t>& out, std::uint64_t n) {
  for (;;) {
    const auto low = static_cast<std::uint8_t>(n & 0x7F);
    n >>= 7;
    if (n == 0) {
      out.push_back(low | 0x80);
      return;
    }
    out.push_back(low);
    // Each byte that goes on stands for one more than its bits say, so no number has two
    // spellings: 300 gives 2C, leaves 2, less one is 1, and ends with 81.
    --n;
  }
}

// The byte at `at` of `bytes`, zero past its end.
std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return at < bytes.size() ? bytes[static_cast<std::size_t>(at)] : 0;
}

// Reads the header; `reader` is left at the first hunk.
bps_header read_header(std::span<const std::uint8_t> patch, const std::string& name,
                       std::optional<patch_reader>& reader) {
  const std::size_t end = checked_body_end(patch, name, kUpsMagic, "UPS", 2);
  reader.emplace(patch, end, name);
  bps_header header;
  header.source_size = reader->number();
  header.target_size = reader->number();
  for (const std::uint64_t size : {header.source_size, header.target_size}) {
    if (size > kLargestBpsTarget.bytes) {
      throw error("Patch " + shown(name) + " is for an image of " + counted(size, "byte", "bytes") +
                  ": " + kUpsBeyondEveryImage);
    }
  }
  header.source_crc = get_le32(patch, end);
  header.target_crc = get_le32(patch, end + 4);
  return header;
}

// Compares the image it is given with `expected`, run by run, so that a
// patch is checked without a copy of its target held whole.
class matching_sink : public image_sink {
 public:
  explicit matching_sink(std::span<const std::uint8_t> expected) : expected_(expected) {}

  void write(std::span<const image_run> runs) override {
    for (const image_run& run : runs) {
      // The length test comes before std::equal, which would otherwise read past `expected_`.
      // `at_` never passes the size, so the subtraction can't wrap.
      if (!matches_ || run.bytes.size() > expected_.size() - at_ ||
          !std::equal(run.bytes.begin(), run.bytes.end(), expected_.begin() + at_)) {
        matches_ = false;
        return;
      }
      at_ += run.bytes.size();
    }
  }

  // The length counts too: an image that stops early has matched in every run it gave.
  bool matched() const { return matches_ && at_ == expected_.size(); }

 private:
  std::span<const std::uint8_t> expected_;
  std::size_t at_ = 0;
  bool matches_ = true;
};

}  // namespace

void check_ups_size(std::uint64_t size, const std::string& name) {
  if (size > kLargestBpsTarget.bytes) {
    throw error("Can't make a UPS patch with " + shown(name) + ": it is " +
                counted(size, "byte", "bytes") + " long, and " + kUpsBeyondEveryImage);
  }
}

bps_header read_ups_header(std::span<const std::uint8_t> patch, const std::string& name) {
  std::optional<patch_reader> reader;
  return read_header(patch, name, reader);
}

image_pieces run_ups(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                     const bps_header& header, std::vector<std::uint8_t>& made,
                     const std::string& name) {
  std::optional<patch_reader> reader;
  // Called to check the patch and place the reader at the first hunk. The sizes it returns are
  // dropped, since `header` may have them swapped.
  read_header(patch, name, reader);
  static constexpr std::array<std::uint8_t, 1> kZero{};
  const std::uint64_t target_size = header.target_size;
  const std::uint64_t reach = std::max(header.source_size, target_size);
  // Pieces already in the image point into `made`, so growing it past its reserve would leave them
  // dangling.
  made.clear();
  made.reserve(patch.size());  // one byte at most for each of the patch's: never moved
  image_pieces image;
  // The target's bytes up to `to` that no hunk changes: the source's, then
  // zero bytes past its end.
  const auto unchanged = [&](std::uint64_t to) {
    // Hunks may go on past the target when the source is longer.
    to = std::min(to, target_size);
    const std::uint64_t from = image.size();
    if (to <= from) return;
    if (from < source.size()) {
      const std::uint64_t until = std::min<std::uint64_t>(to, source.size());
      image.append(
          source.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(until - from)));
    }
    if (image.size() < to) {
      image.append(kZero);
      // Repeats from the last zero: a source of 10 bytes and a target of 16 give one zero at 10,
      // then 5 more copied from there.
      if (image.size() < to) image.repeat(image.size() - 1, to - image.size());
    }
  };
  std::uint64_t at = 0;
  while (!reader->at_end()) {
    const std::uint64_t pass = reader->number();
    // `at` is one past `reach` after a hunk whose zero stood at the very end. Comparing with what
    // is left avoids overflow in `at + pass`.
    if (at > reach || pass > reach - at) {
      throw damaged(name, "a hunk starts past the end of both its source and its target");
    }
    at += pass;
    // Must come before the hunk's own bytes, as pieces are appended in target order. It also
    // supplies the byte under the last hunk's zero.
    unchanged(at);
    const std::size_t first = made.size();
    for (;;) {
      if (reader->at_end()) throw damaged(name, "a hunk runs into its checksums");
      const std::uint8_t x = reader->take(1)[0];
      if (x == 0) break;
      // Tested after the zero, because a hunk that changes the last byte has its zero at `reach`.
      if (at >= reach) {
        throw damaged(name, "a hunk reaches past the end of both its source and its target");
      }
      if (at < target_size) made.push_back(x ^ byte_at(source, at));
      ++at;
    }
    if (made.size() > first) image.append(std::span(made).subspan(first));
    ++at;  // the byte of the hunk's zero, unchanged
  }
  unchanged(target_size);
  return image;
}

std::vector<std::uint8_t> make_ups(std::span<const std::uint8_t> source,
                                   std::span<const std::uint8_t> target,
                                   const std::string& source_name, const std::string& target_name,
                                   const std::function<image_checksums()>& checksums) {
  check_ups_size(source.size(), source_name);
  check_ups_size(target.size(), target_name);
  std::vector<std::uint8_t> patch(kUpsMagic, kUpsMagic + kMagicLength);
  put_number(patch, source.size());
  put_number(patch, target.size());
  const std::uint64_t reach = std::max(source.size(), target.size());
  std::uint64_t last = 0;  // where the last hunk ended
  for (std::uint64_t at = 0; at < reach;) {
    if (byte_at(source, at) == byte_at(target, at)) {
      ++at;
      continue;
    }
    // `last` is past `at` only once the loop is over, so this can't wrap.
    put_number(patch, at - last);
    for (; at < reach; ++at) {
      const std::uint8_t x = byte_at(source, at) ^ byte_at(target, at);
      if (x == 0) break;
      patch.push_back(x);
    }
    // For 41 42 43 turned into 41 52 43 the hunk is 81 10 00: pass one byte, XOR with 10, end on
    // the equal third byte.
    patch.push_back(0);
    last = ++at;
  }
  const image_checksums sums = checksums();
  put_le32(patch, sums.source);
  put_le32(patch, sums.target);
  // The CRC is taken before its own bytes are added, so it covers everything up to them, both
  // image checksums included.
  put_le32(patch, crc32_of(patch));
  // Applied in memory, the patch must give the target.
  std::vector<std::uint8_t> made;
  const bps_header header{source.size(), target.size(), sums.source, sums.target};
  const image_pieces image = run_ups(patch, source, header, made, target_name);
  matching_sink applied(target);
  image.write(applied, [&] { return too_long_to_follow(target_name); });
  if (!applied.matched()) throw not_made();
  return patch;
}

}  // namespace fds
