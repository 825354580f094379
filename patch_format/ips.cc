/*
 * Writes, checks and applies IPS patches over byte spans held in memory. To make one, the two
 * images are compared from the front, each changed stretch goes through write_changes, and
 * record_writer appends the records to one output vector. Checking and applying walk a patch in
 * the same way: offset, length, then data, until an offset equal to kEofOffset ends the records.
 * Both test how many bytes are left before each read, so the read position never passes the
 * patch's end.
 */
#include "patch_format/ips.h"

#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"

namespace fds {
namespace {

// Leaves out the zero byte that ends the kIpsMagic array, which a patch does not hold.
constexpr std::size_t kMagicLength = 5;
constexpr std::uint32_t kEofOffset = 0x454F46;  // "EOF" read as an offset
constexpr std::uint32_t kLongestRecord = 0xFFFF;
// Equal bytes between two changes that cost less inside one record than a
// record's 5-byte head for the change behind them.
constexpr std::size_t kLongestBridge = 5;
// A run record takes 8 bytes; split out of a plain record, it costs 5 more
// for the head of the rest.
constexpr std::size_t kShortestEndRun = 9;
// A run of 13 between other changes costs 13 bytes either way: 8 for its record and 5 for the next
// head, or its 13 bytes kept plain. From 14 on, splitting saves.
constexpr std::size_t kShortestInnerRun = 14;

// Holds a reference to the output and a view of the target, so both must outlive the writer.
class record_writer {
 public:
  record_writer(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> target)
      : out_(out), target_(target) {}

  // Records that write target bytes [from, to).
  void plain(std::size_t from, std::size_t to) {
    while (from < to) {
      // A record cannot start at the offset that reads as "EOF": it starts a
      // byte before, writing that byte as the target has it.
      const std::size_t start = from == kEofOffset ? from - 1 : from;
      // The limit counts from `start`, so a record moved back a byte still fits its 2-byte length.
      // As `to` is past `from`, `end` is too, and the loop always moves on.
      const std::size_t end = std::min(to, start + kLongestRecord);
      head(start, end - start);
      out_.insert(out_.end(), target_.begin() + static_cast<std::ptrdiff_t>(start),
                  target_.begin() + static_cast<std::ptrdiff_t>(end));
      from = end;
    }
  }

  // Run records that write target bytes [from, to), all one value.
  void run(std::size_t from, std::size_t to) {
    while (from < to) {
      // The byte at this offset goes out as a plain record of two bytes, begun one byte earlier;
      // the run then goes on from the next offset.
      if (from == kEofOffset) {
        plain(from, from + 1);
        ++from;
        continue;
      }
      const std::size_t end = std::min(to, from + kLongestRecord);
      // Length 0 is what marks a run. A plain record never has it, as its range is never empty.
      head(from, 0);
      out_.push_back(static_cast<std::uint8_t>((end - from) >> 8));
      out_.push_back(static_cast<std::uint8_t>((end - from) & 0xFF));
      out_.push_back(target_[from]);
      from = end;
    }
  }

 private:
  void head(std::size_t offset, std::size_t length) {
    // Three bytes are enough because make_ips refuses targets over 16 MiB, which keeps offsets at
    // or below 0xFFFFFF.
    out_.push_back(static_cast<std::uint8_t>(offset >> 16));
    out_.push_back(static_cast<std::uint8_t>((offset >> 8) & 0xFF));
    out_.push_back(static_cast<std::uint8_t>(offset & 0xFF));
    out_.push_back(static_cast<std::uint8_t>(length >> 8));
    out_.push_back(static_cast<std::uint8_t>(length & 0xFF));
  }

