// Whether a copy is an expansion of an original as the expander writes one:
// the image header as the expander builds it, or none; every side 65500 bytes
// at its place; per counted file the same header block but for its size
// field, a size at least the stored one, the same data followed only by zero
// bytes, data block code 04; and zero bytes behind the last counted file.
#ifndef FDSINFO_VERIFY_H_
#define FDSINFO_VERIFY_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"

namespace fds {

struct file_sizes {
  std::int32_t side = 0;
  std::uint32_t index = 0;
  std::string name;  // printable
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

struct difference {
  std::string what;
  std::uint64_t original_offset = 0;
  std::uint64_t copy_offset = 0;
};

struct verification {
  bool copy_has_header = false;
  std::vector<file_sizes> files;        // every counted file read, with its size in both
  std::vector<difference> differences;  // the first few

  bool faithful() const { return differences.empty(); }
};

// How many differences a verification collects before it stops.
inline constexpr std::size_t kDifferencesShown = 5;

// Throws fds::error when `original` is not an image the expander takes (too
// short, or a side that runs past its end); `name` names it.
verification verify_expansion(byte_source& original, byte_source& copy, const std::string& name);
verification verify_expansion(std::span<const std::uint8_t> original,
                              std::span<const std::uint8_t> copy, const std::string& name);

// The report fdsinfo --verify prints.
std::string describe(const verification& result, const std::string& original_name,
                     const std::string& copy_name);

}  // namespace fds

#endif  // FDSINFO_VERIFY_H_
