/*
 * Turns disk sides into the .qd form, with a CRC behind each block, and back into the .fds form.
 * Towards .qd, the blocks come from a layout already read, their total is checked, and each is
 * copied with its CRC. The way back has no layout: a reader walks the side from its start, and the
 * size in each file's header block tells how long the data block behind it is. Both ways share
 * block_crc, and both leave the rest of the output untouched, so the zeros it came with are the
 * padding. Failures are thrown as errors that name the side.
 */
#include "disk_format/qd_image.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/crc16.h"
#include "common/hex.h"
#include "common/little_endian.h"

namespace fds {
namespace {

// An array of one, so that the byte can be fed to the CRC as a span.
constexpr std::uint8_t kGapEnd[] = {kGapEndByte};

std::string side_text(std::int32_t side) {
  return "Side " + hex_text(static_cast<std::uint32_t>(side)).str();
}

// "00c3": a CRC as four digits.
std::string crc_text(std::uint16_t crc) {
  const std::string digits = hex_text(crc).str();
  // A 16-bit value has at most four hex digits, so the count of zeros cannot go below 0; for c3 it
  // is 4 - 2 = 2.
  return std::string(4 - digits.size(), '0') + digits;
}

// One block of a side: where it starts in the side's blocks without CRCs, how
// long it is, and its name in messages.
struct block {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The blocks of a side as the expander's copy holds them, in order.
std::vector<block> blocks_of(const side_layout& layout) {
  // The order here is the order on the .qd side, and read_qd_side relies on it: disk information,
  // file count, the counted files, then the carried ones.
  std::vector<block> blocks = {{0, kDiskInfoLength}, {kFileCountBlockOffset, 2}};
  const auto file = [&blocks](std::uint32_t header, std::uint16_t size) {
    blocks.push_back({header, kFileHeaderLength});
    // The data block starts right behind the header block, and its length includes its own block
    // code. A header at 3A with size 100 gives a data block at 4A, 101 bytes long.
    blocks.push_back({header + kFileHeaderLength, kDataBlockCodeLength + std::uint32_t{size}});
  };
  for (const file_layout& counted : layout.files) file(counted.header_offset, counted.stored_size);
  for (const carried_file& carried : layout.carried) file(carried.header_offset, carried.size);
  return blocks;
}

// The walk over a .qd side's blocks, each checked and copied into the .fds
// side without its CRC.
class qd_reader {
 public:
  // Keeps two places, because each block is shorter by its CRC in the output: after the 56-byte
  // disk information block, at_ is 58 and written_ is 56. The spans are views, so both buffers
  // must outlive the reader.
  qd_reader(std::int32_t side, std::span<const std::uint8_t> qd, std::span<std::uint8_t> out)
      : side_(side), qd_(qd), out_(out) {}

  // The block of `length` bytes at the walk's place, named `what`.
  std::span<const std::uint8_t> take(std::uint32_t length, const std::string& what) {
    // The sum is made in 64 bits and covers the CRC too, so the reads below stay inside the side.
    const std::uint64_t end = std::uint64_t{at_} + length + kBlockCrcLength;
    if (end > qd_.size()) {
      throw error(side_text(side_) + " of the .qd: " + what + " at side offset " +
                  hex_and_decimal(at_) + " runs past the side's end: with its CRC it needs " +
                  hex_and_decimal(length + kBlockCrcLength) + " bytes, the side ends at " +
                  hex_and_decimal(kQdSideLength));
    }
    if (std::uint64_t{written_} + length > out_.size()) {
      throw error(side_text(side_) + " of the .qd does not fit an .fds side: its blocks up to " +
                  what + " take " + hex_and_decimal(std::int64_t{written_} + length) +
                  " bytes, more than " + hex_and_decimal(kSideLength));
    }
    const std::span<const std::uint8_t> bytes = qd_.subspan(at_, length);
    const std::uint16_t stored = get_le16(qd_, at_ + length);
    // Zero stands for a CRC that was not stored, so the block is counted and taken unchecked. A
    // block whose true CRC happens to be zero is counted here as well.
    if (stored == 0) {
      ++found_.zero_crcs;
    } else if (const std::uint16_t computed = block_crc(bytes); computed != stored) {
      throw error(side_text(side_) + " of the .qd: " + what + " at side offset " +
                  hex_and_decimal(at_) + " has the CRC " + crc_text(stored) +
                  " stored behind it, but its bytes give " + crc_text(computed) +
                  ": the image is damaged; nothing is converted");
    }
    // Reached only once the bounds and the CRC have passed, so a refused block leaves neither the
    // output nor the counts changed.
    std::copy(bytes.begin(), bytes.end(), out_.begin() + written_);
    at_ += length + kBlockCrcLength;
    written_ += length;
    ++found_.blocks;
    return bytes;
  }

