/*
 * Applies BPS, UPS and IPS patches one byte at a time, and builds such patches. For BPS and UPS,
 * body_end() checks the magic and the patch's own checksum, number_reader decodes from byte 4, and
 * the result is returned only when the source and target checksums in the trailer match too. IPS
 * carries no checksums, so ips_records() checks the structure and reference_apply_ips() then walks
 * the same bytes again. bps_number() is the inverse of number_reader and serves both the BPS and
 * the UPS builder.
 */
#include "tests/support/reference_patch.h"

namespace test_support {
namespace {

// Low byte first: 78 56 34 12 gives 0x12345678. The caller makes sure that four bytes are there.
std::uint32_t le32_at(const bytes& data, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
  return value;
}

void put_le32(bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Where the body of a BPS or UPS patch ends (MAGIC, room for LEAST numbers,
// then three CRC-32s, the last the patch's own, which is checked); nothing
// when it is no such patch.
std::optional<std::size_t> body_end(const bytes& patch, const std::string& magic,
                                    std::size_t least);

// The patch's numbers, read from `at` up to `end`: seven bits a byte, the
// high bit ending a number, each byte past the first counting one more.
struct number_reader {
  const bytes& patch;
  std::size_t at;
  std::size_t end;
  // Stays set once a number runs into `end`, so a caller can read several numbers and check once.
  bool broken = false;

  // 2C 81 gives 300: 0x2C is 44, the step to the second byte adds 128, and its low bits add 1 *
  // 128.
  std::uint64_t operator()() {
    std::uint64_t data = 0;
    std::uint64_t shift = 1;
    while (at < end) {
      const std::uint8_t x = patch[at++];
      data += (x & 0x7F) * shift;
      if (x & 0x80) return data;
      shift <<= 7;
      data += shift;
    }
    broken = true;
    return 0;
  }
};

}  // namespace

// Bit by bit, low bit first, without a table. Empty data gives 0.
std::uint32_t reference_crc32(const bytes& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

namespace {

std::optional<std::size_t> body_end(const bytes& patch, const std::string& magic,
                                    std::size_t least) {
  // The size is tested first, since the iterators here and the subtraction below need those bytes
  // to exist.
  if (patch.size() < 4 + least + 12 || std::string(patch.begin(), patch.begin() + 4) != magic) {
    return std::nullopt;
  }
  const std::size_t end = patch.size() - 12;
  // The patch's checksum covers all but its own last four bytes. In a 19-byte patch `end` is 7,
  // the sum runs over 15 bytes and is stored at 15.
  if (reference_crc32(bytes(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(end + 8))) !=
      le32_at(patch, end + 8)) {
    return std::nullopt;
  }
  return end;
}

}  // namespace

std::optional<bytes> reference_apply_bps(const bytes& patch, const bytes& source) {
  const std::optional<std::size_t> body = body_end(patch, "BPS1", 3);
  if (!body) return std::nullopt;
  const std::size_t end = *body;
  number_reader decode{patch, 4, end};
  // A reference into the reader, so that numbers and raw bytes are taken from one shared position.
  std::size_t& at = decode.at;
  const bool& broken = decode.broken;
  const std::uint64_t source_size = decode();
  const std::uint64_t target_size = decode();
  const std::uint64_t metadata = decode();
  // Comparing with what is left, rather than adding to `at`, cannot overflow on a huge metadata
  // length.
  if (broken || source_size != source.size() || metadata > end - at) return std::nullopt;
  at += metadata;
  if (reference_crc32(source) != le32_at(patch, end)) return std::nullopt;
  bytes target;
  std::uint64_t source_relative = 0;
  std::uint64_t target_relative = 0;
  while (at < end) {
    const std::uint64_t data = decode();
    // The low two bits are the action and the rest is the length less one: 21 is action 1 with
    // length 5 + 1 = 6.
    const std::uint64_t length = (data >> 2) + 1;
    // Checked before copying, so no action can take the target past its stated size.
    if (broken || target.size() + length > target_size) return std::nullopt;
    switch (data & 3) {
      case 0:  // SourceRead
        for (std::uint64_t i = 0; i < length; ++i) {
          if (target.size() >= source.size()) return std::nullopt;
          // Copies from the position in the source that equals the target's current length.
          target.push_back(source[target.size()]);
        }
        break;
      case 1:  // TargetRead
        for (std::uint64_t i = 0; i < length; ++i) {
          if (at >= end) return std::nullopt;
          target.push_back(patch[at++]);
        }
        break;
      case 2:
      case 3: {  // SourceCopy, TargetCopy
        const std::uint64_t move = decode();
        // Each copy kind has its own position, which carries over from one action to the next; the
        // move is relative to where the last copy of that kind ended.
        std::uint64_t& relative = (data & 3) == 2 ? source_relative : target_relative;
        // The low bit is the sign: 5 moves back 2, 4 moves forward 2. A move to before the start
        // wraps to a huge value, which the range checks below refuse.
        if (move & 1) {
          relative -= move >> 1;
        } else {
          relative += move >> 1;
        }
        for (std::uint64_t i = 0; i < length; ++i) {
          if ((data & 3) == 2) {
            if (relative >= source.size()) return std::nullopt;
            target.push_back(source[relative++]);
          } else {
            // Checked for each byte because the target grows during the copy. A copy may read what
            // it has just written: from a target of one byte, length 3 at position 0 repeats that
            // byte three times.
            if (relative >= target.size()) return std::nullopt;
            target.push_back(target[relative++]);
          }
        }
        break;
      }
    }
  }
  // `broken` is tested again because a move cut short in the last action ends the loop without a
  // check of its own.
  if (broken || target.size() != target_size ||
      reference_crc32(target) != le32_at(patch, end + 4)) {
    return std::nullopt;
  }
  return target;
}

std::optional<std::vector<ips_record>> ips_records(const bytes& patch) {
  if (patch.size() < 8 || std::string(patch.begin(), patch.begin() + 5) != "PATCH") {
    return std::nullopt;
  }
  std::vector<ips_record> records;
  std::size_t at = 5;
  for (;;) {
    if (at + 3 > patch.size()) return std::nullopt;
    // Tested before the offset is read, so no record can start at 0x454F46, which has the same
    // three bytes.
    if (patch[at] == 'E' && patch[at + 1] == 'O' && patch[at + 2] == 'F') break;
    ips_record record;
    // IPS numbers are high byte first, unlike the checksums of the other two formats.
    record.offset =
        static_cast<std::uint32_t>(patch[at] << 16 | patch[at + 1] << 8 | patch[at + 2]);
    if (at + 5 > patch.size()) return std::nullopt;
    record.length = static_cast<std::uint32_t>(patch[at + 3] << 8 | patch[at + 4]);
    at += 5;
    // Length 0 marks a run: a two-byte count and the one byte to repeat follow.
    if (record.length == 0) {
      if (at + 3 > patch.size()) return std::nullopt;
      record.run = static_cast<std::uint32_t>(patch[at] << 8 | patch[at + 1]);
      at += 3;
    } else {
      at += record.length;
      // Refusing data that passes the end here is what lets reference_apply_ips() index the patch
      // without checks.
      if (at > patch.size()) return std::nullopt;
    }
    records.push_back(record);
  }
  if (at + 3 != patch.size()) return std::nullopt;  // nothing behind EOF
  return records;
}

std::optional<bytes> reference_apply_ips(const bytes& patch, const bytes& source) {
  const std::optional<std::vector<ips_record>> records = ips_records(patch);
  if (!records) return std::nullopt;
  bytes target = source;
  // Retraces the steps of ips_records(): 5 bytes for the magic, 5 for each record's head, then 3
  // for a run or the data's length. Both must advance alike.
  std::size_t at = 5;
  for (const ips_record& record : *records) {
    at += 5;
    const std::size_t length = record.length == 0 ? record.run : record.length;
    // Grows the target with zeros when a record reaches past its end; a run of count 0 changes
    // nothing.
    if (length > 0 && target.size() < record.offset + length)
      target.resize(record.offset + length, 0);
    for (std::size_t i = 0; i < length; ++i) {
      target[record.offset + i] = record.length == 0 ? patch[at + 2] : patch[at + i];
    }
    at += record.length == 0 ? 3 : record.length;
  }
  return target;
}

bytes reference_make_ips(const bytes& source, const bytes& target) {
  bytes patch = {'P', 'A', 'T', 'C', 'H'};
  // Every byte past the source's end is written: nothing else makes the
  // target that long.
  const auto differs = [&](std::size_t i) { return i >= source.size() || target[i] != source[i]; };
  for (std::size_t at = 0; at < target.size();) {
    if (!differs(at)) {
      ++at;
      continue;
    }
    // A record takes in differing bytes up to the first equal one, or up to 0xFFFF, the most its
    // two-byte length can hold. From offset 0, 70000 differing bytes become records of 65535 and
    // 4465.
    std::size_t end = at;
    while (end < target.size() && end - at < 0xFFFF && differs(end)) ++end;
    if (at == 0x454F46) --at;  // would read as EOF
    const std::size_t length = end - at;
    patch.insert(patch.end(),
                 {static_cast<std::uint8_t>(at >> 16), static_cast<std::uint8_t>(at >> 8),
                  static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(length >> 8),
                  static_cast<std::uint8_t>(length)});
    patch.insert(patch.end(), target.begin() + static_cast<std::ptrdiff_t>(at),
                 target.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return patch;
}

std::optional<bytes> reference_apply_ups(const bytes& patch, const bytes& source) {
  const std::optional<std::size_t> body = body_end(patch, "UPS1", 2);
  if (!body || reference_crc32(source) != le32_at(patch, *body)) return std::nullopt;
  const std::size_t end = *body;
  number_reader decode{patch, 4, end};
  std::size_t& at = decode.at;
  const bool& broken = decode.broken;
  const std::uint64_t source_size = decode();
  const std::uint64_t target_size = decode();
  // The target is allocated at its stated size before any hunk is read, so that size is capped at
  // 1 GiB first.
  if (broken || source_size != source.size() || target_size > (std::uint64_t{1} << 30)) {
    return std::nullopt;
  }
  // The target starts as the source, cut or padded with zero bytes.
  bytes target(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                                    source.size(), target_size)));
  target.resize(target_size, 0);
  std::uint64_t offset = 0;
  while (at < end) {
    // Counts from just behind the previous hunk, not from the start of the file.
    offset += decode();
    if (broken) return std::nullopt;
    for (;;) {
      if (at >= end) return std::nullopt;
      const std::uint8_t x = patch[at++];
      // Differences past the target's end are read but not applied.
      if (x != 0 && offset < target_size) target[offset] ^= x;
      // The closing zero also stands for one unchanged byte. With offset 5, the hunk 03 00 changes
      // byte 5, passes byte 6 and leaves the offset at 7.
      ++offset;
      if (x == 0) break;
    }
  }
  if (reference_crc32(target) != le32_at(patch, end + 4)) return std::nullopt;
  return target;
}

// The sizes are separate from the data, so a patch can state sizes that differ from those of
// `source` and `target`.
bytes ups_patch(std::uint64_t source_size, std::uint64_t target_size, const bytes& hunks,
                const bytes& source, const bytes& target) {
  bytes out = bytes_of("UPS1");
  for (const std::uint64_t n : {source_size, target_size}) {
    const bytes number = bps_number(n);
    out.insert(out.end(), number.begin(), number.end());
  }
  out.insert(out.end(), hunks.begin(), hunks.end());
  put_le32(out, reference_crc32(source));
  put_le32(out, reference_crc32(target));
  // Computed before its bytes are appended, so it covers the two checksums above but not itself.
  put_le32(out, reference_crc32(out));
  return out;
}

bytes bps_number(std::uint64_t value) {
  bytes out;
  for (;;) {
    const auto x = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    if (value == 0) {
      out.push_back(0x80 | x);
      return out;
    }
    out.push_back(x);
    // Takes off the one that number_reader adds for each further byte: 128 is written as 00 80.
    --value;
  }
}

// `length` must be at least 1, since one less is stored. Kind 1 with length 6 gives 5 * 4 + 1 =
// 21.
bytes bps_action(int kind, std::uint64_t length) {
  return bps_number((length - 1) << 2 | static_cast<std::uint64_t>(kind));
}

// The sign goes into the low bit: -2 becomes 5 and 2 becomes 4.
bytes bps_move(std::int64_t move) {
  return bps_number(move < 0 ? static_cast<std::uint64_t>(-move) << 1 | 1
                             : static_cast<std::uint64_t>(move) << 1);
}

bytes bps_patch(const bytes& source, const bytes& target, const bytes& actions) {
  bytes out = bytes_of("BPS1");
  for (const std::uint64_t n :
       {std::uint64_t{source.size()}, std::uint64_t{target.size()}, std::uint64_t{0}}) {
    const bytes number = bps_number(n);
    out.insert(out.end(), number.begin(), number.end());
  }
  out.insert(out.end(), actions.begin(), actions.end());
  put_le32(out, reference_crc32(source));
  put_le32(out, reference_crc32(target));
  put_le32(out, reference_crc32(out));
  return out;
}

}  // namespace test_support