  std::vector<std::uint8_t>& out_;
  std::span<const std::uint8_t> target_;
};

// Writes the changed target bytes [from, to): runs of one byte as run
// records where that is shorter, the rest as plain records.
void write_changes(record_writer& writer, std::span<const std::uint8_t> target, std::size_t from,
                   std::size_t to) {
  // Changed bytes from here up to `at` are not written yet; they wait until a run worth its own
  // record, or the end, closes them off.
  std::size_t plain_from = from;
  for (std::size_t at = from; at < to;) {
    std::size_t end = at + 1;
    while (end < to && target[end] == target[at]) ++end;
    const std::size_t length = end - at;
    // A run at either end of the waiting bytes does not split a plain record in two. With 20
    // changed bytes of which the first 10 are equal, a run and a plain record take 8 + 15 = 23
    // bytes against 25 for one plain record; with the 10 in the middle, the split would take 28.
    const bool at_an_end = at == plain_from || end == to;
    if (length >= (at_an_end ? kShortestEndRun : kShortestInnerRun)) {
      // Writes nothing when the run starts right at `plain_from`.
      writer.plain(plain_from, at);
      writer.run(at, end);
      plain_from = end;
    }
    at = end;
  }
  writer.plain(plain_from, to);
}

error damaged(const std::string& name, const std::string& why) {
  return error("Patch " + shown(name) + " is damaged: " + why);
}

}  // namespace

std::vector<std::uint8_t> make_ips(std::span<const std::uint8_t> source,
                                   std::span<const std::uint8_t> target,
                                   const std::string& target_name) {
  if (target.size() > kLargestIpsTarget) {
    throw error("An IPS patch reaches 16 MiB at most, and " + shown(target_name) + " is " +
                counted(target.size(), "byte", "bytes") + " long: make a .bps patch");
  }
  // The records can only overwrite or lengthen, and no cut length is written behind EOF here.
  if (target.size() < source.size()) {
    throw error("An IPS patch cannot make an image shorter: " + shown(target_name) + " is " +
                counted(source.size() - target.size(), "byte", "bytes") +
                " shorter than the original: make a .bps patch");
  }
  std::vector<std::uint8_t> out(kIpsMagic, kIpsMagic + kMagicLength);
  record_writer writer(out, target);
  const std::size_t source_size = source.size();
  const std::size_t target_size = target.size();
  // How many bytes from `at` on are as in the source.
  const auto unchanged = [&](std::size_t at) {
    std::size_t n = 0;
    // Past the source's end nothing counts as unchanged. The target is at least as long as the
    // source, so this bound holds for both.
    const std::size_t most = at < source_size ? source_size - at : 0;
    // Compares eight bytes at a time; the byte loop below then finds the exact place inside the
    // block that differs, or finishes the last few.
    while (n + 8 <= most) {
      if (std::memcmp(source.data() + at + n, target.data() + at + n, 8) != 0) break;
      n += 8;
    }
    while (n < most && source[at + n] == target[at + n]) ++n;
    return n;
  };
  for (std::size_t at = unchanged(0); at < target_size;) {
    std::size_t end = at;
    while (end < target_size) {
      // Added bytes count as changed even when they are zero, so a record reaches the target's
      // last byte and gives the patched image its full length.
      if (end >= source_size || source[end] != target[end]) {
        ++end;
        continue;
      }
      const std::size_t same = unchanged(end);
      // A gap of 5 equal bytes is taken into the stretch, one of 6 ends it. Equal bytes that last
      // to the target's end are left out however few they are, as no change follows them.
      if (same > kLongestBridge || end + same == target_size) break;
      end += same;
    }
    write_changes(writer, target, at, end);
    at = end + unchanged(end);
  }
  out.insert(out.end(), {'E', 'O', 'F'});
  return out;
}

bool ips_gives(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
               std::span<const std::uint8_t> target) {
  if (patch.size() < kMagicLength ||
      !std::equal(patch.begin(), patch.begin() + kMagicLength, kIpsMagic)) {
    return false;
  }
  // Bytes no record writes are the source's, zeros past its end.
  const auto kept = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (target[i] != (i < source.size() ? source[i] : 0)) return false;
    }
    return true;
  };
  // Each record is compared with the final target, so records may overlap or step back; only gaps
  // ahead of `covered` need comparing with the source.
  std::size_t covered = 0;  // every byte before is checked
  std::size_t at = kMagicLength;
  for (;;) {
    if (patch.size() - at < 3) return false;
    const std::size_t offset = static_cast<std::size_t>(patch[at]) << 16 |
                               static_cast<std::size_t>(patch[at + 1]) << 8 | patch[at + 2];
    at += 3;
    if (offset == kEofOffset) break;
    if (patch.size() - at < 2) return false;
    std::size_t length = static_cast<std::size_t>(patch[at]) << 8 | patch[at + 1];
    at += 2;
    bool run = false;
    if (length == 0) {
      if (patch.size() - at < 3) return false;
      length = static_cast<std::size_t>(patch[at]) << 8 | patch[at + 1];
      run = true;
    } else if (patch.size() - at < length) {
      return false;
    }
    // Must come before the gap check and subspan, which both rely on the range lying inside the
    // target.
    if (offset + length > target.size()) return false;
    if (offset > covered && !kept(covered, offset)) return false;
    const auto written = target.subspan(offset, length);
    const bool right = run ? std::all_of(written.begin(), written.end(),
                                         [&](std::uint8_t b) { return b == patch[at + 2]; })
                           : std::equal(written.begin(), written.end(),
                                        patch.begin() + static_cast<std::ptrdiff_t>(at));
    if (!right) return false;
    // For a run, `length` is the count of bytes written, while the patch holds just 3: the count
    // and the value.
    at += run ? 3 : length;
    covered = std::max(covered, offset + length);
  }
  // Bytes behind EOF, a cut length among them, give false. The size the records and the source
  // reach must be the target's, and the tail no record wrote must match too.
  return at == patch.size() && std::max(covered, source.size()) == target.size() &&
         kept(covered, target.size());
}

