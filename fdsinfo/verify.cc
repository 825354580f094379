/*
 * Checks, byte by byte, that a copy holds the same disk sides as an original with only the file
 * sizes raised, and puts the outcome into words. verify_expansion first settles the copy's length
 * and image header, then walks the sides with two positions: the original's comes from its parsed
 * layout, the copy's from the sizes found in the copy itself. A comparison holds the bytes of the
 * side in hand and appends to the verification it was given. The first difference on a side ends
 * that side, and the next side starts afresh at its fixed place. describe turns the finished
 * verification into text.
 */
#include "fdsinfo/verify.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"
#include "disk_format/disk_layout.h"
#include "disk_format/side_rewriter.h"
#include "inspection/image_report.h"

namespace fds {
namespace {

// The walk of both images, side by side, collecting what differs. Offsets are
// from the start of each image; the bytes compared are those of the side
// being walked in each.
class comparison {
 public:
  explicit comparison(verification& result) : result_(result) {}

  // Asked only between sides. The header adds at most one difference and so does a side, so the
  // list stops exactly at kDifferencesShown: a bad header and four bad sides fill it.
  bool full() const { return result_.differences.size() >= kDifferencesShown; }

  // The side being compared: its bytes in the original from `at`, its bytes
  // in the copy from `copy_at`.
  void set_side(std::span<const std::uint8_t> original, std::uint64_t at,
                std::span<const std::uint8_t> copy, std::uint64_t copy_at) {
    // Only views are kept, so the bytes behind both spans must stay alive until the side is done.
    // This must run before copy_byte, same or zeros, which subtract these start offsets to index
    // into the side.
    original_ = original;
    original_at_ = at;
    copy_ = copy;
    copy_at_ = copy_at;
  }

  // Notes `what` at offsets `at` and `copy_at`; false, so that the caller
  // stops walking the side.
  bool differ(std::string what, std::uint64_t at, std::uint64_t copy_at) {
    result_.differences.push_back({std::move(what), at, copy_at});
    return false;
  }

  // Takes an offset from the start of the copy, not of the side, and checks no range: the caller
  // first makes sure that the byte lies in the side.
  std::uint8_t copy_byte(std::uint64_t copy_at) const { return copy_[copy_at - copy_at_]; }

  // The `length` bytes at `at` and `copy_at` are the same.
  bool same(const std::string& what, std::uint64_t at, std::uint64_t copy_at,
            std::uint64_t length) {
    // subspan does not check its range, so both runs must lie within the side being compared.
    const auto original = original_.subspan(at - original_at_, length);
    const auto copy = copy_.subspan(copy_at - copy_at_, length);
    if (std::memcmp(original.data(), copy.data(), original.size()) == 0) return true;
    const auto [differs, _] = std::mismatch(original.begin(), original.end(), copy.begin());
    if (differs == original.end()) return true;
    // The same distance is added to both starts: runs at 100 and 300 that first differ at their
    // sixth byte give i = 5 and the offsets 105 and 305.
    const auto i = static_cast<std::uint64_t>(differs - original.begin());
    return differ("a byte of " + what + " differs", at + i, copy_at + i);
  }

  // The copy holds zero bytes from `copy_at` up to `copy_end`.
  bool zeros(const std::string& what, std::uint64_t at, std::uint64_t copy_at,
             std::uint64_t copy_end) {
    // `copy_end` must not be below `copy_at`, or the unsigned length would wrap to a huge value.
    const auto copy = copy_.subspan(copy_at - copy_at_, copy_end - copy_at);
    // The run is compared with the front of kZeroSide, so it must not be longer than that.
    if (std::memcmp(copy.data(), kZeroSide.data(), copy.size()) == 0) return true;
    const auto other =
        std::find_if(copy.begin(), copy.end(), [](std::uint8_t b) { return b != 0; });
    if (other == copy.end()) return true;
    const auto i = static_cast<std::uint64_t>(other - copy.begin());
    // The original offset just counts on from `at`. For the room a file grew by, it can land in
    // the file that follows in the original.
    return differ(what + " is not zero", at + i, copy_at + i);
  }

