#include "fdsinfo/applied_again.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_edge/file_name.h"

namespace fds {
namespace {

// True when `name` holds a file that the copy would replace: a regular file
// that is not empty, through a link too. A device, a pipe or a missing name
// loses nothing.
bool holds_a_file(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path path = file_path(name);
  if (!std::filesystem::is_regular_file(std::filesystem::status(path, ec))) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return !ec && size > 0;
}

error applied_again(const applied_names& names, const std::string& why, bool replaces) {
  return error(
      "Patch " + shown(names.patch) + " is already applied to ORIGINAL " + shown(names.original) +
      " (" + why +
      "): " + (replaces ? "COPY " + shown(names.copy) + " is not replaced" : "nothing is written"));
}

}  // namespace

void refuse_bps_applied_again(std::span<const std::uint8_t> patch,
                              std::span<const std::uint8_t> original,
                              const std::function<std::uint32_t()>& original_crc,
                              const applied_names& names) {
  if (format_by_contents(patch) != patch_format::bps) return;
  bps_header header;
  try {
    header = read_bps_header(patch, names.patch);
  } catch (const error&) {
    return;  // a damaged patch is refused where it is applied
  }
  if (header.target_size != original.size()) return;
  const std::uint32_t crc = original_crc();
  if (crc != header.target_crc) return;
  const bool replaces = holds_a_file(names.copy);
  // The patch's source is the original too (a patch that changes nothing):
  // with no file to replace, the copy is written as any other.
  if (!replaces && header.source_size == original.size() && header.source_crc == crc) return;
  throw applied_again(names,
                      "its CRC-32 " + crc_text(crc) + " and size " +
                          counted(original.size(), "byte", "bytes") + " are the patch's target's",
                      replaces);
}

void refuse_ups_applied_again(const applied_patch& applied, std::span<const std::uint8_t> original,
                              const applied_names& names) {
  if (!applied.backwards || !holds_a_file(names.copy)) return;
  throw applied_again(names,
                      "its CRC-32 " + crc_text(applied.bps->source_crc) + " and size " +
                          counted(original.size(), "byte", "bytes") + " are the patch's target's",
                      true);
}

void refuse_ips_applied_again(const applied_patch& applied, std::span<const std::uint8_t> original,
                              const applied_names& names) {
  // The image is the bytes the records reach, made anew, then the
  // original's own behind them.
  if (applied.bps || applied.image.size() != original.size() ||
      !std::equal(applied.ips_image.begin(), applied.ips_image.end(), original.begin())) {
    return;
  }
  if (holds_a_file(names.copy)) {
    throw applied_again(names, "applied again it changes no byte", true);
  }
}

}  // namespace fds
