#include "expander/disk_layout.h"

namespace expander {

bool inspect_image(std::span<const std::uint8_t> image, image_geometry* geometry) {
  const auto length = static_cast<std::uint32_t>(image.size());
  image_geometry result;
  result.length = length;
  result.header_by_length = length % kSideLength != 0;
  if (result.header_by_length && length < kImageHeaderLength) return false;
  const std::uint32_t sides_length = length - (result.header_by_length ? kImageHeaderLength : 0);
  result.side_count = static_cast<std::int32_t>(sides_length / kSideLength);
  result.header_in = !image.empty() && image[0] == 'F';
  *geometry = result;
  return true;
}

std::array<std::uint8_t, kImageHeaderLength> make_image_header(std::int32_t side_count) {
  return {'F', 'D', 'S', 0x1A, static_cast<std::uint8_t>(side_count & 0xFF)};
}

}  // namespace expander
