// The .qd image of the re-releases: no image header, every side exactly
// kQdSideLength bytes, and behind every block the 2-byte CRC a drive writes
// there (low byte first), without the gaps. The CRC is CRC-16/KERMIT over the
// gap-end byte 80 and the block's bytes (common/crc16.h); some re-releases
// store it as zero. The rest of a side is zero bytes.
//
// Converting a side one way takes the blocks of the side as the expander's
// copy holds them (the side's head, its counted files and the files behind
// them) and puts its CRC behind each; the other way checks every CRC, drops
// them and pads the side to kSideLength. Pure: the programs read and write
// the files.
#ifndef DISK_FORMAT_QD_IMAGE_H_
#define DISK_FORMAT_QD_IMAGE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/error.h"
#include "disk_format/disk_layout.h"

namespace fds {

inline constexpr std::uint32_t kQdSideLength = 0x10000;
// The byte that ends a gap, in front of every block; its CRC starts with it.
inline constexpr std::uint8_t kGapEndByte = 0x80;

// The CRC a drive writes behind `block`.
std::uint16_t block_crc(std::span<const std::uint8_t> block);

// The bytes from an image's start that looks_like_qd reads.
inline constexpr std::size_t kQdLookLength = kSideHeadLength + kBlockCrcLength;

// True when `image` reads as a .qd: its first side starts with a disk
// information block followed by that block's CRC (or a zero one) and the
// file-count block, where an .fds has the file-count block right behind it.
bool looks_like_qd(byte_source& image);

// The line with which the programs refuse to read a .qd named `name` as an
// .fds: what it is and the command that converts it.
error qd_given(const std::string& name);

// The refusal of an .fds output, `label` as the usage names it ("COPY"),
// that would replace the .qd `name`: a disk image, but of the other form.
error qd_not_replaced(const char* label, const std::string& name);

// Writes .qd side `side` into `out` (kQdSideLength bytes, zero on entry) from
// `copy_side`, the side as the expander's copy holds it, whose layout is
// `layout`. Throws when the layout is not complete, or when the blocks and
// their CRCs need more than kQdSideLength bytes, naming the side and how
// much is missing.
void write_qd_side(std::int32_t side, std::span<const std::uint8_t> copy_side,
                   const side_layout& layout, std::span<std::uint8_t> out);

// The .qd of a copy the expander wrote, held whole (the web page's): `copy`
// is its bytes, with or without the image header. Throws as write_qd_side
// does, and for a side that does not look like a disk side.
std::vector<std::uint8_t> qd_of_copy(std::span<const std::uint8_t> copy);

// What reading a .qd side found beyond its blocks.
struct qd_side_reading {
  std::uint32_t blocks = 0;
  std::uint32_t zero_crcs = 0;  // blocks whose CRC is stored as zero, taken unchecked
};

// Reads .qd side `side`, `qd_side` (kQdSideLength bytes), into `out`
// (kSideLength bytes, zero on entry): its blocks without their CRCs. Throws
// when a block runs past the side's end, a CRC is wrong (naming the side, the
// block and both values), the side starts with no disk information block, or
// its blocks take more than kSideLength.
qd_side_reading read_qd_side(std::int32_t side, std::span<const std::uint8_t> qd_side,
                             std::span<std::uint8_t> out);

// The refusal of a .qd whose length is no whole number of sides.
error qd_length_refusal(const std::string& name, std::uint64_t length);

}  // namespace fds

#endif  // DISK_FORMAT_QD_IMAGE_H_
