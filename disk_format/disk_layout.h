// The .fds disk image: the one reader of its format, used by the expander and
// by fdsinfo alike.
//
// An image is an optional 16-byte image header followed by disk sides, one
// directly after the other, each kSideLength bytes. Numbers are
// little-endian. A side is a run of blocks without gaps or checksums:
//
//   side offset 0    disk information block, 56 bytes: block code 01,
//                    "*NINTENDO-HVC*", the rest not interpreted
//   side offset 56   file-count block: block code 02, the file count
//   side offset 58   per counted file: a file header block, then a file data
//                    block
//   behind the last counted file, up to kSideLength: free space
//
// File header block, 16 bytes:
//
//   0   block code 03          1   file number       2   file ID
//   3   name, 8 bytes          11  load address, 2   13  file size, 2
//   15  file kind (0 PRG, 1 CHR, 2 VRAM)
//
// File data block: block code 04, then file-size bytes of data.
//
// The image header the expander writes is "FDS", 1A hex, the side count's low
// 8 bits and eleven zero bytes. Of a source image's own header only byte 0 is
// looked at.
#ifndef DISK_FORMAT_DISK_LAYOUT_H_
#define DISK_FORMAT_DISK_LAYOUT_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "common/error.h"
#include "common/little_endian.h"
#include "common/size_limit.h"

namespace fds {

inline constexpr std::uint32_t kSideLength = 65500;  // FFDC hex
inline constexpr std::uint32_t kImageHeaderLength = 16;
// The largest image: its length must fit 32 bits.
inline constexpr size_limit kLargestImage = {0xFFFFFFFF, "4 GiB"};

// Block codes.
inline constexpr std::uint8_t kDiskInfoBlockCode = 0x01;
inline constexpr std::uint8_t kFileCountBlockCode = 0x02;
inline constexpr std::uint8_t kFileHeaderBlockCode = 0x03;
inline constexpr std::uint8_t kFileDataBlockCode = 0x04;

// The side head: disk information block (56), then the file-count block's
// code (1) and the file count (1).
inline constexpr std::uint32_t kDiskInfoLength = 56;
inline constexpr std::string_view kDiskInfoMark = "*NINTENDO-HVC*";  // behind block code 01
inline constexpr std::uint32_t kFileCountBlockOffset = kDiskInfoLength;
// In the disk information block: the boot file code. The files whose ID is
// at or below it load when the disk boots.
inline constexpr std::uint32_t kBootFileCodeOffset = 25;
inline constexpr std::uint32_t kFileCountOffset = kFileCountBlockOffset + 1;
inline constexpr std::uint32_t kSideHeadLength = kFileCountOffset + 1;  // 58

// The fields of a file header block, by their offset in it.
inline constexpr std::uint32_t kFileNumberOffset = 1;
inline constexpr std::uint32_t kFileIdOffset = 2;
inline constexpr std::uint32_t kFileNameOffset = 3;
inline constexpr std::uint32_t kFileNameLength = 8;
inline constexpr std::uint32_t kLoadAddressOffset = kFileNameOffset + kFileNameLength;  // 11
inline constexpr std::uint32_t kFileSizeOffset = kLoadAddressOffset + 2;                // 13
inline constexpr std::uint32_t kFileKindOffset = kFileSizeOffset + 2;                   // 15
inline constexpr std::uint32_t kFileHeaderLength = kFileKindOffset + 1;                 // 16
// A data block's code byte in front of its data.
inline constexpr std::uint32_t kDataBlockCodeLength = 1;
// Everything of a file but its data.
inline constexpr std::uint32_t kFileBlocksLength = kFileHeaderLength + kDataBlockCodeLength;
// The CRC a drive writes behind every block on a disk, which an image leaves
// out (a .qd keeps it: disk_format/qd_image.h).
inline constexpr std::uint32_t kBlockCrcLength = 2;

inline constexpr std::uint32_t kLargestFileSize = 0xFFFF;
inline constexpr std::uint32_t kLargestFileCount = 0xFF;
// The farthest a side's counted files can reach from the side's start.
inline constexpr std::uint32_t kLongestWalk =
    kSideHeadLength + kLargestFileCount * (kFileBlocksLength + kLargestFileSize);

// Byte helpers, for reading and writing alike.

// `length` bytes from `offset`, or nothing when they are not all in `bytes`.
std::optional<std::span<const std::uint8_t>> checked_subspan(std::span<const std::uint8_t> bytes,
                                                             std::uint64_t offset,
                                                             std::uint64_t length);

// Where side `side` (from 1) starts in an image with or without a header.
constexpr std::uint64_t side_start(std::int32_t side, bool header) {
  return static_cast<std::uint64_t>(side - 1) * kSideLength + (header ? kImageHeaderLength : 0);
}

// What the image's length and first byte say about it. The two tests are kept
// apart on purpose: the length alone gives the side count and the header
// message, the first byte alone says where the sides start. When they
// disagree, both are used as they are.
//
// Many tools write an image whose last side stops right after its last file.
// Where the length leaves such a side out, the bytes where the next side
// would start begin with a disk information block: that is one more side,
// short of its end, which the copy gets padded to its full length.
struct image_geometry {
  std::uint32_t length = 0;
  bool header_by_length = false;   // length is not a whole number of sides
  std::int32_t side_count = 0;     // a short last side included
  bool header_in = false;          // first byte is "F"
  bool last_side_by_mark = false;  // the last side counted by its disk information block

