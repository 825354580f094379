/*
 * Checks a copy against the original it should expand, and gathers what differs in one
 * verification. The copy's length decides whether it has an image header and where its sides
 * start; a length that fits neither case ends the check before any side. Each side of the original
 * is then laid out and either compared whole with its rebuild, or walked block by block with the
 * new contents asked for beforehand. Differences go through one collector, which counts them all
 * and limits how many are shown. The walk takes its place in the copy from the copy's own size
 * fields, so each block must be checked to fit before it is read.
 */
#include "inspection/verify.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/qd_image.h"
#include "disk_format/side_rewriter.h"
#include "inspection/image_report.h"

namespace fds {
namespace {

// The first byte at which `copy` is not `expected` followed by zero bytes, or
// nothing when it is.
std::optional<std::size_t> first_other_byte(std::span<const std::uint8_t> copy,
                                            std::span<const std::uint8_t> expected) {
  // A copy shorter than `expected` is compared only as far as it goes, and its missing end is not
  // reported: callers who care compare the lengths too. With copy 01 02 00 05 and expected 01 02,
  // the first two bytes match, the rest is 00 05, and the result is 2 + 1 = 3.
  const std::size_t common = std::min(copy.size(), expected.size());
  // The length is tested first because an empty span may have a null pointer, which memcmp must
  // not be given even for no bytes. The position is searched for only once the blocks are known to
  // differ, so equal data costs one memcmp.
  if (common > 0 && std::memcmp(copy.data(), expected.data(), common) != 0) {
    const auto [differs, _] = std::mismatch(
        copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(common), expected.begin());
    return static_cast<std::size_t>(differs - copy.begin());
  }
  const auto rest = copy.subspan(common);
  // No run compared here is longer than a side.
  if (rest.empty() || std::memcmp(rest.data(), kZeroSide.data(), rest.size()) == 0) {
    return std::nullopt;
  }
  const auto other = std::find_if(rest.begin(), rest.end(), [](std::uint8_t b) { return b != 0; });
  return common + static_cast<std::size_t>(other - rest.begin());
}

std::string side_number(std::int32_t side) {
  return hex_text(static_cast<std::uint32_t>(side)).str();
}

// Collects the differences as the walk finds them: every one is counted, the
// first few of each side are kept to show. Their text is put together only
// for those kept.
class findings {
 public:
  // Keeps a reference: `result` must outlive the collector.
  explicit findings(verification& result) : result_(result) {}

  // Until the first call the side is 0, which puts differences in the image header or length on
  // the image as a whole.
  void begin_side(std::int32_t side) { side_ = side; }

  // Notes a difference; `what` gives its text.
  template <typename Text>
  void note(Text what, std::optional<std::uint64_t> at, std::uint64_t copy_at,
            bool ends_side = false) {
    ++result_.differences_found;
    // Looking at the last tally alone is enough because sides are begun in rising order, each
    // once. A side without differences gets no tally.
    if (result_.sides.empty() || result_.sides.back().side != side_) {
      result_.sides.push_back({side_, 0, 0});
    }
    side_differences& tally = result_.sides.back();
    ++tally.found;
    // Set before the limits are applied, so a side cut short counts as such even when its
    // difference is not shown.
    if (ends_side) result_.compared_whole = false;
    // Side 0 is bound only by the limit for the whole image. Four sides with 20 differences each
    // show 16 apiece and fill the 64; a fifth side still gets its tally, with `shown` left at 0.
    if (result_.differences.size() < kDifferencesShown &&
        (side_ == 0 || tally.shown < kDifferencesShownPerSide)) {
      ++tally.shown;
      // `what` runs before note returns, so callers may capture their locals by reference.
      result_.differences.push_back({side_, what(), at, copy_at, ends_side});
    }
  }

  // Includes differences not shown, so that compare_file can tell from a rise whether its file
  // added one.
  std::uint64_t count() const { return result_.differences_found; }

