// How the fuzz targets read their input, and how they fail.
//
// The rewrite target's input is a small header, a list and the front of an
// image; the image is padded with zero bytes to whole sides, so that short
// inputs still reach the side rewriting:
//
//   byte 0     bits 0-1 side count (0-3), bit 2 room for an image header,
//              bit 3 answer 1 to the header question, bit 4 cut the image
//   byte 1     how many bytes to cut off the end of the padded image
//   bytes 2-3  length of the list, little-endian (cut to what follows)
//   then       the list, then the front of the image
#ifndef FUZZ_FUZZ_INPUT_H_
#define FUZZ_FUZZ_INPUT_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace fuzzing {

// Ends the process with a message when a property does not hold.
inline void require(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", what.c_str());
  std::abort();
}

struct rewrite_input {
  std::vector<std::uint8_t> list;
  std::vector<std::uint8_t> image;
  bool header_asked = false;
};

inline bool decode(std::span<const std::uint8_t> data, rewrite_input* input) {
  if (data.size() < 4) return false;
  const std::uint8_t flags = data[0];
  const std::size_t cut = data[1];
  const std::size_t list_length = std::min<std::size_t>(data[2] | data[3] << 8, data.size() - 4);
  const auto rest = data.subspan(4);
  input->list.assign(rest.begin(), rest.begin() + list_length);
  input->image.assign(rest.begin() + list_length, rest.end());
  input->header_asked = flags & 8;
  const std::size_t whole = (flags & 3) * std::size_t{65500} + (flags & 4 ? 16 : 0);
  if (input->image.size() < whole) input->image.resize(whole, 0);
  if (flags & 16) input->image.resize(input->image.size() - std::min(cut, input->image.size()));
  return true;
}

// The inverse of decode for an image that needs no cut: its trailing zero
// bytes are left to the padding.
inline std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& list,
                                        std::vector<std::uint8_t> image, bool header_asked) {
  const bool header = image.size() % 65500 != 0;
  const std::size_t sides = (image.size() - (header ? 16 : 0)) / 65500;
  while (!image.empty() && image.back() == 0) image.pop_back();
  std::vector<std::uint8_t> data(4 + list.size());
  data[0] = static_cast<std::uint8_t>(sides | (header ? 4 : 0) | (header_asked ? 8 : 0));
  data[2] = static_cast<std::uint8_t>(list.size() & 0xFF);
  data[3] = static_cast<std::uint8_t>(list.size() >> 8);
  std::copy(list.begin(), list.end(), data.begin() + 4);
  data.insert(data.end(), image.begin(), image.end());
  return data;
}

}  // namespace fuzzing

#endif  // FUZZ_FUZZ_INPUT_H_