  // Where the side behind the counted ones would start.
  std::uint64_t next_side_start() const { return side_start(side_count + 1, header_in); }
};

// How many bytes of a side tell that it is one: block code 01 and the mark.
inline constexpr std::uint32_t kDiskInfoMarkLength = 1 + kDiskInfoMark.size();

// True when `bytes` begin with a disk information block's code and mark.
bool starts_disk_side(std::span<const std::uint8_t> bytes);

// Empty when the side whose bytes are `side_bytes` starts with a disk
// information block and a file-count block; otherwise why it does not look
// like a disk side.
std::string why_not_a_disk_side(std::span<const std::uint8_t> side_bytes);

// The geometry by the length and the first byte alone. `front` is the image's
// first byte, or nothing for an empty image. Throws fds::error when the image
// is 1 to 15 bytes long, neither whole sides nor a header and sides; `name`
// names it in the message.
image_geometry inspect_image(std::uint32_t length, std::span<const std::uint8_t> front,
                             const std::string& name);

// The geometry with a short last side counted, when `at_next_side`, the bytes
// at geometry.next_side_start(), begin one.
image_geometry with_short_side(image_geometry geometry, std::span<const std::uint8_t> at_next_side);

// True when one of the sides `geometry` counts in `image` starts with a disk
// information block; it looks no further than the first that does.
bool holds_a_disk_side(byte_source& image, const image_geometry& geometry);

// The refusal of an image in which no side looks like a disk side.
error no_disk_side(const std::string& name, const image_geometry& geometry);

// True when `file` holds a disk side as fdsinfo finds one: it is at most
// kLargestImage long, holds a side (a short last one counted), and one of its
// sides starts with a disk information block. Reads only the bytes that tell.
bool is_disk_image(byte_source& file);

// An image's geometry, a short last side counted.
// REQUIRES: image.size() fits 32 bits. Throws as inspect_image does.
image_geometry inspect_source(byte_source& image, const std::string& name);
image_geometry inspect_held_image(std::span<const std::uint8_t> image, const std::string& name);

// The image header the copy gets, built afresh from the side count.
std::array<std::uint8_t, kImageHeaderLength> make_image_header(std::int32_t side_count);

// One counted file of a side. Offsets are from the side's start.
struct file_layout {
  std::uint32_t header_offset = 0;  // of its file header block
  std::uint16_t stored_size = 0;
  std::uint8_t header_block_code = 0;
  std::uint8_t data_block_code = 0;  // 0 while the data block lies beyond the bytes read
  std::uint8_t kind = 0;
  std::uint8_t file_id = 0;
  std::uint16_t load_address = 0;
  std::array<std::uint8_t, kFileNameLength> name{};