  // The byte `ahead` bytes on from the walk's place, or nothing past the side.
  std::optional<std::uint8_t> peek(std::uint64_t ahead) const {
    // Looks ahead without moving the walk. An empty result compares unequal to every block code,
    // so callers can test for a code without testing for the end first.
    if (at_ + ahead >= qd_.size()) return std::nullopt;
    return qd_[at_ + ahead];
  }
  std::uint32_t at() const { return at_; }
  qd_side_reading found() const { return found_; }

 private:
  std::int32_t side_;
  std::span<const std::uint8_t> qd_;
  std::span<std::uint8_t> out_;
  std::uint32_t at_ = 0;       // in the .qd side
  std::uint32_t written_ = 0;  // in the .fds side
  qd_side_reading found_;
};

}  // namespace

// The gap-end byte goes in first, though it is stored in neither form of the image; without it no
// CRC would match the drive's.
std::uint16_t block_crc(std::span<const std::uint8_t> block) {
  crc16_kermit crc;
  crc.add(kGapEnd);
  crc.add(block);
  return crc.value();
}

bool looks_like_qd(byte_source& image) {
  if (image.size() < kQdLookLength) return false;
  const std::span<const std::uint8_t> head = image.read(0, kQdLookLength);
  if (head.size() < kQdLookLength || !starts_disk_side(head)) return false;
  // In an .fds side the file-count block follows at once, so its code 02 sits at offset 56, not
  // 58. With a file on the side, offset 58 then holds the header block's code 03, and the image is
  // not taken for a .qd.
  if (head[kDiskInfoLength + kBlockCrcLength] != kFileCountBlockCode) return false;
  const std::uint16_t stored = get_le16(head, kDiskInfoLength);
  return stored == 0 || stored == block_crc(head.first(kDiskInfoLength));
}

error qd_given(const std::string& name) {
  return error(shown(name) + " is a .qd image, not an .fds one (sides of " +
               hex_and_decimal(kQdSideLength) +
               " bytes, a CRC behind every block): convert it with fdsinfo --from-qd " +
               shown(name) + " COPY.fds");
}

error qd_not_replaced(const char* label, const std::string& name) {
  return error(std::string(label) + " " + shown(name) +
               " exists and is a .qd image, not an .fds one: not replacing it");
}

error qd_length_refusal(const std::string& name, std::uint64_t length) {
  return error("Not a .qd image: " + shown(name) + " is " +
               hex_and_decimal(static_cast<std::int64_t>(length)) +
               " bytes long, not a whole number of " + hex_and_decimal(kQdSideLength) +
               "-byte sides");
}

void write_qd_side(std::int32_t side, std::span<const std::uint8_t> copy_side,
                   const side_layout& layout, std::span<std::uint8_t> out) {
  // Both refusals come before the first byte is written, so a side that does not fit leaves the
  // output as it was.
  if (!layout.complete()) {
    throw error(side_text(side) + " runs past its end: its files need more than its " +
                hex_and_decimal(kSideLength) + " bytes");
  }
  const std::vector<block> blocks = blocks_of(layout);
  // Each block costs 2 bytes more than in the copy: a side with three files has 2 + 2 * 3 = 8
  // blocks and so 16 bytes of CRCs. A total of 10004 is refused as 4 bytes too many.
  std::uint64_t needed = 0;
  for (const block& b : blocks) needed += b.length + kBlockCrcLength;
  if (needed > kQdSideLength) {
    throw error(side_text(side) + " does not fit a .qd side: its blocks and their CRCs need " +
                hex_and_decimal(static_cast<std::int64_t>(needed - kQdSideLength)) +
                " bytes more than the " + hex_and_decimal(kQdSideLength) +
                " bytes a .qd side holds");
  }
  std::size_t at = 0;
  for (const block& b : blocks) {
    const std::span<const std::uint8_t> bytes = copy_side.subspan(b.offset, b.length);
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += b.length;
    const std::array<std::uint8_t, 2> crc = le16_bytes(block_crc(bytes));
    out[at++] = crc[0];
    out[at++] = crc[1];
  }
}

std::vector<std::uint8_t> qd_of_copy(std::span<const std::uint8_t> copy) {
  // The header shows only as a remainder over whole sides. The division on the next line drops it
  // again, so it does not count towards the sides.
  const std::size_t header =
      copy.size() % kSideLength == kImageHeaderLength ? kImageHeaderLength : 0;
  const std::size_t sides = copy.size() / kSideLength;
  std::vector<std::uint8_t> qd(sides * kQdSideLength);
  for (std::size_t side = 0; side < sides; ++side) {
    const std::span<const std::uint8_t> bytes =
        copy.subspan(header + side * kSideLength, kSideLength);
    // Sides are numbered from 1 in messages.
    const auto number = static_cast<std::int32_t>(side + 1);
    if (const std::string why = why_not_a_disk_side(bytes); !why.empty()) {
      throw error(side_text(number) + " does not look like a disk side: " + why);
    }
    write_qd_side(number, bytes, read_side(bytes),
                  std::span<std::uint8_t>(qd).subspan(side * kQdSideLength, kQdSideLength));
  }
  return qd;
}

// The number of counted files comes from the file-count block, and each header block gives the
// size of its data block. One wrong CRC ends the whole side with an error.
qd_side_reading read_qd_side(std::int32_t side, std::span<const std::uint8_t> qd_side,
                             std::span<std::uint8_t> out) {
  if (!starts_disk_side(qd_side)) {
    throw error(side_text(side) +
                " of the .qd does not start with a disk information block (block code 01 and " +
                std::string(kDiskInfoMark) + ")");
  }
  qd_reader reader(side, qd_side, out);
  reader.take(kDiskInfoLength, "the disk information block");
  if (reader.peek(0) != kFileCountBlockCode) {
    throw error(side_text(side) + " of the .qd has no file-count block (block code 02) at side " +
                "offset " + hex_and_decimal(reader.at()) +
                ", behind the disk information block and its CRC");
  }
  // Byte 0 of the block is its code, byte 1 the count.
  const std::uint32_t count = reader.take(2, "the file-count block")[1];
  // The counted files, read as the expander reads an .fds side's.
  for (std::uint32_t index = 0; index < count; ++index) {
    const std::string file = "file " + hex_text(index).str();
    // The header is a view into the .qd side, not into the reader, so its size field can still be
    // read after the walk has moved on.
    const auto header = reader.take(kFileHeaderLength, file + "'s header block");
    reader.take(kDataBlockCodeLength + get_le16(header, kFileSizeOffset), file + "'s data block");
  }
  // Behind them, each whole pair of a header block and its data block.
  for (std::uint32_t order = 0;; ++order) {
    const std::uint32_t data_at = kFileHeaderLength + kBlockCrcLength;
    // Both codes must be in place before anything is taken: the header's here and the data block's
    // 18 bytes on, behind the 16 header bytes and their CRC. The zeros that fill the rest of a
    // side fail the first test and end the loop.
    if (reader.peek(0) != kFileHeaderBlockCode || reader.peek(data_at) != kFileDataBlockCode) {
      break;
    }
    // Both bytes are there, since they lie in the header and the peek at data_at, further on, has
    // just succeeded.
    const auto size_low = reader.peek(kFileSizeOffset);
    const auto size_high = reader.peek(kFileSizeOffset + 1);
    const std::uint64_t size = *size_low | (std::uint32_t{*size_high} << 8);
    // Past the counted files, a pair that does not fit ends the walk instead of being an error. At
    // FF00 with size 100 the pair would end at FF00 + 12 + 1 + 100 + 2 = 10015 (hex), past 10000,
    // so it is left out.
    if (std::uint64_t{reader.at()} + data_at + kDataBlockCodeLength + size + kBlockCrcLength >
        kQdSideLength) {
      break;
    }
    const std::string file = "file " + hex_text(order).str() + " behind the counted files";
    // From here on the pair counts as a file, so a wrong CRC in it throws just as in a counted
    // one.
    reader.take(kFileHeaderLength, "the header block of " + file);
    reader.take(kDataBlockCodeLength + static_cast<std::uint32_t>(size),
                "the data block of " + file);
  }
  return reader.found();
}

}  // namespace fds