 private:
  verification& result_;
  std::span<const std::uint8_t> original_;
  std::uint64_t original_at_ = 0;
  std::span<const std::uint8_t> copy_;
  std::uint64_t copy_at_ = 0;
};

}  // namespace

verification verify_expansion(byte_source& original, byte_source& copy, const std::string& name) {
  if (original.size() > kLargestImage.bytes) throw too_large(name, kLargestImage.text);
  const image_geometry geometry = inspect_source(original, name);
  // Nothing in a file that holds no disk side is an expansion of it.
  if (!holds_a_disk_side(original, geometry)) throw no_disk_side(name, geometry);

  verification result;
  comparison compare(result);
  const std::uint64_t sides_length = std::uint64_t{kSideLength} * geometry.side_count;
  // The length alone decides whether the copy has a header: for one side, 65516 bytes means it has
  // one and 65500 means it has none. A copy may have a header even when the original does not.
  if (copy.size() == sides_length + kImageHeaderLength) {
    result.copy_has_header = true;
    const auto header = make_image_header(geometry.side_count);
    const auto copy_header = copy.read(0, kImageHeaderLength);
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (copy_header[i] != header[i]) {
        compare.differ("the image header is not the one the expander writes (byte " +
                           hex_text(i).str() + " is " + hex_text(copy_header[i]).str() + ", not " +
                           hex_text(header[i]).str() + ")",
                       i, i);
        // Only the first wrong header byte is noted. The sides are still compared, since the
        // copy's length has already fixed where they start.
        break;
      }
    }
  } else if (copy.size() != sides_length || geometry.header_in) {
    // Reached for any other length, and also for a copy without a header when the original has
    // one. No side is compared then; both offsets are the length of the shorter image.
    compare.differ("the copy is " + hex_and_decimal(copy.size()) + " bytes long, not " +
                       (geometry.header_in ? "" : hex_and_decimal(sides_length) + " or ") +
                       hex_and_decimal(sides_length + kImageHeaderLength) + " (" +
                       count_text(static_cast<std::uint32_t>(geometry.side_count)) +
                       (geometry.side_count == 1 ? " side" : " sides") + " of ffdc" +
                       (geometry.header_in ? " behind an image header" : "") + ")",
                   std::min<std::uint64_t>(original.size(), copy.size()),
                   std::min<std::uint64_t>(original.size(), copy.size()));
    return result;
  }

