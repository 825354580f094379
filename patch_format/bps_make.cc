// The BPS encoder: the actions that turn a source into a target, each copy
// taken where the layouts match, checked by running them before the
// checksums go in; and the refusals of a patch too large to make or made
// wrong (patch_format/bps.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "patch_format/bps.h"
#include "patch_format/bps_steps.h"
#include "patch_format/layout_match.h"

namespace fds {
namespace {

using bps_steps::action;
using enum bps_steps::action;
using bps_steps::kMagicLength;
using bps_steps::patch_reader;
using bps_steps::run_actions;

void put_number(std::vector<std::uint8_t>& out, std::uint64_t n) {
  for (;;) {
    const auto bits = static_cast<std::uint8_t>(n & 0x7F);
    n >>= 7;
    if (n == 0) {
      out.push_back(0x80 | bits);
      return;
    }
    out.push_back(bits);
    --n;
  }
}

std::size_t number_length(std::uint64_t n) {
  std::size_t length = 1;
  for (n >>= 7; n != 0; n >>= 7) {
    --n;
    ++length;
  }
  return length;
}

// A move of a relative offset as the patch stores it: the size, then the sign
// in the low bit.
std::uint64_t move_number(std::int64_t move) {
  return move < 0 ? (static_cast<std::uint64_t>(-move) << 1) | 1
                  : static_cast<std::uint64_t>(move) << 1;
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// How many bytes from the start of `a` and `b` are equal, at most `most`.
std::size_t equal_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t most) {
  std::size_t n = 0;
  while (n + 8 <= most) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) break;
    n += 8;
  }
  while (n < most && a[n] == b[n]) ++n;
  return n;
}

// Writes the actions, gathering target bytes read one after another into one
// TargetRead.
class action_writer {
 public:
  action_writer(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> target)
      : out_(out), target_(target) {}

  std::uint64_t source_offset() const { return source_relative_; }
  std::uint64_t target_offset() const { return target_relative_; }

  void read_target(std::uint64_t at) {
    if (literal_length_ == 0) literal_start_ = at;
    ++literal_length_;
  }

  void copy(action kind, std::uint64_t from, std::uint64_t length) {
    flush();
    put_number(out_, (length - 1) << 2 | kind);
    if (kind == source_copy) {
      put_number(out_, move_number(static_cast<std::int64_t>(from - source_relative_)));
      source_relative_ = from + length;
    } else if (kind == target_copy) {
      put_number(out_, move_number(static_cast<std::int64_t>(from - target_relative_)));
      target_relative_ = from + length;
    }
  }

  void flush() {
    if (literal_length_ == 0) return;
    put_number(out_, (literal_length_ - 1) << 2 | target_read);
    const auto bytes = target_.subspan(static_cast<std::size_t>(literal_start_),
                                       static_cast<std::size_t>(literal_length_));
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    literal_length_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::span<const std::uint8_t> target_;
  std::uint64_t literal_start_ = 0;
  std::uint64_t literal_length_ = 0;
  std::uint64_t source_relative_ = 0;
  std::uint64_t target_relative_ = 0;
};

// The target being made: compared with the one expected as it is made. Up to
// the first difference, every byte made so far is the expected one, so a
// TargetCopy reads the expected bytes.
class compared_target {
 public:
  explicit compared_target(std::span<const std::uint8_t> expected) : expected_(expected) {}
  std::uint64_t size() const { return at_; }
  void append(std::span<const std::uint8_t> bytes) {
    if (!right_ || bytes.size() > expected_.size() - at_ ||
        !std::equal(bytes.begin(), bytes.end(),
                    expected_.begin() + static_cast<std::ptrdiff_t>(at_))) {
      right_ = false;
      return;
    }
    at_ += bytes.size();
  }
  void repeat(std::uint64_t from, std::uint64_t length) {
    if (!right_ || length > expected_.size() - at_) {
      right_ = false;
      return;
    }
    // Each byte made is the one `at_ - from` before it.
    const auto distance = static_cast<std::size_t>(at_ - from);
    const auto end = static_cast<std::size_t>(at_ + length);
    for (std::size_t i = at_; i < end; ++i) {
      if (expected_[i] != expected_[i - distance]) {
        right_ = false;
        return;
      }
    }
    at_ = end;
  }
  bool still_right() const { return right_; }

 private:
  std::span<const std::uint8_t> expected_;
  std::size_t at_ = 0;
  bool right_ = true;
};

}  // namespace