 private:
  verification& result_;
  std::int32_t side_ = 0;
};

// One side of both images, walked together: the original's layout, the
// copy's size fields.
class side_walk {
 public:
  // Borrows everything but the numbers and the text, so the arguments must stay alive until walk()
  // is done. `start` and `copy_start` turn offsets in a side into offsets in each image.
  side_walk(findings& found, verification& result, std::int32_t side,
            std::span<const std::uint8_t> original, std::uint64_t start, const side_layout& layout,
            std::span<const std::uint8_t> copy, std::uint64_t copy_start,
            const std::vector<std::optional<std::span<const std::uint8_t>>>& contents)
      : found_(found),
        result_(result),
        side_(side),
        original_(original),
        start_(start),
        layout_(layout),
        copy_(copy),
        copy_start_(copy_start),
        contents_(contents),
        in_side_(" of side " + side_number(side)) {}

  // Goes through the side in the order it is stored: head, counted files, files behind them, free
  // space. `out` is the place in the copy and runs ahead of the original's offsets once a file has
  // grown, so the two are kept apart throughout.
  void walk() {
    if (!compare_head()) return;
    std::uint32_t out = kSideHeadLength;  // in the copy's side
    for (std::uint32_t index = 0; index < layout_.files.size(); ++index) {
      if (!compare_file(index, out)) return;
    }
    // The files behind the counted ones stand behind them in the copy, as
    // they are.
    const std::uint32_t carried = layout_.carried_end - layout_.end_offset;
    if (carried > 0) {
      // Tested before the subspan, which must not reach past the side. If grown files have moved
      // `out` to 65000, 600 carried bytes would end at 65600, beyond the 65500 of a side.
      if (out + carried > kSideLength) {
        found_.note(
            [&] {
              return "the files behind the counted files" + in_side_ + " lie beyond the side's end";
            },
            start_ + layout_.end_offset, copy_start_ + out, true);
        return;
      }
      const auto carried_copy = copy_.subspan(out, carried);
      if (const auto i =
              first_other_byte(carried_copy, original_.subspan(layout_.end_offset, carried))) {
        found_.note(
            [&] { return "a byte of the files behind the counted files" + in_side_ + " differs"; },
            start_ + layout_.end_offset + *i, copy_start_ + out + *i);
      }
      out += carried;
    }
    // With nothing expected, every byte left must be zero. Only the first that is not is noted,
    // however many follow.
    if (const auto i = first_other_byte(copy_.subspan(out), {})) {
      found_.note([&] { return "the free space" + in_side_ + " is not zero"; },
                  start_ + layout_.carried_end + *i, copy_start_ + out + *i);
    }
  }

 private:
  // The disk information and file-count blocks; false when the file counts
  // differ, and the copy's files cannot be matched with the original's.
  bool compare_head() {
    const auto head = original_.first(kSideHeadLength);
    const auto copy_head = copy_.first(kSideHeadLength);
    const auto i = first_other_byte(copy_head, head);
    if (!i) return true;
    // Worked out apart from `i`, which is only the first difference: if a byte of the disk
    // information and the file count both differ, one difference is noted, at the earlier byte,
    // and it still ends the side.
    const bool counts_differ = !std::equal(head.begin() + kFileCountBlockOffset, head.end(),
                                           copy_head.begin() + kFileCountBlockOffset);
    found_.note(
        [&] {
          return "a byte of the disk information and file-count blocks" + in_side_ + " differs";
        },
        start_ + *i, copy_start_ + *i, counts_differ);
    return !counts_differ;
  }

