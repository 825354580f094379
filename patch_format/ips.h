// IPS patches. A patch is "PATCH", records, then "EOF". A record is a 3-byte
// offset and a 2-byte length, high byte first, and that many bytes to write
// at the offset; a record of length 0 is a run: a 2-byte count and the one
// byte written that many times. A record may reach past the source's end,
// which makes the target longer. An offset of 454F46 would read as "EOF",
// so no record starts there. Behind "EOF" a patch may hold 3 more bytes, the
// length to cut the target to.
#ifndef PATCH_FORMAT_IPS_H_
#define PATCH_FORMAT_IPS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fds {

inline constexpr char kIpsMagic[] = "PATCH";
// The longest target an IPS patch can reach: its offsets have 24 bits.
inline constexpr std::uint64_t kLargestIpsTarget = std::uint64_t{1} << 24;

// The patch that turns `source` into `target`: a record for each run of
// changed bytes, runs of one byte as run records. Throws fds::error when
// the target is longer than 16 MiB or shorter than the source, with a
// sentence saying to use a BPS patch; `target_name` names it.
std::vector<std::uint8_t> make_ips(std::span<const std::uint8_t> source,
                                   std::span<const std::uint8_t> target,
                                   const std::string& target_name);

// True when `patch` turns `source` into exactly `target`, without building
// the target: each record is compared with it.
bool ips_gives(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
               std::span<const std::uint8_t> target);

// The target. Throws fds::error naming the patch (`name`) when it is damaged
// or no IPS patch.
std::vector<std::uint8_t> apply_ips(std::span<const std::uint8_t> patch,
                                    std::span<const std::uint8_t> source, const std::string& name);

}  // namespace fds

#endif  // PATCH_FORMAT_IPS_H_
