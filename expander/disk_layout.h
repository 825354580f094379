// The .fds disk image as the expander reads and writes it.
//
// An image is an optional 16-byte image header followed by disk sides, one
// directly after the other, each exactly kSideLength bytes. Numbers are
// little-endian. A side is a run of blocks without gaps or checksums:
//
//   side offset 0    disk information block, 56 bytes (block code 01)
//   side offset 56   file-count block: block code 02, file count (1 byte)
//   side offset 58   per counted file: a file header block, then a file data
//                    block
//   after the last counted file, up to kSideLength: free space
//
// File header block, 16 bytes: block code 03, file number, file ID, 8-byte
// name, 2-byte load address (13 bytes in all), the 2-byte file size, the file
// kind. File data block: block code 04, then file size bytes of data.
//
// The image header the expander writes is "FDS", 1A hex, the side count's low
// 8 bits and eleven zero bytes. Of a source image's own header only byte 0 is
// looked at.
#ifndef EXPANDER_DISK_LAYOUT_H_
#define EXPANDER_DISK_LAYOUT_H_

#include <array>
#include <cstdint>
#include <span>

namespace expander {

inline constexpr std::uint32_t kSideLength = 65500;  // FFDC hex
inline constexpr std::uint32_t kImageHeaderLength = 16;

// Disk information block (56) + file-count block code (1) + file count (1).
inline constexpr std::uint32_t kSideHeadLength = 56 + 1 + 1;
inline constexpr std::uint32_t kFileCountOffset = 57;

// Block code, file number, file ID, name (8) and load address (2).
inline constexpr std::uint32_t kFileHeaderHeadLength = 1 + 1 + 1 + 8 + 2;
// The head, the size field (2) and the file kind (1).
inline constexpr std::uint32_t kFileHeaderLength = kFileHeaderHeadLength + 2 + 1;
inline constexpr std::uint8_t kFileHeaderBlockCode = 0x03;
inline constexpr std::uint8_t kFileDataBlockCode = 0x04;

inline constexpr std::uint32_t kLargestFileSize = 0xFFFF;

// The fields of a file header block.
struct file_header {
  std::uint8_t block_code = 0;
  std::uint8_t number = 0;
  std::uint8_t id = 0;
  std::array<std::uint8_t, 8> name{};
  std::uint16_t load_address = 0;
  std::uint16_t size = 0;  // the stored size
  std::uint8_t kind = 0;
};

// REQUIRES: block holds at least kFileHeaderLength bytes.
file_header decode_file_header(std::span<const std::uint8_t> block);

// What the image's length and first byte say about it. The two tests are kept
// apart on purpose: the length alone gives the side count and the header
// message, the first byte alone says where the sides start. When they
// disagree, both are used as they are.
struct image_geometry {
  std::uint32_t length = 0;
  bool header_by_length = false;  // length is not a whole number of sides
  std::int32_t side_count = 0;
  bool header_in = false;  // first byte is "F"
};

// Returns false, leaving *geometry alone, when the image is not a whole number
// of sides yet too short to hold an image header (1 to 15 bytes).
bool inspect_image(std::span<const std::uint8_t> image, image_geometry* geometry);

// The image header the copy gets, built afresh from the side count.
std::array<std::uint8_t, kImageHeaderLength> make_image_header(std::int32_t side_count);

// Where side `side` (from 1) starts in an image with or without a header.
constexpr std::uint64_t side_start(std::int32_t side, bool header) {
  return static_cast<std::uint64_t>(side - 1) * kSideLength + (header ? kImageHeaderLength : 0);
}

}  // namespace expander

#endif  // EXPANDER_DISK_LAYOUT_H_
