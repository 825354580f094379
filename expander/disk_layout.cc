/*
 * Derives an image's geometry from its length and first byte, decodes file header blocks field by
 * field and builds image headers. The functions share no state; each works from its arguments
 * alone.
 */
#include "expander/disk_layout.h"

#include <algorithm>

namespace expander {

bool inspect_image(std::span<const std::uint8_t> image, image_geometry* geometry) {
  const auto length = static_cast<std::uint32_t>(image.size());
  image_geometry result;
  result.length = length;
  result.header_by_length = length % kSideLength != 0;
  // Without this exit, lengths 1 to 15 would wrap in the unsigned subtraction below: 15 - 16
  // becomes 4294967295, which divides into 65572 sides.
  if (result.header_by_length && length < kImageHeaderLength) return false;
  const std::uint32_t sides_length = length - (result.header_by_length ? kImageHeaderLength : 0);
  result.side_count = static_cast<std::int32_t>(sides_length / kSideLength);
  result.header_in = !image.empty() && image[0] == 'F';
  *geometry = result;
  return true;
}

file_header decode_file_header(std::span<const std::uint8_t> block) {
  const auto le16 = [&block](std::size_t at) {
    return static_cast<std::uint16_t>(block[at] | block[at + 1] << 8);
  };
  file_header header;
  header.block_code = block[0];
  header.number = block[1];
  header.id = block[2];
  std::copy(block.begin() + 3, block.begin() + 11, header.name.begin());
  header.load_address = le16(11);
  // Offset 13, right behind the load address; the kind follows at 15.
  header.size = le16(kFileHeaderHeadLength);
  header.kind = block[kFileHeaderLength - 1];
  return header;
}

std::array<std::uint8_t, kImageHeaderLength> make_image_header(std::int32_t side_count) {
  return {'F', 'D', 'S', 0x1A, static_cast<std::uint8_t>(side_count & 0xFF)};
}

}  // namespace expander
