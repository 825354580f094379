#include "patch_format/patch.h"

#include <algorithm>

#include "common/crc32.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "patch_format/bps.h"
#include "patch_format/ips.h"

namespace fds {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::string bytes_text(std::uint64_t count) { return counted(count, "byte", "bytes"); }

// The refusal of a BPS patch whose source is not `original`.
error other_source(const bps_header& header, std::span<const std::uint8_t> original,
                   std::uint32_t original_crc, const std::string& patch_name,
                   const std::string& original_name) {
  std::string line = "Patch " + shown(patch_name) + " is for an image of CRC-32 " +
                     crc_text(header.source_crc) + " and " + bytes_text(header.source_size) +
                     ", not for " + shown(original_name) + ", of CRC-32 " + crc_text(original_crc) +
                     " and " + bytes_text(original.size());
  // The same image with its header removed, or with one added.
  const bool headered = original.size() >= kImageHeaderLength && starts_with(original, "FDS\x1a");
  if (headered && header.source_size == original.size() - kImageHeaderLength &&
      header.source_crc == crc32_of(original.subspan(kImageHeaderLength))) {
    return error(line + ": the patch is for " + shown(original_name) +
                 " without its 16-byte image header; make that image with expander --no-header " +
                 shown(original_name) + " FIXED and apply the patch to FIXED");
  }
  if (!headered && header.source_size == original.size() + kImageHeaderLength) {
    span_source source(original);
    if (is_disk_image(source)) {
      const image_geometry geometry = inspect_held_image(original, original_name);
      const auto image_header = make_image_header(geometry.side_count);
      crc32 with_header;
      with_header.add(image_header);
      with_header.add(original);
      if (with_header.value() == header.source_crc) {
        return error(line + ": the patch is for " + shown(original_name) +
                     " with a 16-byte image header; make that image with expander --header " +
                     shown(original_name) + " FIXED and apply the patch to FIXED");
      }
    }
  }
  return error(line);
}

}  // namespace

std::optional<patch_format> format_by_name(const std::string& name) {
  if (name.size() < 4) return std::nullopt;
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (extension == ".bps") return patch_format::bps;
  if (extension == ".ips") return patch_format::ips;
  return std::nullopt;
}

std::vector<std::uint8_t> make_patch(patch_format format, std::span<const std::uint8_t> original,
                                     std::span<const std::uint8_t> copy,
                                     const std::string& copy_name,
                                     const std::function<image_checksums()>& checksums) {
  std::optional<image_checksums> known;
  const auto get = [&] {
    if (!known) known = checksums();
    return *known;
  };
  std::vector<std::uint8_t> patch = format == patch_format::bps
                                        ? make_bps(original, copy, get)
                                        : make_ips(original, copy, copy_name);
  // A BPS patch is checked as it is made.
  if (format == patch_format::ips && !ips_gives(patch, original, copy)) throw not_made();
  return patch;
}

std::optional<patch_format> format_by_contents(std::span<const std::uint8_t> front) {
  if (starts_with(front, kBpsMagic)) return patch_format::bps;
  if (starts_with(front, kIpsMagic)) return patch_format::ips;
  return std::nullopt;
}

applied_patch run_patch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> original,
                        const std::string& patch_name, const std::string& original_name,
                        const std::function<std::uint32_t()>& original_crc) {
  applied_patch applied;
  const std::optional<patch_format> format = format_by_contents(patch);
  if (format == patch_format::ips) {
    applied.ips_image = apply_ips(patch, original, patch_name);
    // The vector's bytes stay where they are when the result is moved.
    applied.image.append(applied.ips_image);
    return applied;
  }
  if (!format) {
    throw error("Not a patch: " + shown(patch_name) +
                " starts neither with BPS1 (a BPS patch) nor with PATCH (an IPS patch)");
  }
  const bps_header header = read_bps_header(patch, patch_name);
  if (header.source_size != original.size()) {
    throw other_source(header, original, original_crc(), patch_name, original_name);
  }
  try {
    applied.image = run_bps(patch, original, patch_name);
  } catch (const error&) {
    // A patch for another original may go wrong anywhere: that is what to say.
    const std::uint32_t crc = original_crc();
    if (crc != header.source_crc)
      throw other_source(header, original, crc, patch_name, original_name);
    throw;
  }
  applied.bps = header;
  return applied;
}

void check_applied(const applied_patch& applied, std::span<const std::uint8_t> original,
                   std::uint32_t original_crc, std::uint32_t image_crc,
                   const std::string& patch_name, const std::string& original_name) {
  if (!applied.bps) return;
  if (original_crc != applied.bps->source_crc) {
    throw other_source(*applied.bps, original, original_crc, patch_name, original_name);
  }
  if (image_crc != applied.bps->target_crc) throw wrong_target(patch_name, image_crc, *applied.bps);
}

std::vector<std::uint8_t> apply_patch(std::span<const std::uint8_t> patch,
                                      std::span<const std::uint8_t> original,
                                      const std::string& patch_name,
                                      const std::string& original_name) {
  std::optional<std::uint32_t> crc;
  const auto original_crc = [&] {
    if (!crc) crc = crc32_of(original);
    return *crc;
  };
  applied_patch applied = run_patch(patch, original, patch_name, original_name, original_crc);
  if (!applied.bps) return std::move(applied.ips_image);
  std::vector<std::uint8_t> made = applied.image.joined();
  check_applied(applied, original, original_crc(), crc32_of(made), patch_name, original_name);
  return made;
}

}  // namespace fds
