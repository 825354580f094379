// BPS patches. A patch is "BPS1", the source's size, the target's size and
// the metadata's length as variable-length numbers, the metadata, then
// actions until 12 bytes before its end, then the CRC-32 of the source, of
// the target and of the patch's bytes before it, each 4 bytes, low byte
// first.
//
// A number is written 7 bits at a time, low bits first; every byte but the
// last has its top bit clear, and each byte after the first stands for one
// more than its bits say, so that every number has one spelling. An action is
// a number whose low 2 bits say what it does and whose other bits are its
// length less one:
//
//   0 SourceRead   the source's bytes at the offset the target has reached
//   1 TargetRead   the bytes that follow in the patch
//   2 SourceCopy   source bytes from a signed move of the source's own
//                  offset (a number: its low bit the sign, the rest the size)
//   3 TargetCopy   target bytes already written, from a signed move of the
//                  target's own offset; a copy may overlap what it writes, so
//                  one byte copied from the byte before makes a run
#ifndef PATCH_FORMAT_BPS_H_
#define PATCH_FORMAT_BPS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fds {

inline constexpr char kBpsMagic[] = "BPS1";

// A CRC-32 as the messages show one: eight hexadecimal digits.
std::string crc_text(std::uint32_t value);

// The patch that turns `source` into `target`. Where both are disk images it
// copies each file block from where the source holds that file (see
// patch_format/layout_match.h); elsewhere it compares byte against byte.
std::vector<std::uint8_t> make_bps(std::span<const std::uint8_t> source,
                                   std::span<const std::uint8_t> target);

// What a patch says of the source and the target it is for.
struct bps_header {
  std::uint64_t source_size = 0;
  std::uint64_t target_size = 0;
  std::uint32_t source_crc = 0;
  std::uint32_t target_crc = 0;
};

// The patch's sizes and checksums, once its own checksum is checked. Throws
// fds::error naming the patch (`name`) when it is damaged or no BPS patch.
bps_header read_bps_header(std::span<const std::uint8_t> patch, const std::string& name);

// The target. REQUIRES: the header read_bps_header gives says `source` is
// the source (its size and CRC-32). Throws fds::error naming the patch when
// an action reaches outside what it may, or the result is not the target
// the patch names.
std::vector<std::uint8_t> apply_bps(std::span<const std::uint8_t> patch,
                                    std::span<const std::uint8_t> source, const std::string& name);

// True when `patch` turns `source` into exactly `target`, checksums and all,
// without building the target: each byte is compared as it is made.
bool bps_gives(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
               std::span<const std::uint8_t> target);

}  // namespace fds

#endif  // PATCH_FORMAT_BPS_H_
