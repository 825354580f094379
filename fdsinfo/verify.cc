#include "fdsinfo/verify.h"

#include <algorithm>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"
#include "common/whole_file.h"
#include "expander/disk_layout.h"
#include "fdsinfo/report.h"

namespace fdsinfo {
namespace {

using fds::hex;

// The walk of both images, side by side, collecting what differs.
class comparison {
 public:
  comparison(std::span<const std::uint8_t> original, std::span<const std::uint8_t> copy,
             verification& result)
      : original_(original), copy_(copy), result_(result) {}

  bool full() const { return result_.differences.size() >= kDifferencesShown; }

  // Notes `what` at offsets `at` and `copy_at`; false, so that the caller
  // stops walking the side.
  bool differ(std::string what, std::uint64_t at, std::uint64_t copy_at) {
    result_.differences.push_back({std::move(what), at, copy_at});
    return false;
  }

  // The `length` bytes at `at` and `copy_at` are the same.
  bool same(const std::string& what, std::uint64_t at, std::uint64_t copy_at,
            std::uint64_t length) {
    if (copy_at + length > copy_.size()) return differ(what + ": the copy ends", at, copy_at);
    for (std::uint64_t i = 0; i < length; ++i) {
      if (original_[at + i] != copy_[copy_at + i])
        return differ("a byte of " + what + " differs", at + i, copy_at + i);
    }
    return true;
  }

  // The copy holds zero bytes from `copy_at` up to `copy_end`.
  bool zeros(const std::string& what, std::uint64_t at, std::uint64_t copy_at,
             std::uint64_t copy_end) {
    for (std::uint64_t i = copy_at; i < copy_end; ++i) {
      if (copy_[i] != 0) return differ(what + " is not zero", at + (i - copy_at), i);
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> original_;
  std::span<const std::uint8_t> copy_;
  verification& result_;
};

}  // namespace

verification verify_expansion(std::span<const std::uint8_t> original,
                              std::span<const std::uint8_t> copy, const std::string& name) {
  if (original.size() > fds::kLargestImage.bytes)
    throw fds::too_large(name, fds::kLargestImage.text);
  const fds::image_geometry geometry = fds::inspect_held_image(original, name);

  verification result;
  comparison compare(original, copy, result);
  const std::uint64_t sides_length = std::uint64_t{fds::kSideLength} * geometry.side_count;
  if (copy.size() == sides_length + fds::kImageHeaderLength) {
    result.copy_has_header = true;
    const auto header = fds::make_image_header(geometry.side_count);
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (copy[i] != header[i]) {
        compare.differ("the image header is not the one the expander writes (byte " + hex(i).str() +
                           " is " + hex(copy[i]).str() + ", not " + hex(header[i]).str() + ")",
                       i, i);
        break;
      }
    }
  } else if (copy.size() != sides_length || geometry.header_in) {
    compare.differ("the copy is " + hex(copy.size()).str() + " bytes long, not " +
                       (geometry.header_in ? "" : hex(sides_length).str() + " or ") +
                       hex(sides_length + fds::kImageHeaderLength).str() + " (" +
                       hex(geometry.side_count).str() +
                       (geometry.side_count == 1 ? " side" : " sides") + " of ffdc" +
                       (geometry.header_in ? " behind an image header" : "") + ")",
                   std::min<std::uint64_t>(original.size(), copy.size()),
                   std::min<std::uint64_t>(original.size(), copy.size()));
    return result;
  }

  for (std::int32_t side = 1; side <= geometry.side_count && !compare.full(); ++side) {
    const std::uint64_t start = fds::side_start(side, geometry.header_in);
    const auto bytes = fds::side_walk_bytes(original, start);
    const fds::side_layout layout = fds::read_side(bytes);
    if (layout.missing) throw fds::past_end(side, *layout.missing, start, original.size());
    const std::uint64_t out_start = fds::side_start(side, result.copy_has_header);
    const std::uint64_t out_end = out_start + fds::kSideLength;
    const std::string in_side = " of side " + hex(static_cast<std::uint32_t>(side)).str();
    if (!compare.same("the disk information and file-count blocks" + in_side, start, out_start,
                      fds::kSideHeadLength)) {
      continue;
    }
    std::uint64_t out = out_start + fds::kSideHeadLength;
    bool walking = true;
    for (std::size_t index = 0; index < layout.files.size() && walking; ++index) {
      const fds::file_layout& file = layout.files[index];
      const std::uint64_t at = start + file.header_offset;
      const std::string what = "file " + hex(index).str() + in_side;
      if (out + fds::kFileBlocksLength > out_end) {
        walking = compare.differ(what + " lies beyond the side's end", at, out);
        break;
      }
      const std::uint16_t size = fds::get_le16(copy, out + fds::kFileSizeOffset);
      result.files.push_back({side, static_cast<std::uint32_t>(index),
                              printable(fds::file_name(bytes, file)), file.stored_size, size});
      walking = compare.same(what + "'s header block", at, out, fds::kFileSizeOffset) &&
                (size >= file.stored_size ||
                 compare.differ(what + "'s size " + hex(size).str() + " is below its stored size " +
                                    hex(file.stored_size).str(),
                                at + fds::kFileSizeOffset, out + fds::kFileSizeOffset)) &&
                compare.same(what + "'s kind", at + fds::kFileKindOffset,
                             out + fds::kFileKindOffset, 1) &&
                (copy[out + fds::kFileHeaderLength] == fds::kFileDataBlockCode ||
                 compare.differ(what + "'s data block code is " +
                                    hex(copy[out + fds::kFileHeaderLength]).str() + ", not 4",
                                at + fds::kFileHeaderLength, out + fds::kFileHeaderLength)) &&
                (out + fds::kFileBlocksLength + size <= out_end ||
                 compare.differ(what + "'s data runs past the side's end", at, out)) &&
                compare.same(what + "'s data", start + file.data_offset(),
                             out + fds::kFileBlocksLength, file.stored_size) &&
                compare.zeros("the room " + what + " grew by", start + file.end_offset(),
                              out + fds::kFileBlocksLength + file.stored_size,
                              out + fds::kFileBlocksLength + size);
      out += fds::kFileBlocksLength + size;
    }
    if (walking) compare.zeros("the free space" + in_side, start + layout.end_offset, out, out_end);
  }
  return result;
}

std::string describe(const verification& result, const std::string& original_name,
                     const std::string& copy_name) {
  std::ostringstream out;
  std::size_t grown = 0;
  for (const file_sizes& file : result.files) {
    if (file.to == file.from) continue;
    if (grown++ == 0) out << "Files that grew (numbers are hexadecimal):\n";
    out << "  side " << hex(static_cast<std::uint32_t>(file.side)) << ", file " << hex(file.index)
        << " " << file.name << ": from " << hex(file.from) << " (" << file.from << ") to "
        << hex(file.to) << " (" << file.to << ")\n";
  }
  if (grown == 0) out << "No file grew.\n";
  if (result.faithful()) {
    out << copy_name << " is a faithful expansion of " << original_name << ".\n";
    return out.str();
  }
  out << copy_name << " is not an expansion of " << original_name
      << " as the expander writes one:\n";
  for (const difference& d : result.differences) {
    out << "  " << d.what << " (" << original_name << " offset " << hex(d.original_offset) << ", "
        << copy_name << " offset " << hex(d.copy_offset) << ")\n";
  }
  return out.str();
}

}  // namespace fdsinfo
