/*
 * Picks the encoder or applier by format and surrounds it with the checks that need both images.
 * Making goes through make_patch, which judges its own IPS patches just as applying would.
 * Applying is run_patch first, then writing the image out, then check_applied with the CRC-32 of
 * what was written; apply_patch does all three in that order. The `bps` header kept in
 * applied_patch carries the recorded checksums from the first step to the last, and where it is
 * empty, as for IPS, there is nothing to hold the image against.
 */
#include "patch_format/patch.h"

#include <algorithm>
#include <optional>

#include "common/crc32.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "disk_format/qd_image.h"
#include "patch_format/bps.h"
#include "patch_format/ips.h"
#include "patch_format/ips_judging.h"
#include "patch_format/ups.h"

namespace fds {
namespace {

using ips_judging::breaks_text;
using ips_judging::broken_side;
using ips_judging::for_other_dump;
using ips_judging::header_advice;
using ips_judging::header_variant;
using ips_judging::ips_judgement;
using ips_judging::joined;
using ips_judging::judge_ips;
using ips_judging::kHeaderMark;
using ips_judging::other_header_kind;
using ips_judging::starts_with;
using ips_judging::where_broken;

std::string bytes_text(std::uint64_t count) { return counted(count, "byte", "bytes"); }

// The refusal of a BPS or UPS patch whose source is not `original`; a UPS
// patch (`both_ways`) is not for its target either.
error other_source(const bps_header& header, std::span<const std::uint8_t> original,
                   std::uint32_t original_crc, const std::string& patch_name,
                   const std::string& original_name, bool both_ways = false) {
  // Each refusal below starts with this line, so both checksums and sizes are named even where
  // nothing more can be said about the original.
  const std::string line =
      "Patch " + shown(patch_name) + " is for an image of CRC-32 " + crc_text(header.source_crc) +
      " and " + bytes_text(header.source_size) +
      (both_ways ? ", or backwards for one of CRC-32 " + crc_text(header.target_crc) + " and " +
                       bytes_text(header.target_size)
                 : "") +
      ", not for " + shown(original_name) + ", of CRC-32 " + crc_text(original_crc) + " and " +
      bytes_text(original.size());
  // The patch's source sizes rule out most images before a CRC is taken.
  const auto may_fit = [&](std::uint64_t size) {
    // Adding the header length on one side or the other, rather than subtracting it, keeps an
    // original shorter than a header from wrapping below zero. With a 16-byte header, an original
    // of 1000 bytes may fit a patch for 1016 or for 984.
    return original.size() + kImageHeaderLength == size ||
           original.size() == size + kImageHeaderLength;
  };
  if (may_fit(header.source_size) || (both_ways && may_fit(header.target_size))) {
    const std::optional<header_variant> variant = other_header_kind(original, original_name);
    // The sizes are compared before crc() runs over the whole variant, and an original with no
    // other kind of dump fits nothing.
    const auto fits = [&](std::uint64_t size, std::uint32_t crc) {
      return variant && variant->size() == size && variant->crc() == crc;
    };
    if (fits(header.source_size, header.source_crc) ||
        (both_ways && fits(header.target_size, header.target_crc))) {
      // `variant` holds a value here, since `fits` is false without one.
      return error(line + header_advice(*variant, original_name));
    }
  }
  span_source source(original);
  if (looks_like_qd(source)) return error(line + "; " + qd_given(original_name).what());
  return error(line);
}

}  // namespace

std::optional<patch_format> format_by_name(const std::string& name) {
  // A shorter name would make size() - 4 wrap round, and substr would throw instead of the name
  // simply having no format.
  if (name.size() < 4) return std::nullopt;
  std::string extension = name.substr(name.size() - 4);
  // Only A to Z are folded, by hand: the result does not hang on the locale, and bytes of
  // non-ASCII names pass unchanged.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (extension == ".bps") return patch_format::bps;
  if (extension == ".ips") return patch_format::ips;
  if (extension == ".ups") return patch_format::ups;
  return std::nullopt;
}

std::vector<std::uint8_t> make_patch(patch_format format, std::span<const std::uint8_t> original,
                                     std::span<const std::uint8_t> copy,
                                     const std::string& copy_name,
                                     const std::function<image_checksums()>& checksums) {
  // An oversized copy is refused before its checksums are asked for or any encoding starts.
  if (format == patch_format::bps) check_bps_target_size(copy.size(), copy_name);
  // `checksums` is called once at most, and only when make_bps asks. The IPS path never asks, so a
  // caller may pass an empty function there.
  std::optional<image_checksums> known;
  const auto get = [&] {
    if (!known) known = checksums();
    return *known;
  };
  if (format == patch_format::bps) return make_bps(original, copy, get);  // checked as made
  // Not made here, so that the page, which makes BPS and IPS patches alone,
  // does not carry the UPS encoder (patch_format/ups.h).
  if (format == patch_format::ups) throw error("A UPS patch is made by make_ups");
  // Applied to the other kind of dump, a patch that adds or drops the header
  // makes a broken game, and nothing in it can tell.
  const bool header_before = starts_with(original, kHeaderMark);
  // Only a difference between the two is refused. An image shorter than the mark counts as having
  // no header.
  if (header_before != starts_with(copy, kHeaderMark)) {
    const std::string copy_shown = shown(copy_name);
    throw error(joined(
        {"An IPS patch cannot ", header_before ? "drop the image header" : "add an image header",
         ", as ", copy_shown, header_before ? " does from the original" : " does to the original",
         ": make the copy ",
         header_before ? "with one (expander --header " : "without one (expander --no-header ",
         copy_shown,
         " FIXED) and patch to FIXED, or make a .bps patch, whose checksums tell the two dumps "
         "apart"}));
  }
  std::vector<std::uint8_t> patch = make_ips(original, copy, copy_name);
  // The patch is tried on the original before anything else is judged, so the judgement below is
  // about a patch known to give the copy.
  if (!ips_gives(patch, original, copy)) throw not_made();
  // --apply takes the patch for one made for the other kind of dump where it
  // breaks a side that dump keeps whole: such a patch is not made.
  const ips_judgement judged = judge_ips(patch, original, "", "the original");
  if (judged.other) {
    // The header's first bytes are the same in both, so no record writes
    // them: a side is what it breaks (side 0 would say it is not).
    const broken_side broken = judged.broken.value_or(broken_side{});
    throw error(
        joined({"An IPS patch from the original to ", shown(copy_name),
                " would be refused on the original itself: it breaks side ", where_broken(broken),
                ", which the original holds whole, and leaves every side whole on the "
                "original ",
                judged.other->how,
                " 16-byte image header, as a patch made for that dump would: make a .bps "
                "patch, whose checksums tell the two dumps apart"}));
  }
  return patch;
}

// Bytes shorter than a magic, none at all included, do not match it.
std::optional<patch_format> format_by_contents(std::span<const std::uint8_t> front) {
  if (starts_with(front, kBpsMagic)) return patch_format::bps;
  if (starts_with(front, kIpsMagic)) return patch_format::ips;
  if (starts_with(front, kUpsMagic)) return patch_format::ups;
  return std::nullopt;
}

// How much is checked on return differs by format: a UPS patch has had its original's size and
// CRC-32 compared, a BPS patch only the size. `original_crc` is called for each UPS patch, for a
// BPS patch only when something went wrong, and never for IPS.
applied_patch run_patch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> original,
                        const std::string& patch_name, const std::string& original_name,
                        const std::function<std::uint32_t()>& original_crc) {
  applied_patch applied;
  const std::optional<patch_format> format = format_by_contents(patch);
  if (format == patch_format::ips) {
    ips_judgement judged = judge_ips(patch, original, patch_name, original_name);
    if (judged.other) throw for_other_dump(judged, patch_name, original_name);
    if (judged.broken) {
      const std::optional<header_variant> variant = other_header_kind(original, original_name);
      applied.warning = joined({breaks_text(patch_name, *judged.broken, original_name),
                                ": an IPS patch holds no checksums, and this one breaks a side of ",
                                shown(original_name), " ", variant ? variant->how : "with a",
                                " 16-byte image header too, so it is applied as it is"});
    }
    // The vector's bytes stay where they are when the result is moved.
    applied.ips_image = std::move(judged.made.front);
    // The pieces point into applied.ips_image, so they are added after the move. A copy of
    // `applied` would still point into the first one's bytes.
    applied.image.append(applied.ips_image);
    applied.image.append(judged.made.tail);
    return applied;
  }
  if (!format) {
    throw error("Not a patch: " + shown(patch_name) +
                " starts neither with BPS1 (a BPS patch), PATCH (an IPS patch) nor UPS1 (a UPS "
                "patch)");
  }
  if (format == patch_format::ups) {
    // Either image of the patch gives the other: which one the original is,
    // its size and CRC-32 tell.
    bps_header header = read_ups_header(patch, patch_name);
    const std::uint32_t crc = original_crc();
    // Forwards is tried first, so a patch whose two images are the same runs forwards and without
    // a warning.
    if (original.size() != header.source_size || crc != header.source_crc) {
      if (original.size() != header.target_size || crc != header.target_crc) {
        throw other_source(header, original, crc, patch_name, original_name, true);
      }
      // After the swap, source means the original given, whichever way the patch runs. A patch
      // from 100 bytes to 120, given the 120-byte image, goes on as one from 120 to 100, and
      // check_applied needs no case of its own.
      std::swap(header.source_size, header.target_size);
      std::swap(header.source_crc, header.target_crc);
      applied.backwards = true;
      applied.warning = "Patch " + shown(patch_name) +
                        " is applied backwards: " + shown(original_name) +
                        " is the image it makes, so the copy is the image it is made from";
    }
    // The image's pieces point into ups_bytes, so the two stay together in `applied`.
    applied.image = run_ups(patch, original, header, applied.ups_bytes, patch_name);
    applied.bps = header;
    return applied;
  }
  const bps_header header = read_bps_header(patch, patch_name);
  // A wrong size settles it without running the patch; the CRC-32 is then taken for the sentence
  // alone.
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
    // The original is the right one, so run_bps's own error stands.
    throw;
  }
  applied.bps = header;
  return applied;
}