  // Counted file `index`, at `out` in the copy's side; moves `out` behind it.
  // False when the copy's side cannot be followed past it.
  bool compare_file(std::uint32_t index, std::uint32_t& out) {
    const file_layout& file = layout_.files[index];
    const std::uint64_t at = start_ + file.header_offset;
    const std::uint64_t copy_at = copy_start_ + out;
    const std::string what = "file " + hex_text(index) + in_side_;
    // Remembered so that the file can be marked as differing at the end, whichever checks noted
    // something.
    const std::uint64_t before = found_.count();
    // For the exits where the walk of this side stops, each just after a note. Such a file is
    // counted as differing but gets no entry in `files`, which is filled only once its data is
    // known to fit.
    const auto ends = [&] {
      ++result_.files_differing;
      return false;
    };
    // Makes the header and the data block code readable below. Blocks that end exactly at the
    // side's end pass, as an empty file may stand there.
    if (out + kFileBlocksLength > kSideLength) {
      found_.note([&] { return what + " lies beyond the side's end"; }, at, copy_at, true);
      return ends();
    }
    const auto header = original_.subspan(file.header_offset, kFileHeaderLength);
    const auto copy_header = copy_.subspan(out, kFileHeaderLength);
    // Without the right code the bytes here are no file header, and the size field that leads to
    // the next file means nothing.
    if (copy_header[0] != header[0]) {
      found_.note(
          [&] {
            return what + "'s header block code is " + hex_text(copy_header[0]) + ", not " +
                   hex_text(header[0]);
          },
          at, copy_at, true);
      return ends();
    }
    const std::uint16_t size = get_le16(copy_header, kFileSizeOffset);
    // Starts behind the block code, already checked, and stops before the size, which may rightly
    // differ. `i` therefore counts from byte 1 of the header, hence the `1 +` in both offsets.
    if (const auto i = first_other_byte(copy_header.subspan(1, kFileSizeOffset - 1),
                                        header.subspan(1, kFileSizeOffset - 1))) {
      found_.note([&] { return header_difference(index, copy_header, what); }, at + 1 + *i,
                  copy_at + 1 + *i);
    }
    const std::optional<std::span<const std::uint8_t>>& given = contents_[index];
    const bool given_fits = given && given->size() <= kLargestFileSize;
    // New contents of 900 for a file stored with 800 (both hex) call for size 900; new contents of
    // 100 leave it at 800, with zero bytes behind them. The 0 for contents that do not fit is
    // never compared with anything.
    const std::uint32_t expected_size =
        given_fits ? std::max<std::uint32_t>(file.stored_size, given->size()) : 0;
    // Contents too large for a file leave no size or data to expect, so neither is compared with
    // them; the walk goes on by the copy's size.
    if (given && !given_fits) {
      found_.note(
          [&] {
            return "the new contents of " + what + " are " + hex_and_decimal(given->size()) +
                   " bytes long, above " + hex_and_decimal(kLargestFileSize) +
                   ", the largest size a file can have";
          },
          std::nullopt, copy_at);
    } else if (given_fits && size != expected_size) {
      found_.note(
          [&] {
            return what + "'s size " + hex_and_decimal(size) + " is not " +
                   hex_and_decimal(expected_size) +
                   ", the larger of its stored size and its new contents' length";
          },
          at + kFileSizeOffset, copy_at + kFileSizeOffset);
    } else if (!given && size < file.stored_size) {
      // A file that keeps its own contents may grow by any amount, so only a size below the stored
      // one is a difference.
      found_.note(
          [&] {
            return what + "'s size " + hex_and_decimal(size) + " is below its stored size " +
                   hex_and_decimal(file.stored_size);
          },
          at + kFileSizeOffset, copy_at + kFileSizeOffset);
    }
    if (copy_header[kFileKindOffset] != header[kFileKindOffset]) {
      found_.note([&] { return "a byte of " + what + "'s kind differs"; }, at + kFileKindOffset,
                  copy_at + kFileKindOffset);
    }
    const std::uint8_t code = copy_[out + kFileHeaderLength];
    // Noted without ending the side: the size field still tells where the next file starts.
    if (code != kFileDataBlockCode) {
      found_.note([&] { return what + "'s data block code is " + hex_text(code) + ", not 4"; },
                  at + kFileHeaderLength, copy_at + kFileHeaderLength);
    }
    // Has to come before the data is taken with subspan, since `size` is whatever the copy says.
    if (out + kFileBlocksLength + size > kSideLength) {
      found_.note([&] { return what + "'s data runs past the side's end"; }, at, copy_at, true);
      return ends();
    }

    // The reference stays valid to the end of the method, since note() adds to other vectors and
    // not to `files`.
    verified_file& verified = result_.files.emplace_back();
    verified.side = side_;
    verified.index = index;
    std::copy_n(header.begin() + kFileNameOffset, kFileNameLength, verified.name.begin());
    verified.from = file.stored_size;
    verified.to = size;
    verified.contents_given = given.has_value();
    const auto data = copy_.subspan(out + kFileBlocksLength, size);
    const auto stored = original_.subspan(file.data_offset(), file.stored_size);
    // Compared even when new contents were given, because `data_kept` is reported for those files
    // as well.
    const std::optional<std::size_t> other = first_other_byte(data, stored);
    // The size is needed too: a copy cut from 800 to 700 bytes that match gives no `other`, yet
    // has lost data.
    verified.data_kept = !other && size >= file.stored_size;
    const std::uint64_t data_at = start_ + file.data_offset();
    const std::uint64_t copy_data_at = copy_at + kFileBlocksLength;
    if (given_fits) {
      const std::optional<std::size_t> not_given = first_other_byte(data, *given);
      verified.as_given = !not_given && size == expected_size;
      // The position tells the two cases apart. With 100 bytes of new contents in a file of 800, a
      // wrong byte at 50 lies in the contents, and one at 180 in the room behind them, which must
      // be zero.
      if (not_given && *not_given < given->size()) {
        found_.note(
            [&] {
              return what + "'s data differs from its new contents at their byte " +
                     hex_and_decimal(static_cast<std::int64_t>(*not_given));
            },
            std::nullopt, copy_data_at + *not_given);
      } else if (not_given) {
        found_.note([&] { return "the room behind " + what + "'s new contents is not zero"; },
                    std::nullopt, copy_data_at + *not_given);
      }
    } else if (!given && other && *other < file.stored_size) {
      // The same split for a file that keeps its own data: below the stored size a data byte was
      // changed, from there on the room it grew by is not zero.
      found_.note([&] { return "a byte of " + what + "'s data differs"; }, data_at + *other,
                  copy_data_at + *other);
    } else if (!given && other) {
      found_.note([&] { return "the room " + what + " grew by is not zero"; }, data_at + *other,
                  copy_data_at + *other);
    }
    verified.differs = found_.count() != before;
    if (verified.differs) ++result_.files_differing;
    // Moves by the copy's size even when that size was noted as wrong, so the next file is looked
    // for where the copy puts it.
    out += kFileBlocksLength + size;
    return true;
  }