  std::uint32_t data_offset() const { return header_offset + kFileBlocksLength; }
  std::uint32_t end_offset() const { return data_offset() + stored_size; }
  // The file count names more files than the side holds, and this one is
  // read from free space.
  bool in_free_space() const { return header_block_code != kFileHeaderBlockCode; }
};

// Behind a side's last counted file, each complete pair of a file header
// block (block code 03) and its data block (block code 04 and as many bytes
// as the header's size field says) that ends within the side, and within the
// bytes the image holds of it, is a file the count leaves out: the copy
// carries it as it is, moved up with the files before it. The first byte that
// starts no such pair ends them. (Sound drivers keep songs there, and copy
// protection hides files there.)
struct carried_file {
  std::uint32_t header_offset = 0;
  std::array<std::uint8_t, kFileNameLength> name{};
  std::uint16_t size = 0;

  std::uint32_t end_offset() const { return header_offset + kFileBlocksLength + size; }
};

// The parts a side's walk reads, for the message when the image ends first.
enum class side_part { side_head, file_header, file_data };

struct missing_part {
  side_part part = side_part::side_head;
  std::uint32_t file_index = 0;
  std::uint32_t offset = 0;  // where it starts, from the side's start
  std::uint32_t length = 0;  // how many bytes it takes
};

// A side walked from its start: the head and every counted file, each checked
// to lie within the bytes it was read from. Where those bytes end first,
// `missing` is the first part they lack and `files` holds the files before it,
// the last one with only its header block when its data is what is missing.
struct side_layout {
  std::uint32_t file_count = 0;
  std::uint8_t boot_file_code = 0;
  std::vector<file_layout> files;
  std::optional<missing_part> missing;
  std::uint32_t end_offset = 0;  // behind the last counted file, when nothing is missing
  // When nothing is missing: the files behind the counted ones the copy
  // carries (see carried_file), and where the last of them ends.
  std::vector<carried_file> carried;
  std::uint32_t carried_end = 0;

  bool complete() const { return !missing; }
};

// Walks the side whose bytes, from its start on, are `bytes`: the side's
// kSideLength bytes, as far as the image goes, or up to kLongestWalk when its
// files reach beyond the side.
side_layout read_side(std::span<const std::uint8_t> bytes);

// A side walked in an image read piece by piece: its bytes from its start and
// its layout.
struct walked_side {
  std::span<const std::uint8_t> bytes;  // valid until the image's next read
  side_layout layout;
};

// Walks the side starting at byte `start` of `image`: over its kSideLength
// bytes, as far as the image goes, or up to kLongestWalk when its files reach
// beyond the side.
walked_side walk_side(byte_source& image, std::uint64_t start);

// The refusal for a side of an image that ends inside what `missing` names.
error past_end(std::int32_t side, const missing_part& missing, std::uint64_t side_start,
               std::uint64_t image_length);

// A file header block's name field, 8 bytes.
std::span<const std::uint8_t> file_name_field(std::span<const std::uint8_t> side_bytes,
                                              const file_layout& file);

// What lies between side offset `from`, the end of the counted files, and the
// side's end.
struct free_space {
  std::vector<carried_file> carried;
  std::uint32_t carried_end = 0;               // behind the last carried file, or `from`
  std::optional<std::uint32_t> other_data_at;  // side offset of the first other non-zero byte
};
free_space read_free_space(std::span<const std::uint8_t> side_bytes, std::uint32_t from);

}  // namespace fds

#endif  // DISK_FORMAT_DISK_LAYOUT_H_
