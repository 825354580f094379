#include "tests/support/expansion_check.h"

#include <algorithm>
#include <sstream>

namespace test_support {
namespace {

constexpr std::size_t kSide = 65500;

std::string at(const char* what, std::size_t side, std::size_t offset) {
  std::ostringstream text;
  text << what << " (side " << side << ", copy offset 0x" << std::hex << offset << ")";
  return text.str();
}

bool equal(std::span<const std::uint8_t> a, std::size_t a_at, std::span<const std::uint8_t> b,
           std::size_t b_at, std::size_t length) {
  return a_at + length <= a.size() && b_at + length <= b.size() &&
         std::equal(a.begin() + a_at, a.begin() + a_at + length, b.begin() + b_at);
}

bool zeros(std::span<const std::uint8_t> a, std::size_t from, std::size_t to) {
  return to <= a.size() &&
         std::all_of(a.begin() + from, a.begin() + to, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::string check_expansion(std::span<const std::uint8_t> source, bool header_asked,
                            const listed_sizes& sizes, std::span<const std::uint8_t> copy) {
  const std::size_t length = source.size();
  std::size_t sides = length % kSide == 0 ? length / kSide : (length - 16) / kSide;
  const bool header_in = length > 0 && source[0] == 'F';
  // A last side that ends early counts when a disk information block starts
  // where it would.
  static constexpr std::uint8_t kMark[] = "\x01*NINTENDO-HVC*";
  if (equal(source, sides * kSide + (header_in ? 16 : 0), kMark, 0, 15)) ++sides;
  const bool header_out = header_in || header_asked;
  const std::size_t out_base = header_out ? 16 : 0;
  if (copy.size() != out_base + sides * kSide) return "copy has the wrong length";
  if (header_out) {
    const std::uint8_t header[16] = {'F', 'D', 'S', 0x1A, static_cast<std::uint8_t>(sides)};
    if (!equal(copy, 0, header, 0, 16)) return "wrong image header";
  }
  for (std::size_t side = 1; side <= sides; ++side) {
    std::size_t in = (side - 1) * kSide + (header_in ? 16 : 0);
    std::size_t out = (side - 1) * kSide + out_base;
    const std::size_t side_end = out + kSide;
    if (!equal(source, in, copy, out, 58)) return at("side head differs", side, out);
    const std::size_t files = source[in + 57];
    in += 58;
    out += 58;
    for (std::size_t index = 0; index < files; ++index) {
      if (!equal(source, in, copy, out, 13)) return at("file header differs", side, out);
      const std::size_t stored = source[in + 13] | source[in + 14] << 8;
      std::size_t size = stored;
      const auto listed = sizes.find({static_cast<int>(side), static_cast<int>(index)});
      if (listed != sizes.end() && listed->second != 0x7FFF) size = listed->second;
      if (copy[out + 13] != (size & 0xFF) || copy[out + 14] != size >> 8) {
        return at("wrong size field", side, out + 13);
      }
      if (copy[out + 15] != source[in + 15]) return at("file kind differs", side, out + 15);
      if (copy[out + 16] != 0x04) return at("data block code is not 04", side, out + 16);
      in += 17;
      out += 17;
      if (!equal(source, in, copy, out, stored)) return at("file data differs", side, out);
      if (!zeros(copy, out + stored, out + size)) return at("growth is not zero", side, out);
      in += stored;
      out += size;
    }
    if (out > side_end) return at("side content runs past the side", side, out);
    if (!zeros(copy, out, side_end)) return at("side tail is not zero", side, out);
  }
  return "";
}

}  // namespace test_support
