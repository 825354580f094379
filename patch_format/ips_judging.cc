// The IPS judging: an IPS patch's image looked at side by side, against the
// original and against the same image with its header removed or one added,
// and the sentences that say which side it breaks (patch_format/ips_judging.h).
#include "patch_format/ips_judging.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "patch_format/ips.h"

namespace fds::ips_judging {
namespace {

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

}  // namespace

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

std::string header_advice(const header_variant& variant, const std::string& original_name) {
  const std::string original = shown(original_name);
  return joined({": the patch is for ", original, " ", variant.how,
                 " 16-byte image header; make that image with expander ", variant.option, " ",
                 original, " FIXED and apply the patch to FIXED"});
}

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

}  // namespace fds::ips_judging
