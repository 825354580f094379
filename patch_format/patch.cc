#include "patch_format/patch.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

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

// The parts one after the other. The sentences are put together with it, in
// one call each rather than a chain of temporaries.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// How an image header starts; an image that starts so has one.
constexpr std::string_view kHeaderMark = "FDS\x1a";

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
                                                const std::string& original_name) {
  if (original.size() >= kImageHeaderLength && starts_with(original, kHeaderMark)) {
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
  const std::string original = shown(original_name);
  return joined({": the patch is for ", original, " ", variant.how,
                 " 16-byte image header; make that image with expander ", variant.option, " ",
                 original, " FIXED and apply the patch to FIXED"});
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

// Bytes in two runs, one after the other, read as one: an image with a
// header put before it, or one an IPS patch makes (patch_format/ips.h).
class two_part_source : public byte_source {
 public:
  two_part_source(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second)
      : first_(first), second_(second) {}

  std::uint64_t size() const override { return first_.size() + second_.size(); }
  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    if (offset >= size()) return {};
    const auto from = static_cast<std::size_t>(offset);
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size() - offset));
    if (from + length <= first_.size()) return first_.subspan(from, length);
    if (from >= first_.size()) return second_.subspan(from - first_.size(), length);
    scratch_.assign(first_.begin() + static_cast<std::ptrdiff_t>(from), first_.end());
    scratch_.insert(scratch_.end(), second_.begin(),
                    second_.begin() + static_cast<std::ptrdiff_t>(from + length - first_.size()));
    return scratch_;
  }

 private:
  std::span<const std::uint8_t> first_;
  std::span<const std::uint8_t> second_;
  std::vector<std::uint8_t> scratch_;
};

// What a side holds of its counted files: how many are whole, in order from
// the first (a header block and a data block, each with its block code,
// within the side), and the block where that stops. It stops at the first
// that is not, as a side whose file count says more files than it holds (a
// few real games do) has one in its free space.
struct side_held {
  std::size_t counted = 0;
  std::size_t whole = 0;
  const char* stop = "header";  // the block of file `whole` that is not whole
};
// Nothing when the side's head is not a disk side's.
std::optional<side_held> held_files(std::span<const std::uint8_t> side_bytes) {
  if (!why_not_a_disk_side(side_bytes).empty()) return std::nullopt;
  const side_layout side = read_side(side_bytes);
  side_held held;
  held.counted = side.file_count;
  for (const file_layout& layout : side.files) {
    // A file whose data runs past the side is not held whole.
    const bool cut = side.missing && side.missing->part == side_part::file_data &&
                     side.missing->file_index == held.whole;
    if (layout.header_block_code != kFileHeaderBlockCode) return held;
    if (cut || layout.data_block_code != kFileDataBlockCode) {
      held.stop = "data";
      return held;
    }
    ++held.whole;
  }
  return held;
}

// A side an IPS patch breaks, by number, and the block where: one of the
// side's head, or a file's ("header" or "data").
struct broken_side {
  std::int32_t side = 0;
  const char* block = "its disk information block";
  std::optional<std::size_t> file;
};

// The first side of `source` whose head it holds and `made` breaks, or of
// whose files `made` holds fewer whole than it does, as far as `made` still
// counts them (a file count lowered leaves the files it drops whole);
// nothing when there is none, or the source is no disk image. Only the sides
// the patch reaches are looked at, unless it moves them by a header.
std::optional<broken_side> side_broken(const ips_source& source, const ips_made& made) {
  two_part_source before_source(source.head, source.rest);
  if (!is_disk_image(before_source)) return std::nullopt;
  const image_geometry before = inspect_source(before_source, "");
  two_part_source made_source(made.front, made.tail);
  const bool made_an_image = is_disk_image(made_source);
  const image_geometry after = made_an_image ? inspect_source(made_source, "") : image_geometry{};
  const bool moved = !made_an_image || after.header_in != before.header_in;
  const bool cut = made.size() < source.size();
  for (std::int32_t side = 1; side <= before.side_count; ++side) {
    const std::uint64_t start = side_start(side, before.header_in);
    if (!moved && start + kSideLength <= made.first_change) continue;
    if (!moved && !cut && start >= made.front.size()) break;  // the rest is the source's
    const std::optional<side_held> held = held_files(before_source.read(start, kSideLength));
    if (!held) continue;
    std::span<const std::uint8_t> made_side;
    if (made_an_image && side <= after.side_count) {
      made_side = made_source.read(side_start(side, after.header_in), kSideLength);
    }
    const std::optional<side_held> kept = held_files(made_side);
    if (!kept) {
      return broken_side{
          side, starts_disk_side(made_side) ? "its file-count block" : "its disk information block",
          std::nullopt};
    }
    if (kept->whole < std::min(held->whole, kept->counted)) {
      return broken_side{side, kept->stop, kept->whole};
    }
  }
  return std::nullopt;
}