void check_applied(const applied_patch& applied, std::span<const std::uint8_t> original,
                   std::uint32_t original_crc, std::uint32_t image_crc,
                   const std::string& patch_name, const std::string& original_name) {
  if (!applied.bps) return;
  // The original comes first: run on the wrong one, a patch makes a wrong image too, and the
  // refusal should name the cause.
  if (original_crc != applied.bps->source_crc) {
    throw other_source(*applied.bps, original, original_crc, patch_name, original_name);
  }
  if (image_crc != applied.bps->target_crc) throw wrong_target(patch_name, image_crc, *applied.bps);
}

std::vector<std::uint8_t> apply_patch(std::span<const std::uint8_t> patch,
                                      std::span<const std::uint8_t> original,
                                      const std::string& patch_name,
                                      const std::string& original_name, std::string* warning) {
  // Kept for the second use: a UPS patch asks for it in run_patch and again for check_applied.
  std::optional<std::uint32_t> crc;
  const auto original_crc = [&] {
    if (!crc) crc = crc32_of(original);
    return *crc;
  };
  applied_patch applied = run_patch(patch, original, patch_name, original_name, original_crc);
  // Set before the checks below, and emptied where run_patch had nothing to warn of.
  if (warning) *warning = applied.warning;
  std::vector<std::uint8_t> made =
      applied.image.joined([&] { return too_long_to_follow(patch_name); });
  // Returning here spares an IPS patch both CRC-32 passes.
  if (!applied.bps) return made;
  check_applied(applied, original, original_crc(), crc32_of(made), patch_name, original_name);
  return made;
}

}  // namespace fds
