#include "patch_format/patch.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/crc32.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "disk_format/qd_image.h"
#include "patch_format/bps.h"
#include "patch_format/ips.h"

namespace fds {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::string bytes_text(std::uint64_t count) { return counted(count, "byte", "bytes"); }

// The same image with its header removed, or with one added: what a patch
// made for the other kind of dump would want, and the expander's option that
// makes it. It points into the original; only a header added is its own.
struct header_variant {
  std::optional<std::array<std::uint8_t, kImageHeaderLength>> added;  // put before `rest`
  std::span<const std::uint8_t> rest;
  const char* option;
  const char* how;

  std::uint64_t size() const { return (added ? kImageHeaderLength : 0) + rest.size(); }
  std::uint32_t crc() const {
    crc32 sum;
    if (added) sum.add(*added);
    sum.add(rest);
    return sum.value();
  }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> image;
    if (added) image.assign(added->begin(), added->end());
    image.insert(image.end(), rest.begin(), rest.end());
    return image;
  }
};
std::optional<header_variant> other_header_kind(std::span<const std::uint8_t> original,
                                                const std::string& original_name) {
  if (original.size() >= kImageHeaderLength && starts_with(original, "FDS\x1a")) {
    return header_variant{std::nullopt, original.subspan(kImageHeaderLength), "--no-header",
                          "without its"};
  }
  span_source source(original);
  if (!is_disk_image(source)) return std::nullopt;
  const image_geometry geometry = inspect_held_image(original, original_name);
  return header_variant{make_image_header(geometry.side_count), original, "--header", "with a"};
}

// What a refusal adds when the patch is for `original` with the other kind
// of header: which, and the command that makes that image.
std::string header_advice(const header_variant& variant, const std::string& original_name) {
  return ": the patch is for " + shown(original_name) + " " + variant.how +
         " 16-byte image header; make that image with expander " + variant.option + " " +
         shown(original_name) + " FIXED and apply the patch to FIXED";
}

// The refusal of a BPS patch whose source is not `original`.
error other_source(const bps_header& header, std::span<const std::uint8_t> original,
                   std::uint32_t original_crc, const std::string& patch_name,
                   const std::string& original_name) {
  const std::string line = "Patch " + shown(patch_name) + " is for an image of CRC-32 " +
                           crc_text(header.source_crc) + " and " + bytes_text(header.source_size) +
                           ", not for " + shown(original_name) + ", of CRC-32 " +
                           crc_text(original_crc) + " and " + bytes_text(original.size());
  // The patch's source sizes rule out most images before a CRC is taken.
  const bool may_fit = original.size() + kImageHeaderLength == header.source_size ||
                       original.size() == header.source_size + kImageHeaderLength;
  if (may_fit) {
    const std::optional<header_variant> variant = other_header_kind(original, original_name);
    if (variant && variant->size() == header.source_size && variant->crc() == header.source_crc) {
      return error(line + header_advice(*variant, original_name));
    }
  }
  span_source source(original);
  if (looks_like_qd(source)) return error(line + "; " + qd_given(original_name).what());
  return error(line);
}

// How many of a side's counted files it holds whole, in order from the
// first: a header block and a data block, each with its block code, within
// the side. It stops at the first that is not, as a side whose file count
// says more files than it holds (a few real games do) has one in its free
// space. Nothing when the side's head is not a disk side's.
std::optional<std::size_t> whole_files(std::span<const std::uint8_t> side_bytes) {
  if (!why_not_a_disk_side(side_bytes).empty()) return std::nullopt;
  const side_layout side = read_side(side_bytes);
  std::size_t whole = 0;
  for (const file_layout& file : side.files) {
    // A file whose data runs past the side is not held whole.
    const bool cut = side.missing && side.missing->part == side_part::file_data &&
                     side.missing->file_index == whole;
    if (cut || file.header_block_code != kFileHeaderBlockCode ||
        file.data_block_code != kFileDataBlockCode) {
      break;
    }
    ++whole;
  }
  return whole;
}

// The first side whose head `original` holds and `made` breaks, or of
// whose files `made` holds fewer whole, by number; nothing when there is
// none, or `original` is no disk image.
std::optional<std::int32_t> side_broken(std::span<const std::uint8_t> original,
                                        std::span<const std::uint8_t> made) {
  span_source original_source(original);
  if (!is_disk_image(original_source)) return std::nullopt;
  const image_geometry before = inspect_held_image(original, "");
  span_source made_source(made);
  const bool made_an_image = is_disk_image(made_source);
  const image_geometry after = made_an_image ? inspect_held_image(made, "") : image_geometry{};
  const auto side_bytes = [](std::span<const std::uint8_t> image, const image_geometry& geometry,
                             std::int32_t side) {
    const std::uint64_t start = side_start(side, geometry.header_in);
    if (start >= image.size()) return std::span<const std::uint8_t>();
    return image.subspan(
        static_cast<std::size_t>(start),
        static_cast<std::size_t>(std::min<std::uint64_t>(kSideLength, image.size() - start)));
  };
  for (std::int32_t side = 1; side <= before.side_count; ++side) {
    const std::optional<std::size_t> held = whole_files(side_bytes(original, before, side));
    if (!held) continue;
    const std::optional<std::size_t> kept = made_an_image && side <= after.side_count
                                                ? whole_files(side_bytes(made, after, side))
                                                : std::nullopt;
    if (!kept || *kept < *held) return side;
  }
  return std::nullopt;
}

// An IPS patch's image, refused where it breaks a side the original holds
// whole: the patch holds no checksums, and this is how one for another dump
// shows.
std::vector<std::uint8_t> checked_ips_image(std::span<const std::uint8_t> patch,
                                            std::span<const std::uint8_t> original,
                                            const std::string& patch_name,
                                            const std::string& original_name) {
  std::vector<std::uint8_t> made = apply_ips(patch, original, patch_name);
  const std::optional<std::int32_t> broken = side_broken(original, made);
  if (!broken) return made;
  std::string line = "Patch " + shown(patch_name) + " breaks side " + std::to_string(*broken) +
                     ", which " + shown(original_name) +
                     " holds whole: an IPS patch holds no checksums, and this one was not made "
                     "for " +
                     shown(original_name) + " as it is";
  if (const std::optional<header_variant> variant = other_header_kind(original, original_name)) {
    try {
      const std::vector<std::uint8_t> image = variant->bytes();
      if (!side_broken(image, apply_ips(patch, image, patch_name))) {
        line += header_advice(*variant, original_name);
      }
    } catch (const error&) {
      // Not for that image either.
    }
  }
  throw error(line);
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
  if (format == patch_format::bps) check_bps_target_size(copy.size(), copy_name);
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
    applied.ips_image = checked_ips_image(patch, original, patch_name, original_name);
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
  std::vector<std::uint8_t> made =
      applied.image.joined([&] { return too_long_to_follow(patch_name); });
  check_applied(applied, original, original_crc(), crc32_of(made), patch_name, original_name);
  return made;
}

}  // namespace fds