  // What differs in file `index`'s header block, its size and kind aside:
  // where the copy holds another file's header block there, the files are
  // not in their order.
  std::string header_difference(std::uint32_t index, std::span<const std::uint8_t> copy_header,
                                const std::string& what) const {
    // Compares everything before the size field, block code included. If files 0 and 1 are
    // swapped, file 0 is said to hold the header of file 1. Where several headers match, the
    // lowest index is named.
    for (std::uint32_t other = 0; other < layout_.files.size(); ++other) {
      const auto header = original_.subspan(layout_.files[other].header_offset, kFileHeaderLength);
      if (other != index &&
          std::equal(header.begin(), header.begin() + kFileSizeOffset, copy_header.begin())) {
        return what + " holds the header block of file " + hex_text(other) + " (" +
               printable(header.subspan(kFileNameOffset, kFileNameLength)) +
               "): the files are not in the original's order";
      }
    }
    return "a byte of " + what + "'s header block differs";
  }

  findings& found_;
  verification& result_;
  std::int32_t side_;
  std::span<const std::uint8_t> original_;  // from the side's start
  std::uint64_t start_;
  const side_layout& layout_;
  std::span<const std::uint8_t> copy_;  // the copy's side, kSideLength bytes
  std::uint64_t copy_start_;
  // One entry for each counted file of the layout, as compare_file indexes it unchecked.
  const std::vector<std::optional<std::span<const std::uint8_t>>>& contents_;
  std::string in_side_;
};

}  // namespace

// Throws for an original that cannot be used, while anything wrong with the copy becomes a
// difference in the result.
verification verify_expansion(byte_source& original, byte_source& copy, const std::string& name,
                              edited_contents* edited) {
  if (original.size() > kLargestImage.bytes) throw too_large(name, kLargestImage.text);
  const image_geometry geometry = inspect_source(original, name);
  if (looks_like_qd(original)) throw qd_given(name);
  // Nothing in a file that holds no disk side is an expansion of it.
  if (!holds_a_disk_side(original, geometry)) throw no_disk_side(name, geometry);

  verification result;
  result.contents_given = edited != nullptr;
  if (edited) edited->begin_image(geometry.side_count);
  findings found(result);
  // Widened before multiplying, so the product is reckoned in 64 bits. Two sides make 131000
  // bytes.
  const std::uint64_t sides_length = std::uint64_t{kSideLength} * geometry.side_count;
  // The expander writes its own header, or none; the original's own header
  // says nothing of the copy's, since --header and --no-header choose.
  if (copy.size() == sides_length + kImageHeaderLength) {
    result.copy_has_header = true;
    const auto header = make_image_header(geometry.side_count);
    const auto copy_header = copy.read(0, kImageHeaderLength);
    if (const auto i = first_other_byte(copy_header, header)) {
      found.note(
          [&] {
            return std::string("the image header is not the one the expander writes (byte ") +
                   hex_text(*i) + " is " + hex_text(copy_header[*i]) + ", not " +
                   hex_text(header[*i]) + ")";
          },
          *i, *i);
    }
  } else if (copy.size() != sides_length) {
    // Places the difference where the shorter of the two images ends.
    const std::uint64_t at = std::min<std::uint64_t>(original.size(), copy.size());
    found.note(
        [&] {
          return "the copy is " + hex_and_decimal(static_cast<std::int64_t>(copy.size())) +
                 " bytes long, not " + hex_and_decimal(static_cast<std::int64_t>(sides_length)) +
                 " or " +
                 hex_and_decimal(static_cast<std::int64_t>(sides_length + kImageHeaderLength)) +
                 " (" + count_text(static_cast<std::uint32_t>(geometry.side_count)) +
                 (geometry.side_count == 1 ? " side" : " sides") + " of ffdc)";
        },
        at, at);
    // With another length the places of the sides are unknown, so no side is begun and `files`
    // stays empty.
    result.compared_whole = false;
    return result;
  }

  std::vector<std::optional<std::span<const std::uint8_t>>> contents;
  for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
    found.begin_side(side);
    const std::uint64_t start = side_start(side, geometry.header_in);
    const walked_side walked = walk_side(original, start);
    const side_layout& layout = walked.layout;
    // An original cut short is an error, not a difference. Past this point the walk can rely on
    // the blocks its layout names.
    if (layout.missing) throw past_end(side, *layout.missing, start, original.size());
    // Clears the previous side's contents, whose bytes need not be valid any longer.
    contents.assign(layout.files.size(), std::nullopt);
    const std::uint64_t copy_start = side_start(side, result.copy_has_header);
    if (edited) {
      // The order is the one edited_contents promises: the side begins, then its rebuild is asked
      // for, and only without one are its files asked about.
      edited->begin_side(side, layout, walked.bytes);
      if (const std::optional<std::span<const std::uint8_t>> rebuilt = edited->rebuilt_side(side)) {
        // A side rebuilt from its manifest is its rebuild, byte for byte.
        result.rebuilt_sides.push_back(side);
        const std::span<const std::uint8_t> copy_side = copy.read(copy_start, kSideLength);
        const std::optional<std::size_t> at = first_other_byte(copy_side, *rebuilt);
        if (at) {
          // Ends the side because only the first differing byte is looked for.
          found.note(
              [&] {
                return "side " + hex_text(static_cast<std::uint32_t>(side)).str() +
                       " is not the side its manifest rebuilds: side offset " +
                       hex_text(*at).str() + " differs";
              },
              std::nullopt, copy_start + *at, true);
        }
        // The files are taken over as given, but judged by the side as a whole: one wrong byte
        // anywhere in it clears `as_given` for all of them.
        rebuilt_contents taken = edited->rebuilt_files(side);
        for (verified_file& file : taken.files) {
          file.as_given = !at;
          result.files.push_back(file);
        }
        result.files_added += taken.added;
        continue;
      }
      // All files are asked about before the walk starts, so their contents must be valid
      // together.
      for (std::uint32_t index = 0; index < layout.files.size(); ++index) {
        contents[index] = edited->contents(side, index);
      }
    }
    side_walk(found, result, side, walked.bytes, start, layout, copy.read(copy_start, kSideLength),
              copy_start, contents)
        .walk();
  }
  return result;
}

// For images already in memory. The result holds no view of either, so it may outlive both.
verification verify_expansion(std::span<const std::uint8_t> original,
                              std::span<const std::uint8_t> copy, const std::string& name,
                              edited_contents* edited) {
  span_source original_source(original);
  span_source copy_source(copy);
  return verify_expansion(original_source, copy_source, name, edited);
}

}  // namespace fds