// True when two images a patch made hold the same bytes.
bool same_bytes(const ips_made& a, const ips_made& b) {
  if (a.size() != b.size()) return false;
  two_part_source first(a.front, a.tail);
  two_part_source second(b.front, b.tail);
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  for (std::uint64_t at = 0; at < a.size(); at += kChunk) {
    const std::span<const std::uint8_t> x = first.read(at, kChunk);
    const std::span<const std::uint8_t> y = second.read(at, kChunk);
    if (!std::equal(x.begin(), x.end(), y.begin(), y.end())) return false;
  }
  return true;
}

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
                        const std::string& patch_name, const std::string& original_name) {
  ips_judgement judged;
  const ips_source source{{}, original};
  judged.made = run_ips(patch, source, patch_name);
  judged.broken = side_broken(source, judged.made);
  judged.writes_header = judged.made.writes_header_mark && starts_with(original, kHeaderMark);
  if (!judged.broken && !judged.writes_header) return judged;
  std::optional<header_variant> variant = other_header_kind(original, original_name);
  if (!variant) return judged;
  const ips_source there = variant->source();
  const ips_made made_there = run_ips(patch, there, patch_name);
  if (side_broken(there, made_there)) return judged;
  // A patch that writes every byte, header and all, makes the same image of
  // either dump: it is for both.
  if (judged.writes_header && !judged.broken && same_bytes(judged.made, made_there)) {
    return judged;
  }
  judged.other = variant;
  return judged;
}

// "N (at BLOCK)", as the sentences name a side broken.
std::string where_broken(const broken_side& broken) {
  const std::string block =
      broken.file ? joined({"file ", std::to_string(*broken.file), "'s ", broken.block, " block"})
                  : broken.block;
  return joined({std::to_string(broken.side), " (at ", block, ")"});
}

std::string breaks_text(const std::string& patch_name, const broken_side& broken,
                        const std::string& original_name) {
  return joined({"Patch ", shown(patch_name), " breaks side ", where_broken(broken), ", which ",
                 shown(original_name), " holds whole"});
}

// The refusal of an IPS patch judged to be for the other kind of dump.
error for_other_dump(const ips_judgement& judged, const std::string& patch_name,
                     const std::string& original_name) {
  const std::string original = shown(original_name);
  const std::string what =
      judged.writes_header
          ? joined({"Patch ", shown(patch_name), " writes an image header over the one ", original,
                    " starts with"})
          : breaks_text(patch_name, *judged.broken, original_name);
  return error(joined({what, ": an IPS patch holds no checksums, and this one was not made for ",
                       original, " as it is", header_advice(*judged.other, original_name)}));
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
  if (format == patch_format::bps) return make_bps(original, copy, get);  // checked as made
  // Applied to the other kind of dump, a patch that adds or drops the header
  // makes a broken game, and nothing in it can tell.
  const bool header_before = starts_with(original, kHeaderMark);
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
    applied.image.append(applied.ips_image);
    applied.image.append(judged.made.tail);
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
                                      const std::string& original_name, std::string* warning) {
  std::optional<std::uint32_t> crc;
  const auto original_crc = [&] {
    if (!crc) crc = crc32_of(original);
    return *crc;
  };
  applied_patch applied = run_patch(patch, original, patch_name, original_name, original_crc);
  if (warning) *warning = applied.warning;
  std::vector<std::uint8_t> made =
      applied.image.joined([&] { return too_long_to_follow(patch_name); });
  if (!applied.bps) return made;
  check_applied(applied, original, original_crc(), crc32_of(made), patch_name, original_name);
  return made;
}

}  // namespace fds
