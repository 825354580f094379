// What the BPS encoder and applier share: the actions' kinds, the patch's
// bytes read in order, and the running of a patch's actions into a target,
// which the applier makes and the encoder compares with the one it was asked
// for; and the frame a BPS and a UPS patch share (magic, numbers, three
// CRC-32s behind), which both readers check. Internal to patch_format/.
#ifndef PATCH_FORMAT_BPS_STEPS_H_
#define PATCH_FORMAT_BPS_STEPS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "patch_format/bps.h"

namespace fds::bps_steps {

enum action : std::uint8_t { source_read = 0, target_read = 1, source_copy = 2, target_copy = 3 };

inline constexpr std::size_t kMagicLength = 4;

inline error damaged(const std::string& name, const std::string& why) {
  return error("Patch " + shown(name) + " is damaged: " + why);
}

// The little-endian 32-bit number at `at` of `bytes`.
inline std::uint32_t get_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Behind a BPS or UPS patch's body: the source's, the target's and the
// patch's own CRC-32, each 4 bytes.
inline constexpr std::size_t kFooterLength = 12;

// Where the body of `patch` (a BPS or UPS patch, by `magic`, named `format`
// in its refusal) ends: its magic checked, its length at least the magic,
// `least_numbers` one-byte numbers and the footer, and its own CRC-32.
// Throws fds::error otherwise.
std::size_t checked_body_end(std::span<const std::uint8_t> patch, const std::string& name,
                             const char (&magic)[kMagicLength + 1], const char* format,
                             std::size_t least_numbers);

// The patch's bytes read in order; every read past the actions' end is a
// damaged patch.
class patch_reader {
 public:
  patch_reader(std::span<const std::uint8_t> bytes, std::size_t end, const std::string& name)
      : bytes_(bytes), end_(end), name_(name) {}

  bool at_end() const { return at_ == end_; }
  std::size_t offset() const { return at_; }

  std::uint64_t number() {
    std::uint64_t value = 0;
    std::uint64_t shift = 1;
    for (int i = 0;; ++i) {
      if (at_ == end_) throw damaged(name_, "a number runs into its checksums");
      const std::uint8_t x = bytes_[at_++];
      if (i == 9 && (x & 0x7F) > 1) throw damaged(name_, "a number is too large");
      value += (x & 0x7F) * shift;
      if (x & 0x80) return value;
      if (i == 9) throw damaged(name_, "a number is too large");
      shift <<= 7;
      value += shift;
    }
  }

  std::span<const std::uint8_t> take(std::uint64_t length) {
    if (length > end_ - at_) throw damaged(name_, "its bytes to write run into its checksums");
    const auto piece = bytes_.subspan(at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return piece;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t end_;
  std::size_t at_ = kMagicLength;
  const std::string& name_;
};

// Runs the actions of a patch whose header is read into `target`, stopping
// early when the target says it went wrong. Throws as apply_bps does.
template <typename Target>
void run_actions(patch_reader& reader, std::span<const std::uint8_t> source,
                 const bps_header& header, Target& target, const std::string& name) {
  std::uint64_t source_relative = 0;
  std::uint64_t target_relative = 0;
  const auto moved = [&](std::uint64_t base, std::uint64_t limit) {
    const std::uint64_t n = reader.number();
    const std::uint64_t size = n >> 1;
    if (n & 1) {
      if (size > base) throw damaged(name, "a copy starts before the start");
      return base - size;
    }
    if (size > limit - base) throw damaged(name, "a copy starts past the end");
    return base + size;
  };
  while (!reader.at_end() && target.still_right()) {
    const std::uint64_t n = reader.number();
    const std::uint64_t length = (n >> 2) + 1;
    if (length > header.target_size - target.size()) {
      throw damaged(name, "its actions write more than its target's " +
                              counted(header.target_size, "byte", "bytes"));
    }
    switch (n & 3) {
      case source_read:
        if (target.size() + length > source.size()) {
          throw damaged(name, "it reads past the end of the source");
        }
        target.append(source.subspan(static_cast<std::size_t>(target.size()),
                                     static_cast<std::size_t>(length)));
        break;
      case target_read:
        target.append(reader.take(length));
        break;
      case source_copy:
        source_relative = moved(source_relative, source.size());
        if (length > source.size() - source_relative) {
          throw damaged(name, "it copies past the end of the source");
        }
        target.append(source.subspan(static_cast<std::size_t>(source_relative),
                                     static_cast<std::size_t>(length)));
        source_relative += length;
        break;
      case target_copy:
        target_relative = moved(target_relative, target.size());
        if (target_relative >= target.size()) {
          throw damaged(name, "it copies target bytes not yet written");
        }
        target.repeat(target_relative, length);
        target_relative += length;
        break;
    }
  }
  if (target.still_right() && target.size() != header.target_size) {
    throw damaged(name, "its actions write " + counted(target.size(), "byte", "bytes") +
                            ", not its target's " + counted(header.target_size, "byte", "bytes"));
  }
}

}  // namespace fds::bps_steps

#endif  // PATCH_FORMAT_BPS_STEPS_H_
