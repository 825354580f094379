/*
 * Reads BPS patches and makes the target they describe from a source. The patch's own checksum is
 * verified before any number in it is read; then the header gives the sizes and the footer the
 * checksums. The reader is left at the first action, from where the actions are run into a target
 * made of pieces. Two further functions build errors for callers to throw.
 */
#include "patch_format/bps.h"

#include <algorithm>
#include <optional>

#include "common/crc32.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "patch_format/bps_steps.h"

namespace fds {

// Returns where the body ends and the footer of three CRC-32 values begins. `least_numbers` is how
// many numbers the header must have, each at least one byte long. The magic's array has one place
// more than its length for the closing NUL, which is not compared.
std::size_t bps_steps::checked_body_end(std::span<const std::uint8_t> patch,
                                        const std::string& name,
                                        const char (&magic)[kMagicLength + 1], const char* format,
                                        std::size_t least_numbers) {
  if (patch.size() < kMagicLength ||
      !std::equal(patch.begin(), patch.begin() + kMagicLength, magic)) {
    throw error(std::string("Not a ") + format + " patch: " + shown(name) +
                " does not start with " + magic);
  }
  // Keeps the subtraction below from wrapping around. A BPS patch needs 4 bytes of magic, 3
  // numbers and 12 bytes of footer, 19 in all.
  if (patch.size() < kMagicLength + least_numbers + kFooterLength) {
    throw damaged(name, "it is " + counted(patch.size(), "byte", "bytes") +
                            " long, too short for its sizes and checksums");
  }
  const std::size_t end = patch.size() - kFooterLength;
  // The last value in the footer covers everything before it, the other two checksums included.
  const std::uint32_t recorded = bps_steps::get_le32(patch, end + 8);
  const std::uint32_t actual = crc32_of(patch.first(end + 8));
  if (recorded != actual) {
    throw damaged(name, "its bytes give the CRC-32 " + crc_text(actual) + ", not the " +
                            crc_text(recorded) + " it records");
  }
  return end;
}

namespace {

using bps_steps::checked_body_end;
using bps_steps::damaged;
using bps_steps::get_le32;
using bps_steps::kMagicLength;
using bps_steps::patch_reader;
using bps_steps::run_actions;

// The target being made, as pieces of the source, of the patch and of bytes
// of its own (patch_format/image_pieces.h).
class pieced_target {
 public:
  explicit pieced_target(image_pieces& image) : image_(image) {}
  std::uint64_t size() const { return image_.size(); }
  void append(std::span<const std::uint8_t> bytes) { image_.append(bytes); }
  void repeat(std::uint64_t from, std::uint64_t length) { image_.repeat(from, length); }
  // Nothing is compared while the pieces are put together, so the answer is constant.
  bool still_right() const { return true; }

 private:
  image_pieces& image_;
};

// Checks the patch's own checksum and reads its header; `reader` is left at
// its first action.
bps_header read_header(std::span<const std::uint8_t> patch, const std::string& name,
                       std::optional<patch_reader>& reader) {
  const std::size_t end = checked_body_end(patch, name, kBpsMagic, "BPS", 3);
  reader.emplace(patch, end, name);
  bps_header header;
  // Each number() moves the reader on, so these reads must keep the order of the format: source
  // size, target size, metadata length.
  header.source_size = reader->number();
  header.target_size = reader->number();
  // Refused before an action is run, so a huge recorded size costs nothing.
  if (header.target_size > kLargestBpsTarget.bytes) {
    throw error("Patch " + shown(name) + " is for a target of " +
                counted(header.target_size, "byte", "bytes") + ": " + kBeyondEveryImage);
  }
  reader->take(reader->number());  // the metadata, unread
  header.source_crc = get_le32(patch, end);
  header.target_crc = get_le32(patch, end + 4);
  return header;
}

}  // namespace

// Runs no action, but still reads the whole patch for its checksum. The reader is dropped.
bps_header read_bps_header(std::span<const std::uint8_t> patch, const std::string& name) {
  std::optional<patch_reader> reader;
  return read_header(patch, name, reader);
}

image_pieces run_bps(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                     const std::string& name) {
  std::optional<patch_reader> reader;
  // Either fills `reader` or throws, so it can be dereferenced below.
  const bps_header header = read_header(patch, name, reader);
  image_pieces made;
  // Filled through a reference held by `target`, so it has to be declared first.
  pieced_target target(made);
  run_actions(*reader, source, header, target, name);
  return made;
}

error too_long_to_follow(const std::string& name) {
  return error("Patch " + shown(name) +
               " copies bytes of its target from copies of copies, chained too deep to follow "
               "in time: more steps than its target has bytes");
}

// Returned, not thrown, as above. `made` is the CRC-32 of the image that came out, set beside the
// one in the header.
error wrong_target(const std::string& name, std::uint32_t made, const bps_header& header) {
  return error("Patch " + shown(name) + " made an image of CRC-32 " + crc_text(made) +
               ", not the " + crc_text(header.target_crc) +
               " it records for its target: the patch is damaged");
}

}  // namespace fds