std::vector<std::uint8_t> apply_ips(std::span<const std::uint8_t> patch,
                                    std::span<const std::uint8_t> source, const std::string& name) {
  if (patch.size() < kMagicLength ||
      !std::equal(patch.begin(), patch.begin() + kMagicLength, kIpsMagic)) {
    throw error("Not an IPS patch: " + shown(name) + " does not start with PATCH");
  }
  // Starts from the source, so bytes no record touches stay as they are. Records are applied in
  // patch order, and a later one overwrites an earlier one.
  std::vector<std::uint8_t> target(source.begin(), source.end());
  std::size_t at = kMagicLength;
  // Called before each read. `at` moves only over bytes already asked for, so the subtraction
  // cannot wrap.
  const auto need = [&](std::size_t length) {
    if (patch.size() - at < length) throw damaged(name, "it ends inside a record, before EOF");
  };
  for (;;) {
    need(3);
    const std::size_t offset = static_cast<std::size_t>(patch[at]) << 16 |
                               static_cast<std::size_t>(patch[at + 1]) << 8 | patch[at + 2];
    at += 3;
    if (offset == kEofOffset) break;
    need(2);
    std::size_t length = static_cast<std::size_t>(patch[at]) << 8 | patch[at + 1];
    at += 2;
    if (length == 0) {
      need(3);
      length = static_cast<std::size_t>(patch[at]) << 8 | patch[at + 1];
      const std::uint8_t value = patch[at + 2];
      at += 3;
      // Growing fills with zeros, which is what a gap between the old end and `offset` then holds.
      if (target.size() < offset + length) target.resize(offset + length);
      std::fill_n(target.begin() + static_cast<std::ptrdiff_t>(offset), length, value);
    } else {
      need(length);
      if (target.size() < offset + length) target.resize(offset + length);
      std::copy_n(patch.begin() + static_cast<std::ptrdiff_t>(at), length,
                  target.begin() + static_cast<std::ptrdiff_t>(offset));
      at += length;
    }
  }
  // Behind EOF, nothing, or the length the target is cut to.
  if (patch.size() - at == 3) {
    // High byte first, as offsets are: 00 80 00 gives 32768.
    const std::size_t length = static_cast<std::size_t>(patch[at]) << 16 |
                               static_cast<std::size_t>(patch[at + 1]) << 8 | patch[at + 2];
    target.resize(length);
  } else if (patch.size() != at) {
    throw damaged(
        name, "it holds " + counted(patch.size() - at, "byte", "bytes") + " behind its EOF mark");
  }
  return target;
}

}  // namespace fds
