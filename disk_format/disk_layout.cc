/*
 * Works out how many disk sides an image holds and where they start, then walks the blocks of a
 * side to list its files. The length gives the number of whole sides, the first byte tells whether
 * a header shifts them, and a mark behind the last whole side adds a short one. The walk notes the
 * first part that does not fit instead of throwing, so the caller decides what to make of it, and
 * past_end() puts it into words. Files behind the counted ones are found by one helper, which the
 * side walk and the free-space scan share.
 */
#include "disk_format/disk_layout.h"

#include <algorithm>

#include "common/hex.h"
#include "common/shown_text.h"

namespace fds {

std::optional<std::span<const std::uint8_t>> checked_subspan(std::span<const std::uint8_t> bytes,
                                                             std::uint64_t offset,
                                                             std::uint64_t length) {
  // Written as a subtraction because offset + length could wrap around. The first test keeps the
  // subtraction from going below zero; an offset right at the end with length 0 gives an empty
  // span.
  if (offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
  return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

image_geometry inspect_image(std::uint32_t length, std::span<const std::uint8_t> front,
                             const std::string& name) {
  image_geometry geometry;
  geometry.length = length;
  geometry.header_by_length = length % kSideLength != 0;
  // Also keeps the subtraction of the header below from wrapping around.
  if (geometry.header_by_length && length < kImageHeaderLength) {
    throw error("Not a disk image: " + shown(name) + " is " + hex_and_decimal(length) +
                " bytes long, neither whole sides nor a header and sides");
  }
  const std::uint32_t sides_length = length - (geometry.header_by_length ? kImageHeaderLength : 0);
  // The division drops a part of a side: a header and two and a half sides count as two.
  // with_short_side() may add the third.
  geometry.side_count = static_cast<std::int32_t>(sides_length / kSideLength);
  // Where the sides start depends on this first byte, while the side count above depends on the
  // length alone.
  geometry.header_in = !front.empty() && front[0] == 'F';
  return geometry;
}

bool starts_disk_side(std::span<const std::uint8_t> bytes) {
  // The size is tested first, so a read cut short by the end of the image is simply no side.
  return bytes.size() >= kDiskInfoMarkLength && bytes[0] == kDiskInfoBlockCode &&
         std::equal(kDiskInfoMark.begin(), kDiskInfoMark.end(), bytes.begin() + 1);
}

std::string why_not_a_disk_side(std::span<const std::uint8_t> side_bytes) {
  if (!starts_disk_side(side_bytes)) {
    return "it does not start with a disk information block (block code 01 and " +
           std::string(kDiskInfoMark) + ")";
  }
  if (side_bytes.size() <= kFileCountBlockOffset ||
      side_bytes[kFileCountBlockOffset] != kFileCountBlockCode) {
    return "its byte " + hex_text(kFileCountBlockOffset).str() + " (" +
           std::to_string(kFileCountBlockOffset) + ") is not 02, the code of the file-count block";
  }
  // Empty means that both block codes and the mark were found.
  return "";
}

image_geometry with_short_side(image_geometry geometry,
                               std::span<const std::uint8_t> at_next_side) {
  if (starts_disk_side(at_next_side)) {
    ++geometry.side_count;
    geometry.last_side_by_mark = true;
  }
  return geometry;
}

bool holds_a_disk_side(byte_source& image, const image_geometry& geometry) {
  // Sides count from 1, and one with the mark is enough; only the mark's bytes of each are read.
  for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
    if (starts_disk_side(image.read(side_start(side, geometry.header_in), kDiskInfoMarkLength))) {
      return true;
    }
  }
  return false;
}

error no_disk_side(const std::string& name, const image_geometry& geometry) {
  if (geometry.side_count == 0) {
    return error("Not a disk image: " + shown(name) + " holds no disk side: it is " +
                 hex_and_decimal(geometry.length) + " bytes long, and a side takes " +
                 hex_and_decimal(kSideLength));
  }
  const auto sides = static_cast<std::uint32_t>(geometry.side_count);
  const std::string which = sides == 1 ? "its one side does not start"
                                       : "none of its " + count_text(sides) + " sides starts";
  return error("Not a disk image: " + shown(name) + " holds no disk side: " + which +
               " with a disk information block (block code 01 and " + std::string(kDiskInfoMark) +
               ")");
}

bool is_disk_image(byte_source& file) {
  const std::uint64_t length = file.size();
  // Turns away the lengths for which inspect_image() throws, so that they give false here.
  if (length > kLargestImage.bytes || (length % kSideLength != 0 && length < kImageHeaderLength)) {
    return false;
  }
  const image_geometry geometry = inspect_source(file, "");
  return holds_a_disk_side(file, geometry);
}

image_geometry inspect_source(byte_source& image, const std::string& name) {
  const image_geometry geometry =
      inspect_image(static_cast<std::uint32_t>(image.size()), image.read(0, 1), name);
  // The bytes for the short side can be read only now, as the geometry tells where the next side
  // would start.
  return with_short_side(geometry, image.read(geometry.next_side_start(), kDiskInfoMarkLength));
}

image_geometry inspect_held_image(std::span<const std::uint8_t> image, const std::string& name) {
  span_source source(image);
  return inspect_source(source, name);
}

std::array<std::uint8_t, kImageHeaderLength> make_image_header(std::int32_t side_count) {
  // The bytes not listed are zero.
  return {'F', 'D', 'S', 0x1A, static_cast<std::uint8_t>(side_count & 0xFF)};
}

namespace {

// The files behind the counted ones from side offset `from`, and where they
// end.
std::uint64_t read_carried(std::span<const std::uint8_t> side_bytes, std::uint32_t from,
                           std::vector<carried_file>& carried) {
  const std::uint64_t end = std::min<std::uint64_t>(kSideLength, side_bytes.size());
  std::uint64_t offset = from;
  // No count covers these files, so the two block codes decide whether another follows. A file
  // that fails a test leaves the offset at its header, so the result is the end of the last whole
  // file.
  while (offset + kFileBlocksLength <= end && side_bytes[offset] == kFileHeaderBlockCode &&
         side_bytes[offset + kFileHeaderLength] == kFileDataBlockCode) {
    carried_file file;
    file.header_offset = static_cast<std::uint32_t>(offset);
    file.size = get_le16(side_bytes, offset + kFileSizeOffset);
    if (file.end_offset() > end) break;  // its data runs past the side or the image
    std::copy_n(side_bytes.begin() + static_cast<std::ptrdiff_t>(offset + kFileNameOffset),
                kFileNameLength, file.name.begin());
    carried.push_back(file);
    offset = file.end_offset();
  }
  return offset;
}

}  // namespace

side_layout read_side(std::span<const std::uint8_t> bytes) {
  side_layout side;
  if (bytes.size() < kSideHeadLength) {
    // Once a part is missing the walk stops: the files found so far stay listed, but the end
    // offsets are not set and no carried files are looked for.
    side.missing = missing_part{side_part::side_head, 0, 0, kSideHeadLength};
    return side;
  }
  side.file_count = bytes[kFileCountOffset];
  side.boot_file_code = bytes[kBootFileCodeOffset];
  side.files.reserve(side.file_count);
  std::uint32_t offset = kSideHeadLength;
  for (std::uint32_t index = 0; index < side.file_count; ++index) {
    const auto header = checked_subspan(bytes, offset, kFileHeaderLength);
    if (!header) {
      side.missing = missing_part{side_part::file_header, index, offset, kFileHeaderLength};
      return side;
    }
    file_layout file;
    file.header_offset = offset;
    // Block codes are stored as found and do not stop the walk, since the side's file count says
    // how far it goes.
    file.header_block_code = (*header)[0];
    file.stored_size = get_le16(*header, kFileSizeOffset);
    file.kind = (*header)[kFileKindOffset];
    file.file_id = (*header)[kFileIdOffset];
    file.load_address = get_le16(*header, kLoadAddressOffset);
    std::copy_n(header->begin() + kFileNameOffset, kFileNameLength, file.name.begin());
    // The block's code counts as well, so a file of size 0 still needs room for it.
    const std::uint32_t data_block_length = kDataBlockCodeLength + file.stored_size;
    if (!checked_subspan(bytes, offset + kFileHeaderLength, data_block_length)) {
      // The header was read whole, so the file is listed without its data. With file index 2 cut
      // in its data, three files are listed; cut in its header, two.
      side.files.push_back(file);
      side.missing =
          missing_part{side_part::file_data, index, offset + kFileHeaderLength, data_block_length};
      return side;
    }
    file.data_block_code = bytes[offset + kFileHeaderLength];
    side.files.push_back(file);
    offset = file.end_offset();
  }
  side.end_offset = offset;
  // The carried files start where the last counted file ends, so this needs the finished walk.
  side.carried_end = static_cast<std::uint32_t>(read_carried(bytes, offset, side.carried));
  return side;
}

walked_side walk_side(byte_source& image, std::uint64_t start) {
  walked_side side;
  side.bytes = image.read(start, kSideLength);
  side.layout = read_side(side.bytes);
  // The second, longer read is made only when the image goes on behind this side. The bytes
  // returned may then reach into the next side, and the layout is read again from them so that the
  // two match.
  if (!side.layout.complete() && start + side.bytes.size() < image.size()) {
    // The files reach beyond the side: such a side cannot fit, but the
    // refusal says by how much.
    side.bytes = image.read(start, kLongestWalk);
    side.layout = read_side(side.bytes);
  }
  return side;
}

error past_end(std::int32_t side, const missing_part& missing, std::uint64_t side_start,
               std::uint64_t image_length) {
  std::string part;
  switch (missing.part) {
    case side_part::side_head:
      part = "the disk information and file-count blocks";
      break;
    case side_part::file_header:
      part = "file " + hex_text(missing.file_index) + "'s header block";
      break;
    case side_part::file_data:
      part = "file " + hex_text(missing.file_index) + "'s data block";
      break;
  }
  // The missing part's offset counts from the side's start, so the start is added to name a byte
  // of the image: offset 58 of a side that starts at 16 is byte 74.
  return error("Side " + hex_text(static_cast<std::uint32_t>(side)) +
               " runs past the end of the source image: " + part + " at byte " +
               hex_and_decimal(static_cast<std::int64_t>(side_start + missing.offset)) + " needs " +
               hex_and_decimal(missing.length) + " bytes, the image ends at byte " +
               hex_and_decimal(static_cast<std::int64_t>(image_length)));
}

std::span<const std::uint8_t> file_name_field(std::span<const std::uint8_t> side_bytes,
                                              const file_layout& file) {
  // The file must come from a walk over these same bytes, as subspan does not check its range.
  return side_bytes.subspan(file.header_offset + kFileNameOffset, kFileNameLength);
}

free_space read_free_space(std::span<const std::uint8_t> side_bytes, std::uint32_t from) {
  free_space space;
  // Bounded by the side's length even when walk_side() returned more, so the next side's bytes are
  // not taken for data in this one.
  const std::uint64_t end = std::min<std::uint64_t>(kSideLength, side_bytes.size());
  std::uint64_t offset = read_carried(side_bytes, from, space.carried);
  space.carried_end = static_cast<std::uint32_t>(offset);
  // Blocks of zero bytes are passed over whole, the one that is not searched
  // byte by byte: a side is mostly free space, and this is its one full scan.
  constexpr std::uint64_t kBlock = 64;
  // Stops at the start of the first block with a byte that is not zero, or when fewer than 64
  // bytes are left: of 150 zero bytes it passes 128 and leaves 22 to the loop below.
  for (; offset + kBlock <= end; offset += kBlock) {
    std::uint8_t any = 0;
    for (std::uint64_t i = 0; i < kBlock; ++i) any |= side_bytes[offset + i];
    if (any != 0) break;
  }
  // Finds the exact byte in that block, or checks the tail. When all is zero, other_data_at is
  // left as it was.
  for (; offset < end; ++offset) {
    if (side_bytes[offset] != 0) {
      space.other_data_at = static_cast<std::uint32_t>(offset);
      break;
    }
  }
  return space;
}

}  // namespace fds
