// How the fuzz targets read their input, and how they fail.
//
// The rewrite target's input is a small header, a list and the front of an
// image; the image is padded with zero bytes to whole sides, so that short
// inputs still reach the side rewriting:
//
//   byte 0     bits 0-1 side count (0-3), bit 2 room for an image header,
//              bit 3 answer 1 to the header question, bit 4 cut the image,
//              bit 5 the image is described, not given (see below)
//   byte 1     how many bytes to cut off the end of the padded image
//   bytes 2-3  length of the list, little-endian (cut to what follows)
//   then       the list, then the front of the image
//
// A described image is built with the project's image builder from what
// follows the list: per side a file count (up to 40), per file two bytes of
// size (brought within the room the side has left) and one byte whose value 7
// gives the data block a code other than 04, then a count of bytes to put
// behind the files and those bytes. Such an input has no cut.
//
// The patch target's input is a source and BPS actions over it:
//
//   byte 0     the source's length in units of 16 bytes
//   then       the source (cut to what follows, the rest zero), then actions
//              of four bytes each until the input ends or their lengths
//              add up past 1 MiB:
//     byte 0     bits 0-1 the action (0 SourceRead, 1 TargetRead,
//                2 SourceCopy, 3 TargetCopy), bit 2 its length counted in
//                257s, bit 3 its move counted in 1000s
//     bytes 1-2  its length less one, little-endian
//     byte 3     a copy's move of its offset, a signed byte
//     then       a TargetRead's bytes (cut to what follows, the rest 5A)
#ifndef FUZZ_FUZZ_INPUT_H_
#define FUZZ_FUZZ_INPUT_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/image_builder.h"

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
  bool header_in = false;
  // Set for a described image: the sides the builder was asked for.
  std::optional<std::vector<test_support::side_fixture>> sides;
};

// Reads the sides a described image holds from `rest`.
inline std::vector<test_support::side_fixture> described_sides(std::span<const std::uint8_t> rest,
                                                               int count) {
  std::size_t at = 0;
  const auto next = [&rest, &at]() -> std::uint8_t { return at < rest.size() ? rest[at++] : 0; };
  std::vector<test_support::side_fixture> sides(static_cast<std::size_t>(count));
  for (test_support::side_fixture& side : sides) {
    const int files = next() % 41;
    std::size_t room = 65500 - 58 - 17 * static_cast<std::size_t>(files);
    for (int i = 0; i < files; ++i) {
      const std::size_t wanted = next() | next() << 8;
      const std::size_t size = wanted % (room / static_cast<std::size_t>(files - i) + 1);
      room -= size;
      auto file = test_support::make_file(static_cast<std::uint8_t>(i), size,
                                          static_cast<std::uint8_t>(count + i));
      if (next() == 7) file.data_block_code = 0x07;
      side.files.push_back(file);
    }
    const std::size_t behind = std::min<std::size_t>(next() % 8, room);
    for (std::size_t b = 0; b < behind; ++b) side.after_files.push_back(next());
  }
  return sides;
}

inline bool decode(std::span<const std::uint8_t> data, rewrite_input* input) {
  if (data.size() < 4) return false;
  const std::uint8_t flags = data[0];
  const std::size_t cut = data[1];
  const std::size_t list_length = std::min<std::size_t>(data[2] | data[3] << 8, data.size() - 4);
  const auto rest = data.subspan(4);
  input->list.assign(rest.begin(), rest.begin() + list_length);
  input->image.assign(rest.begin() + list_length, rest.end());
  input->header_asked = flags & 8;
  input->header_in = flags & 4;
  if (flags & 32) {
    input->sides = described_sides(input->image, flags & 3);
    input->image = test_support::build_image(*input->sides, input->header_in);
    return true;
  }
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

struct patch_action {
  int kind = 0;
  std::size_t length = 0;
  std::int64_t move = 0;
  std::vector<std::uint8_t> bytes;  // a TargetRead's
};

struct patch_input {
  std::vector<std::uint8_t> source;
  std::vector<patch_action> actions;
};

inline bool decode_patch(std::span<const std::uint8_t> data, patch_input* input) {
  if (data.empty()) return false;
  std::size_t at = 1;
  const std::size_t source_length = std::size_t{data[0]} * 16;
  const std::size_t given = std::min(source_length, data.size() - at);
  input->source.assign(data.begin() + 1, data.begin() + 1 + static_cast<std::ptrdiff_t>(given));
  input->source.resize(source_length, 0);
  at += given;
  std::size_t total = 0;
  while (data.size() - at >= 4 && total <= (std::size_t{1} << 20)) {
    patch_action a;
    const std::uint8_t flags = data[at];
    a.kind = flags & 3;
    a.length = (std::size_t{data[at + 1]} | std::size_t{data[at + 2]} << 8) + 1;
    if (flags & 4) a.length *= 257;
    total += a.length;
    a.move = static_cast<std::int8_t>(data[at + 3]) * std::int64_t{flags & 8 ? 1000 : 1};
    at += 4;
    if (a.kind == 1) {
      const std::size_t taken = std::min(a.length, data.size() - at);
      a.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + taken));
      a.bytes.resize(a.length, 0x5A);
      at += taken;
    }
    input->actions.push_back(std::move(a));
  }
  return true;
}

// One action of a patch input, as decode_patch reads it, a TargetRead's
// bytes behind it.
inline std::vector<std::uint8_t> encode_action(int kind, std::size_t length_less_one, bool in_257s,
                                               std::int8_t move, bool in_1000s,
                                               const std::string& read = "") {
  std::vector<std::uint8_t> data(4 + read.size());
  data[0] = static_cast<std::uint8_t>(kind | (in_257s ? 4 : 0) | (in_1000s ? 8 : 0));
  data[1] = static_cast<std::uint8_t>(length_less_one & 0xFF);
  data[2] = static_cast<std::uint8_t>(length_less_one >> 8);
  data[3] = static_cast<std::uint8_t>(move);
  std::copy(read.begin(), read.end(), data.begin() + 4);
  return data;
}

}  // namespace fuzzing

#endif  // FUZZ_FUZZ_INPUT_H_
