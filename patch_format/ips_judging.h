// What the IPS judging shares with the rest of the patches: the image with
// its header removed or one added, the side an IPS patch breaks, and the
// judgement of an IPS patch by what it does to the original, since it holds
// no checksums; with the few helpers the refusals are put together with.
// Internal to patch_format/.
#ifndef PATCH_FORMAT_IPS_JUDGING_H_
#define PATCH_FORMAT_IPS_JUDGING_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/crc32.h"
#include "common/error.h"
#include "disk_format/disk_layout.h"
#include "patch_format/ips.h"

namespace fds::ips_judging {

inline bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// The parts one after the other. The sentences are put together with it, in
// one call each rather than a chain of temporaries.
inline std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// How an image header starts; an image that starts so has one.
inline constexpr std::string_view kHeaderMark = "FDS\x1a";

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
  // Valid while the variant is.
  ips_source source() const {
    return {added ? std::span<const std::uint8_t>(*added) : std::span<const std::uint8_t>(), rest};
  }
};
std::optional<header_variant> other_header_kind(std::span<const std::uint8_t> original,
                                                const std::string& original_name);

// What a refusal adds when the patch is for `original` with the other kind
// of header: which, and the command that makes that image.
std::string header_advice(const header_variant& variant, const std::string& original_name);

// A side an IPS patch breaks, by number, and the block where: one of the
// side's head, or a file's ("header" or "data").
struct broken_side {
  std::int32_t side = 0;
  const char* block = "its disk information block";
  std::optional<std::size_t> file;
};

// An IPS patch's image, judged by what it does to the original: the patch
// holds no checksums, and one made for the other kind of dump shows as one
// that writes an image header over the original's own, or that breaks a
// side of it while on the other kind of dump it leaves every side whole.
struct ips_judgement {
  ips_made made;
  std::optional<broken_side> broken;
  bool writes_header = false;
  // The dump the patch is for, where the image shows it is for another.
  std::optional<header_variant> other;
};
ips_judgement judge_ips(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> original,
                        const std::string& patch_name, const std::string& original_name);

// "N (at BLOCK)", as the sentences name a side broken.
std::string where_broken(const broken_side& broken);

std::string breaks_text(const std::string& patch_name, const broken_side& broken,
                        const std::string& original_name);

// The refusal of an IPS patch judged to be for the other kind of dump.
error for_other_dump(const ips_judgement& judged, const std::string& patch_name,
                     const std::string& original_name);

}  // namespace fds::ips_judging

#endif  // PATCH_FORMAT_IPS_JUDGING_H_
