#include "patch_format/ips.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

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

// One record: `length` bytes written at `offset`, `bytes` them, or for a
// run, `*bytes` that many times.
struct ips_record {
  std::size_t offset = 0;
  std::size_t length = 0;
  bool run = false;
  const std::uint8_t* bytes = nullptr;
};

// Calls `visit` with each record of `patch`, behind its magic, in order, and
// returns the length behind EOF the target is cut to, if it has one. Throws
// fds::error naming the patch (`name`) when it is damaged.
template <typename Visit>
std::optional<std::uint64_t> visit_records(std::span<const std::uint8_t> patch,
                                           const std::string& name, Visit visit) {
  std::size_t at = kMagicLength;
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
    const bool run = length == 0;
    if (run) {
      need(3);
      length = static_cast<std::size_t>(patch[at]) << 8 | patch[at + 1];
    } else {
      need(length);
    }
    visit(ips_record{offset, length, run, patch.data() + at + (run ? 2 : 0)});
    at += run ? 3 : length;
  }
  // Behind EOF, nothing, or the length the target is cut to.
  if (patch.size() - at == 3) {
    return static_cast<std::uint64_t>(patch[at]) << 16 |
           static_cast<std::uint64_t>(patch[at + 1]) << 8 | patch[at + 2];
  }
  if (patch.size() != at) {
    throw damaged(
        name, "it holds " + counted(patch.size() - at, "byte", "bytes") + " behind its EOF mark");
  }
  return std::nullopt;
}

// A walk over a patch's records: without `front`, it measures where they
// reach; with it, it writes them there.
struct record_walk {
  std::uint8_t* front = nullptr;
  std::uint64_t reach = 0;
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  std::optional<std::uint64_t> cut;  // the length behind EOF
  unsigned mark = 0;                 // a bit for each of the first 4 bytes written
};

void walk_records(std::span<const std::uint8_t> patch, const std::string& name, record_walk& walk) {
  walk.cut = visit_records(patch, name, [&](const ips_record& record) {
    // A run of no bytes writes nothing, and reaches nowhere.
    if (record.length == 0) return;
    const std::size_t offset = record.offset;
    walk.reach = std::max<std::uint64_t>(walk.reach, offset + record.length);
    walk.first = std::min<std::uint64_t>(walk.first, offset);
    for (std::size_t i = offset; i < std::min<std::size_t>(offset + record.length, 4); ++i) {
      walk.mark |= 1U << i;
    }
    if (walk.front && record.run) {
      std::fill_n(walk.front + offset, record.length, *record.bytes);
    } else if (walk.front) {
      std::copy_n(record.bytes, record.length, walk.front + offset);
    }
  });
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
  std::size_t covered = 0;  // every byte before is checked
  bool right = true;
  std::optional<std::uint64_t> cut;
  try {
    cut = visit_records(patch, "", [&](const ips_record& record) {
      if (!right || record.length == 0) return;  // a run of no bytes writes nothing
      const std::size_t offset = record.offset;
      if (offset + record.length > target.size() || (offset > covered && !kept(covered, offset))) {
        right = false;
        return;
      }
      const auto written = target.subspan(offset, record.length);
      right = record.run ? std::all_of(written.begin(), written.end(),
                                       [&](std::uint8_t b) { return b == *record.bytes; })
                         : std::equal(written.begin(), written.end(), record.bytes);
      covered = std::max(covered, offset + record.length);
    });
  } catch (const error&) {
    return false;  // damaged: it gives nothing
  }
  return right && !cut && std::max(covered, source.size()) == target.size() &&
         kept(covered, target.size());
}

ips_made run_ips(std::span<const std::uint8_t> patch, const ips_source& source,
                 const std::string& name) {
  if (patch.size() < kMagicLength ||
      !std::equal(patch.begin(), patch.begin() + kMagicLength, kIpsMagic)) {
    throw error("Not an IPS patch: " + shown(name) + " does not start with PATCH");
  }
  // Where the records reach: the front is made that long, and never shorter
  // than the source's head, so that the tail lies in its rest.
  record_walk walk;
  walk.reach = source.head.size();
  walk_records(patch, name, walk);
  const std::optional<std::uint64_t> cut = walk.cut;
  const std::uint64_t reach = walk.reach;
  std::uint64_t first = walk.first;
  ips_made made;
  const std::uint64_t size = source.size();
  const auto front_length = static_cast<std::size_t>(reach);
  made.front.resize(front_length);
  std::copy(source.head.begin(), source.head.end(), made.front.begin());
  const std::size_t from_rest = std::min(front_length - source.head.size(), source.rest.size());
  std::copy_n(source.rest.begin(), from_rest,
              made.front.begin() + static_cast<std::ptrdiff_t>(source.head.size()));
  made.tail = source.rest.subspan(from_rest);
  walk.front = made.front.data();
  walk_records(patch, name, walk);
  const unsigned mark_written = walk.mark;
  std::uint64_t made_size = std::max(size, reach);
  if (cut && *cut < made_size) {
    first = std::min(first, *cut);
    made_size = *cut;
    if (made_size <= made.front.size()) {
      made.front.resize(static_cast<std::size_t>(made_size));
      made.tail = {};
    } else {
      made.tail = made.tail.first(static_cast<std::size_t>(made_size - made.front.size()));
    }
  }
  made.first_change = std::min(first, made.size());
  made.writes_header_mark = mark_written == 0xF && made.front.size() >= 4 &&
                            std::equal(made.front.begin(), made.front.begin() + 4, "FDS\x1a");
  return made;
}

std::vector<std::uint8_t> apply_ips(std::span<const std::uint8_t> patch,
                                    std::span<const std::uint8_t> source, const std::string& name) {
  ips_made made = run_ips(patch, {{}, source}, name);
  made.front.insert(made.front.end(), made.tail.begin(), made.tail.end());
  return std::move(made.front);
}

}  // namespace fds
