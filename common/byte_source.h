// Bytes read piece by piece from wherever they are: an image file on disk,
// or bytes held in memory. A reader asks for a piece at an offset and gets a
// view of it that stays valid until its next read from the same source.
#ifndef COMMON_BYTE_SOURCE_H_
#define COMMON_BYTE_SOURCE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace fds {

// True when the bytes of `part` all lie within those of `whole`.
inline bool lies_within(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  const std::less<const std::uint8_t*> before;
  return !whole.empty() && !before(part.data(), whole.data()) &&
         !before(whole.data() + whole.size(), part.data() + part.size());
}

class byte_source {
 public:
  virtual ~byte_source() = default;

  virtual std::uint64_t size() const = 0;

  // Up to `length` bytes from `offset`, fewer only where the source ends.
  // Valid until the next read. Throws fds::error when the bytes cannot be
  // read.
  virtual std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) = 0;
};

// Bytes held in memory; they must outlive the source.
class span_source : public byte_source {
 public:
  explicit span_source(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t size() const override { return bytes_.size(); }
  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    if (offset >= bytes_.size()) return {};
    const auto from = static_cast<std::size_t>(offset);
    return bytes_.subspan(from, std::min(length, bytes_.size() - from));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace fds

#endif  // COMMON_BYTE_SOURCE_H_
