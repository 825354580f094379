// UPS patches. A patch is "UPS1", the source's size and the target's size as
// numbers written as a BPS patch writes them (patch_format/bps.h), then hunks
// until 12 bytes before its end, then the CRC-32 of the source, of the target
// and of the patch's bytes before it, each 4 bytes, low byte first.
//
// A hunk is a number, how many bytes it passes over from where the last hunk
// ended, then bytes each XORed with the byte at the place reached, up to a
// zero byte, which ends the hunk and passes one byte more. Source and target
// are read at one and the same offset; a byte past the end of either reads
// as zero, and the hunks reach as far as the longer of the two. So the XOR
// works both ways: the patch applied to its target gives its source, which
// --apply does, saying so, for an image of the target's size and CRC-32.
#ifndef PATCH_FORMAT_UPS_H_
#define PATCH_FORMAT_UPS_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/size_limit.h"
#include "patch_format/bps.h"
#include "patch_format/image_pieces.h"

namespace fds {

inline constexpr char kUpsMagic[] = "UPS1";

// What a UPS patch makes or is made for, at most: the BPS patch's bound.
inline constexpr char kUpsBeyondEveryImage[] =
    "a UPS patch makes 1 GiB at most, far past any disk image (255 sides with a header are "
    "16 MiB)";

// Throws fds::error when `name`, of `size` bytes, is over kLargestBpsTarget
// for a UPS patch to make or be made from.
void check_ups_size(std::uint64_t size, const std::string& name);

// The patch that turns `source` into `target`, checked before it is returned
// (applied to `source` it gives `target`; throws not_made() otherwise).
// `checksums` gives both images' CRC-32. Throws as check_ups_size does.
std::vector<std::uint8_t> make_ups(std::span<const std::uint8_t> source,
                                   std::span<const std::uint8_t> target,
                                   const std::string& source_name, const std::string& target_name,
                                   const std::function<image_checksums()>& checksums);

// The patch's sizes and checksums, once its own checksum is checked. Throws
// fds::error naming the patch (`name`) when it is damaged or no UPS patch,
// or either size is over kLargestBpsTarget.
bps_header read_ups_header(std::span<const std::uint8_t> patch, const std::string& name);

// What the patch's hunks make of `source`, which is `header.source_size`
// long, as an image `header.target_size` long: for the patch applied
// backwards, `header` is its header with source and target swapped. The
// pieces point into `source` and into `made`, which is filled with the
// XORed bytes (no more bytes than the patch has) and must outlive them.
// Throws fds::error naming the patch when a hunk reaches past both ends or
// runs into the checksums.
image_pieces run_ups(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                     const bps_header& header, std::vector<std::uint8_t>& made,
                     const std::string& name);

}  // namespace fds

#endif  // PATCH_FORMAT_UPS_H_
