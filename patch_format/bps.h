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
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/size_limit.h"
#include "patch_format/image_pieces.h"

namespace fds {

inline constexpr char kBpsMagic[] = "BPS1";

// The largest target a BPS patch may make or be made for, far past any disk
// image (255 sides with a header are 16 MiB), and what its refusals say.
inline constexpr size_limit kLargestBpsTarget = {std::uint64_t{1} << 30, "1 GiB"};
inline constexpr char kBeyondEveryImage[] =
    "a BPS patch makes 1 GiB at most, far past any disk image (255 sides with a header are "
    "16 MiB)";

// Throws fds::error when `name`, of `size` bytes, is over kLargestBpsTarget
// for a BPS patch to make.
void check_bps_target_size(std::uint64_t size, const std::string& name);

// The refusal of a patch that, applied to the original in memory, does not
// give the copy: nothing is written.
error not_made();

// The CRC-32 of a patch's source and target.
struct image_checksums {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
};

// The patch that turns `source` into `target`. Where both are disk images it
// copies each file block from where the source holds that file (see
// patch_format/layout_match.h); elsewhere it compares byte against byte.
// `checksums` gives both images' CRC-32 once the actions are made, so that a
// caller may have them computed meanwhile. The actions are applied to
// `source` and compared with `target` before: throws not_made() when they
// do not make it.
std::vector<std::uint8_t> make_bps(std::span<const std::uint8_t> source,
                                   std::span<const std::uint8_t> target,
                                   const std::function<image_checksums()>& checksums);

// What a patch says of the source and the target it is for.
struct bps_header {
  std::uint64_t source_size = 0;
  std::uint64_t target_size = 0;
  std::uint32_t source_crc = 0;
  std::uint32_t target_crc = 0;
};

// The patch's sizes and checksums, once its own checksum is checked. Throws
// fds::error naming the patch (`name`) when it is damaged or no BPS patch,
// or its target is over kLargestBpsTarget.
bps_header read_bps_header(std::span<const std::uint8_t> patch, const std::string& name);

// What the patch's actions make of `source`: pieces of `source`, of `patch`
// and copies of its own bytes (patch_format/image_pieces.h), no more pieces
// than the patch has actions, which live as long as both do. Nothing of the
// target is made yet; its checksums are left to the caller to check. Throws fds::error naming the
// patch when an action reaches outside what it may, or they make another length than the target's.
image_pieces run_bps(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                     const std::string& name);

// The refusal of a patch whose target, written, would follow its copies of
// copies through more steps than it has bytes (image_pieces::write()).
error too_long_to_follow(const std::string& name);

// The refusal of a made target whose CRC-32 is `made`, not the patch's.
error wrong_target(const std::string& name, std::uint32_t made, const bps_header& header);

}  // namespace fds

#endif  // PATCH_FORMAT_BPS_H_
