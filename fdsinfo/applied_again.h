// fdsinfo --apply given an ORIGINAL the patch is already applied to: what
// the patch makes of it is the original itself, so that ORIGINAL is most
// likely the patched image and COPY, were it there, the original dump. Such
// a run replaces no existing file; where COPY does not exist yet, an
// identical copy is written as any other.
#ifndef FDSINFO_APPLIED_AGAIN_H_
#define FDSINFO_APPLIED_AGAIN_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "patch_format/patch.h"

namespace fds {

// The names a refusal gives.
struct applied_names {
  const std::string& patch;
  const std::string& original;
  const std::string& copy;
};

// Before a BPS patch is applied: its target is `original` (the same size
// and CRC-32). Refused when COPY holds a file, and also when it does not
// but the patch's source is another image, since it cannot be applied to
// `original` at all. Any other patch, a damaged one too, is let through to
// be applied, and refused there. `original_crc` gives the original's
// CRC-32, asked for only when the sizes agree.
void refuse_bps_applied_again(std::span<const std::uint8_t> patch,
                              std::span<const std::uint8_t> original,
                              const std::function<std::uint32_t()>& original_crc,
                              const applied_names& names);

// Once a UPS patch is applied backwards (ORIGINAL is its target): refused
// when COPY holds a file, as a BPS patch is; where COPY does not exist, the
// patch's source is written, with the warning run_patch gives.
void refuse_ups_applied_again(const applied_patch& applied, std::span<const std::uint8_t> original,
                              const applied_names& names);

// Once an IPS patch is applied: its image is `original`, byte for byte.
// Refused when COPY holds a file. A BPS patch's image passes.
void refuse_ips_applied_again(const applied_patch& applied, std::span<const std::uint8_t> original,
                              const applied_names& names);

}  // namespace fds

#endif  // FDSINFO_APPLIED_AGAIN_H_
