// Patches that turn an original image into a copy, in the two formats
// translations are released in: BPS (patch_format/bps.h) and IPS
// (patch_format/ips.h).
#ifndef PATCH_FORMAT_PATCH_H_
#define PATCH_FORMAT_PATCH_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fds {

enum class patch_format { bps, ips };

// The format a patch's name asks for by its extension, .bps or .ips in any
// letter case; nothing for any other name.
std::optional<patch_format> format_by_name(const std::string& name);

// The patch that turns `original` into `copy`, checked before it is
// returned: applied to `original` it gives `copy`, every byte. Throws
// fds::error as make_ips does; `copy_name` names the copy.
std::vector<std::uint8_t> make_patch(patch_format format, std::span<const std::uint8_t> original,
                                     std::span<const std::uint8_t> copy,
                                     const std::string& copy_name);

// The image `patch` makes of `original`, the format known by the patch's
// first bytes. Throws fds::error: a file that is no patch, a damaged patch,
// or a BPS patch made for another original, which names both checksums and,
// where the patch is for `original` with its image header removed or with
// one added, says so and gives the expander's command that makes that image.
std::vector<std::uint8_t> apply_patch(std::span<const std::uint8_t> patch,
                                      std::span<const std::uint8_t> original,
                                      const std::string& patch_name,
                                      const std::string& original_name);

}  // namespace fds

#endif  // PATCH_FORMAT_PATCH_H_
