// Patches that turn an original image into a copy, in the formats
// translations are released in: BPS (patch_format/bps.h), IPS
// (patch_format/ips.h) and UPS (patch_format/ups.h).
#ifndef PATCH_FORMAT_PATCH_H_
#define PATCH_FORMAT_PATCH_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patch_format/bps.h"

namespace fds {

enum class patch_format { bps, ips, ups };

// The format a patch's name asks for by its extension, .bps, .ips or .ups in
// any letter case; nothing for any other name.
std::optional<patch_format> format_by_name(const std::string& name);

// The format a patch is in, known by its first bytes ("BPS1", "PATCH" or
// "UPS1");
// nothing for bytes that start neither.
std::optional<patch_format> format_by_contents(std::span<const std::uint8_t> front);

// The BPS or IPS patch that turns `original` into `copy` (a UPS patch is
// make_ups's, patch_format/ups.h), checked before it is returned: applied to `original` it gives
// `copy`, every byte. `checksums` gives the CRC-32 of both, so that a caller may have them computed
// meanwhile. Throws fds::error as make_ips does, or for a BPS patch as
// check_bps_target_size() does; `copy_name` names the copy. An IPS patch is
// not made where the copy adds or drops the image header ("FDS\x1a" at its
// start), nor where run_patch would refuse it on `original`: both refusals
// name a .bps patch as the way out.
std::vector<std::uint8_t> make_patch(patch_format format, std::span<const std::uint8_t> original,
                                     std::span<const std::uint8_t> copy,
                                     const std::string& copy_name,
                                     const std::function<image_checksums()>& checksums);

// What a patch makes, before its checksums are checked: the image, and for a
// BPS or UPS patch its header (for a UPS patch applied backwards, to its
// target, the header with source and target swapped, `backwards` set). The image is pieces that
// point into the original and the patch, which must outlive it, made only as it is written
// (image_pieces::write(), which refuses with too_long_to_follow()): a BPS
// patch's are those its actions name; an IPS patch's are ips_image, the
// bytes its records reach made anew, then the original's bytes behind them.
// `warning` says, for an IPS patch, which side it breaks of an original that
// held it whole, where nothing shows the patch is for another dump.
struct applied_patch {
  image_pieces image;
  std::vector<std::uint8_t> ips_image;
  std::vector<std::uint8_t> ups_bytes;  // a UPS patch's XORed bytes, which pieces point into
  std::optional<bps_header> bps;
  bool backwards = false;
  std::string warning;
};

// Applying a patch takes two steps, so that a caller may have the checksums
// computed meanwhile. The patch's format is known by its first bytes.
// run_patch makes the image; `original_crc` gives the original's CRC-32
// where a refusal needs it. It refuses an IPS patch only where the image
// shows it was made for the other kind of dump: its records write an image
// header over the original's own, or it breaks a side of the original while
// it leaves every side of the other dump whole. check_applied refuses a BPS
// or UPS patch made for another original, or one whose image is not its
// target; a UPS patch is applied backwards to an original that is its
// target, and `warning` says so. Both throw
// fds::error: a file that is no patch, a damaged patch, or one for another
// original, which names both checksums and, where the patch is for
// `original` with its image header removed or with one added, says so and
// gives the expander's command that makes that image.
applied_patch run_patch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> original,
                        const std::string& patch_name, const std::string& original_name,
                        const std::function<std::uint32_t()>& original_crc);
void check_applied(const applied_patch& applied, std::span<const std::uint8_t> original,
                   std::uint32_t original_crc, std::uint32_t image_crc,
                   const std::string& patch_name, const std::string& original_name);

// Both steps, the checksums computed in turn; `warning`, where given, gets
// run_patch's warning.
std::vector<std::uint8_t> apply_patch(std::span<const std::uint8_t> patch,
                                      std::span<const std::uint8_t> original,
                                      const std::string& patch_name,
                                      const std::string& original_name,
                                      std::string* warning = nullptr);

}  // namespace fds

#endif  // PATCH_FORMAT_PATCH_H_