error not_made() {
  return error(
      "The patch made does not turn the original into the copy: nothing is written (a "
      "fault of fdsinfo's own)");
}

std::vector<std::uint8_t> make_bps(std::span<const std::uint8_t> source,
                                   std::span<const std::uint8_t> target,
                                   const std::function<image_checksums()>& checksums) {
  std::vector<std::uint8_t> out(kBpsMagic, kBpsMagic + kMagicLength);
  put_number(out, source.size());
  put_number(out, target.size());
  put_number(out, 0);  // no metadata

  const std::vector<shift_mark> marks = match_layouts(source, target);
  action_writer writer(out, target);
  std::size_t mark = 0;
  // The shift of the last SourceCopy: where an edit interrupts a copied
  // block, the rest of it goes on from there.
  std::int64_t last_shift = 0;
  const std::uint64_t source_size = source.size();
  const std::uint64_t target_size = target.size();
  for (std::uint64_t t = 0; t < target_size;) {
    while (mark + 1 < marks.size() && marks[mark + 1].from <= t) ++mark;
    // The action that gains most over writing its bytes into the patch; it
    // must gain at least 2, for the TargetRead it may split.
    action best_kind = target_read;
    std::uint64_t best_from = 0;
    std::uint64_t best_length = 0;
    std::int64_t best_gain = 1;
    const auto consider = [&](action kind, std::uint64_t from, std::uint64_t length,
                              std::uint64_t relative) {
      std::uint64_t cost = number_length((length - 1) << 2);
      if (kind != source_read) {
        cost += number_length(move_number(static_cast<std::int64_t>(from - relative)));
      }
      const std::int64_t gain = static_cast<std::int64_t>(length) - static_cast<std::int64_t>(cost);
      if (gain > best_gain) {
        best_kind = kind;
        best_from = from;
        best_length = length;
        best_gain = gain;
      }
    };
    const std::int64_t shifts[] = {marks[mark].shift, last_shift, 0};
    for (std::size_t i = 0; i < 3; ++i) {
      const std::int64_t shift = shifts[i];
      if ((i > 0 && shift == shifts[0]) || (i == 2 && shift == shifts[1])) continue;
      const std::int64_t at = static_cast<std::int64_t>(t) + shift;
      if (at < 0 || static_cast<std::uint64_t>(at) >= source_size) continue;
      const auto from = static_cast<std::uint64_t>(at);
      const std::size_t length =
          equal_length(source.data() + from, target.data() + t,
                       static_cast<std::size_t>(std::min(source_size - from, target_size - t)));
      if (length == 0) continue;
      consider(from == t ? source_read : source_copy, from, length, writer.source_offset());
    }
    // The copy's own bytes: the byte before, for a run of one byte, and the
    // same place a side before, for a side that repeats another.
    for (const std::uint64_t distance : {std::uint64_t{1}, std::uint64_t{kSideLength}}) {
      if (t < distance) continue;
      const std::size_t length = equal_length(target.data() + t - distance, target.data() + t,
                                              static_cast<std::size_t>(target_size - t));
      if (length > 0) consider(target_copy, t - distance, length, writer.target_offset());
    }
    if (best_length == 0) {
      writer.read_target(t);
      ++t;
      continue;
    }
    writer.copy(best_kind, best_from, best_length);
    if (best_kind == source_copy) last_shift = static_cast<std::int64_t>(best_from - t);
    t += best_length;
  }
  writer.flush();

  // The actions are applied to the source before the checksums go in, while
  // they may still be computed, and must make the target, every byte.
  bool made = false;
  try {
    const std::string name = "the patch made";
    patch_reader reader(out, out.size(), name);
    bps_header header;
    header.source_size = reader.number();
    header.target_size = reader.number();
    reader.take(reader.number());
    compared_target compared(target);
    run_actions(reader, source, header, compared, name);
    made = compared.still_right() && compared.size() == target.size();
  } catch (const error&) {
    made = false;
  }
  if (!made) throw not_made();
  const image_checksums known = checksums();
  put_le32(out, known.source);
  put_le32(out, known.target);
  put_le32(out, crc32_of(out));
  return out;
}

void check_bps_target_size(std::uint64_t size, const std::string& name) {
  if (size > kLargestBpsTarget.bytes) {
    throw error("Can't make a BPS patch to " + shown(name) + ": it is " +
                counted(size, "byte", "bytes") + " long, and " + kBeyondEveryImage);
  }
}

}  // namespace fds