  for (std::int32_t side = 1; side <= geometry.side_count && !compare.full(); ++side) {
    const std::uint64_t start = side_start(side, geometry.header_in);
    const walked_side walked = walk_side(original, start);
    const std::span<const std::uint8_t> bytes = walked.bytes;
    const side_layout& layout = walked.layout;
    // An original that stops short is an error, not a difference, so this throws before any byte
    // of the side is compared.
    if (layout.missing) throw past_end(side, *layout.missing, start, original.size());
    // The start is worked out separately for each image: with a header only in the copy, side 1
    // starts at 0 in the original and at 16 in the copy.
    const std::uint64_t out_start = side_start(side, result.copy_has_header);
    const std::uint64_t out_end = out_start + kSideLength;
    compare.set_side(bytes, start, copy.read(out_start, kSideLength), out_start);
    const std::string in_side = " of side " + hex_text(static_cast<std::uint32_t>(side)).str();
    if (!compare.same("the disk information and file-count blocks" + in_side, start, out_start,
                      kSideHeadLength)) {
      continue;
    }
    std::uint64_t out = out_start + kSideHeadLength;
    bool walking = true;
    for (std::size_t index = 0; index < layout.files.size() && walking; ++index) {
      const file_layout& file = layout.files[index];
      const std::uint64_t at = start + file.header_offset;
      const std::string what = "file " + hex_text(index).str() + in_side;
      // Must come before the size and the block code are read below, because copy_byte checks no
      // range.
      if (out + kFileBlocksLength > out_end) {
        walking = compare.differ(what + " lies beyond the side's end", at, out);
        break;
      }
      // The size is stored low byte first: the bytes 00 03 give 300 hexadecimal.
      const std::uint16_t size =
          static_cast<std::uint16_t>(compare.copy_byte(out + kFileSizeOffset) |
                                     compare.copy_byte(out + kFileSizeOffset + 1) << 8);
      // Recorded before the checks, so a file that turns out to differ is in the list too.
      result.files.push_back({side, static_cast<std::uint32_t>(index),
                              printable(file_name_field(bytes, file)), file.stored_size, size});
      // The order matters: the first failure ends the chain, and later steps rely on earlier ones.
      // Only when the size is at least the stored size and the data ends within the side can the
      // data and the zero room be read without leaving the side or wrapping the room's length. The
      // block code is held against the fixed code, not against the original's byte.
      walking =
          compare.same(what + "'s header block", at, out, kFileSizeOffset) &&
          (size >= file.stored_size ||
           compare.differ(what + "'s size " + hex_and_decimal(size) + " is below its stored size " +
                              hex_and_decimal(file.stored_size),
                          at + kFileSizeOffset, out + kFileSizeOffset)) &&
          compare.same(what + "'s kind", at + kFileKindOffset, out + kFileKindOffset, 1) &&
          (compare.copy_byte(out + kFileHeaderLength) == kFileDataBlockCode ||
           compare.differ(what + "'s data block code is " +
                              hex_text(compare.copy_byte(out + kFileHeaderLength)).str() +
                              ", not 4",
                          at + kFileHeaderLength, out + kFileHeaderLength)) &&
          (out + kFileBlocksLength + size <= out_end ||
           compare.differ(what + "'s data runs past the side's end", at, out)) &&
          compare.same(what + "'s data", start + file.data_offset(), out + kFileBlocksLength,
                       file.stored_size) &&
          compare.zeros("the room " + what + " grew by", start + file.end_offset(),
                        out + kFileBlocksLength + file.stored_size, out + kFileBlocksLength + size);
      // Moves on by the size in the copy, while the original's position comes from its layout. A
      // file grown from 100 to 300 puts the rest of the side 200 further on in the copy.
      out += kFileBlocksLength + size;
    }
    // Positions behind this point depend on the sizes read so far, so a difference in a file
    // leaves the rest of the side uncompared.
    if (!walking) continue;
    // The files behind the counted ones stand behind them in the copy, as
    // they are.
    const std::uint32_t carried = layout.carried_end - layout.end_offset;
    if (carried > 0) {
      if (out + carried > out_end) {
        compare.differ(
            "the files behind the counted files" + in_side + " lie beyond the side's end",
            start + layout.end_offset, out);
        continue;
      }
      if (!compare.same("the files behind the counted files" + in_side, start + layout.end_offset,
                        out, carried)) {
        continue;
      }
      out += carried;
    }
    // `out` is at most `out_end` here, since each file and the carried bytes were checked against
    // it, so the length cannot wrap. A full side leaves an empty run, which passes.
    compare.zeros("the free space" + in_side, start + layout.carried_end, out, out_end);
  }
  return result;
}

verification verify_expansion(std::span<const std::uint8_t> original,
                              std::span<const std::uint8_t> copy, const std::string& name) {
  span_source original_source(original);
  span_source copy_source(copy);
  return verify_expansion(original_source, copy_source, name);
}

std::string describe(const verification& result, const std::string& original_name,
                     const std::string& copy_name) {
  std::ostringstream out;
  // The verdict first, then the files that grew.
  if (result.faithful()) {
    out << copy_name << " is a faithful expansion of " << original_name << ".\n";
  } else {
    out << copy_name << " is not an expansion of " << original_name
        << " as the expander writes one:\n";
    for (const difference& d : result.differences) {
      out << "  " << d.what << " (" << original_name << " offset "
          << hex_and_decimal(d.original_offset) << ", " << copy_name << " offset "
          << hex_and_decimal(d.copy_offset) << ")\n";
    }
  }
  // Counts the files listed and also tells whether the heading has been written.
  std::size_t grown = 0;
  for (const file_sizes& file : result.files) {
    if (file.to == file.from) continue;
    if (grown++ == 0) out << "Files that grew (numbers are hexadecimal):\n";
    out << "  side " << hex_text(static_cast<std::uint32_t>(file.side)) << ", file "
        << hex_text(file.index) << " " << file.name << ": from " << hex_text(file.from) << " ("
        << file.from << ") to " << hex_text(file.to) << " (" << file.to << ")\n";
  }
  if (grown == 0) out << "No file grew.\n";
  return out.str();
}

}  // namespace fds
