// IPS patches. A patch is "PATCH", records, then "EOF". A record is a 3-byte
// offset and a 2-byte length, high byte first, and that many bytes to write
// at the offset; a record of length 0 is a run: a 2-byte count and the one
// byte written that many times. A record may reach past the source's end,
// which makes the target longer; a run of count 0 writes nothing and makes
// it no longer. An offset of 454F46 would read as "EOF", so no record starts
// there. Behind "EOF" a patch may hold 3 more bytes, the length to cut the
// target to: it only ever shortens the target, and one at or past its end
// changes nothing.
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

// The bytes a patch is applied to: `head` (an image header put before an
// image, or nothing), then `rest`.
struct ips_source {
  std::span<const std::uint8_t> head;
  std::span<const std::uint8_t> rest;

  std::uint64_t size() const { return head.size() + rest.size(); }
};

// What a patch makes of a source, copying only what its records reach:
// `front`, the source's first bytes with the records written over them (and
// zeros where they reach past its end), then `tail`, the source's bytes
// behind those, as they are. A source over 16 MiB costs the bytes the
// records reach, not its length.
struct ips_made {
  std::vector<std::uint8_t> front;
  std::span<const std::uint8_t> tail;  // points into the source's `rest`
  // The first byte a record writes or the cut removes; size() when none.
  std::uint64_t first_change = 0;
  // True when the records write each of the first 4 bytes and leave them
  // "FDS\x1a", an image header's start.
  bool writes_header_mark = false;

  std::uint64_t size() const { return front.size() + tail.size(); }
};

// What `patch` makes of `source`. Throws fds::error naming the patch (`name`)
// when it is damaged or no IPS patch.
ips_made run_ips(std::span<const std::uint8_t> patch, const ips_source& source,
                 const std::string& name);

// The same, in one run.
std::vector<std::uint8_t> apply_ips(std::span<const std::uint8_t> patch,
                                    std::span<const std::uint8_t> source, const std::string& name);

}  // namespace fds

#endif  // PATCH_FORMAT_IPS_H_
