/*
 * Builds one side of the copy in a single pass from front to back. The caller first puts each
 * file's listed size through grown_size, then hands all the results to rewrite_side, which relies
 * on them never being below the stored sizes. The two functions share no state, and both report a
 * refusal by throwing.
 */
#include "expander/side_rewriter.h"

#include <algorithm>
#include <string>

#include "common/error.h"
#include "common/hex.h"

namespace fds {
namespace {

std::string file_name(std::int32_t side, std::uint32_t index) {
  return "Side " + hex(static_cast<std::uint32_t>(side)) + ", file " + hex(index);
}

}  // namespace

std::uint16_t grown_size(std::int32_t side, std::uint32_t index, std::uint32_t listed,
                         std::uint16_t stored) {
  // Has to come before the range checks: a file stored with 8000 bytes would otherwise be refused
  // as shrinking to 7FFF, and one of 40 would grow to it.
  if (listed == kNotListed) return stored;
  if (listed < stored) {
    throw error(file_name(side, index) + ": listed size " + hex(listed) +
                " is below the stored size " + hex(stored) + "; files can only grow");
  }
  // Keeps the cast below from dropping high bits: 10040 would become 40.
  if (listed > kLargestFileSize) {
    throw error(file_name(side, index) + ": listed size " + hex(listed) + " is above " +
                hex(kLargestFileSize) + ", the largest size a file can have (stored size " +
                hex(stored) + ")");
  }
  return static_cast<std::uint16_t>(listed);
}

void rewrite_side(std::int32_t side, const side_layout& layout,
                  std::span<const std::uint8_t> source, std::span<const std::uint16_t> new_sizes,
                  std::span<std::uint8_t> out) {
  // Checked before the first write, since the copying below has no bounds check of its own.
  const std::uint64_t content = side_content_length(new_sizes);
  if (content > kSideLength) {
    throw error("Side " + hex(static_cast<std::uint32_t>(side)) + " does not fit: its files need " +
                hex(content - kSideLength) + " bytes more than a side holds (" + hex(kSideLength) +
                " bytes)");
  }

  auto to = out.begin();
  // Each call moves `to` on, so the order of the calls is the layout of the side.
  const auto copy = [&source, &to](std::uint32_t offset, std::uint32_t length) {
    to = std::copy_n(source.begin() + offset, length, to);
  };
  copy(0, kSideHeadLength);
  for (std::size_t index = 0; index < layout.files.size(); ++index) {
    const file_layout& file = layout.files[index];
    const std::uint16_t size = new_sizes[index];
    // Remembers where the header block starts, because copy moves `to` past it before the size is
    // patched in.
    const auto header = to;
    copy(file.header_offset, kFileHeaderLength);
    put_le16(std::span(header, kFileHeaderLength), kFileSizeOffset, size);
    *to++ = kFileDataBlockCode;
    copy(file.data_offset(), file.stored_size);
    // A file grown from 100 to 1A00 gets 1900 (6400) zero bytes here, one that keeps its size gets
    // none.
    to = std::fill_n(to, size - file.stored_size, std::uint8_t{0});
  }
  std::fill(to, out.end(), std::uint8_t{0});
}

}  // namespace fds
