// Random well-formed images and lists, made from numbered seeds, through the
// whole run: each must expand exactly as its list says. A failure names its
// seed; EXPANDER_SEED=N runs that seed alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/support/expansion_check.h"
#include "tests/support/expected_copy.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"

namespace {

using test_support::listed_sizes;
using test_support::side_fixture;

// make_case fills this and expect_expands runs it. `image` and `list` go to the program, `sides`
// and `sizes` tell what must come out, so both halves have to describe the same game.
struct random_case {
  std::vector<side_fixture> sides;  // what the builder was asked for
  std::vector<std::uint8_t> image;
  std::string list;
  listed_sizes sizes;  // what the list says, first entries only
  bool header_in = false;
  bool header_asked = false;
};

// Mixes letter case and adds up to two leading zeros, never past 8 digits: 0x1a may come out as
// 1a, 01A or 001a.
std::string hex_text(std::mt19937& random, std::uint32_t value) {
  std::ostringstream out;
  if (random() % 2) out << std::uppercase;
  out << std::hex << value;
  std::string text = out.str();
  text.insert(0, std::min<std::size_t>(random() % 3, 8 - text.size()), '0');  // leading zeros
  return text;
}

// Everything is drawn from one generator in a fixed order, so a draw added, dropped or moved
// changes the cases that the seeds stand for. An empty list skips the entries' draws, so its later
// sides differ from those of the same seed with entries.
random_case make_case(std::uint32_t seed, bool empty_list) {
  std::mt19937 random(seed);
  const auto below = [&random](std::uint32_t n) { return n == 0 ? 0 : random() % n; };
  random_case c;
  const int sides = 1 + static_cast<int>(below(8));
  const char* line_ends[] = {"\r\n", "\n", "\r"};
  const std::string eol = line_ends[below(3)];
  std::vector<std::string> sections;
  std::vector<side_fixture> layouts;
  for (int side = 1; side <= sides; ++side) {
    side_fixture layout;
    const std::uint32_t files = below(4) == 0 ? below(256) : below(12);
    // What a side has left for file data after its 58 leading bytes and 17 bytes of blocks per
    // file. `each` then caps the stored data at half of it: one file gives 65425 and a cap of
    // 32712.
    const std::uint32_t room = 65500 - 58 - 17 * files;
    const std::uint32_t each = files ? room / (2 * files) : 0;
    for (std::uint32_t i = 0; i < files; ++i) {
      auto file = test_support::make_file(static_cast<std::uint8_t>(i), below(each + 1),
                                          static_cast<std::uint8_t>(seed));
      if (below(8) == 0) file.data_block_code = static_cast<std::uint8_t>(random());
      layout.files.push_back(file);
    }
    // Some files stand behind the counted ones, carried along (a sound
    // driver's songs); some sides hold a broken block behind them all.
    if (files > 0 && below(4) == 0) {
      // Leaves one to three files uncounted without going below zero: 2 files give a count of 1 or
      // 0.
      layout.file_count =
          static_cast<std::uint8_t>(files - 1 - below(std::min<std::uint32_t>(files, 3)));
      // Undoes a random block code given above, for the uncounted files only.
      for (std::uint32_t i = *layout.file_count; i < files; ++i)
        layout.files[i].data_block_code = 0x04;
    }
    if (below(3) == 0) layout.after_files = {0x03, 0x42, 0x42, 0x00, 0x99};
    std::uint32_t growth_left = room - 2 * each * files;
    std::string section = ";";
    section += std::to_string(side);
    section += below(2) ? " side" : "";
    section += eol;
    const std::uint32_t counted = layout.file_count.value_or(static_cast<std::uint8_t>(files));
    for (std::uint32_t i = 0; i < counted && !empty_list; ++i) {
      if (below(3) != 0) continue;
      const std::uint32_t stored = static_cast<std::uint32_t>(layout.files[i].data.size());
      // Bounded by what is left, so the unsigned subtraction below cannot wrap.
      const std::uint32_t growth = below(std::min<std::uint32_t>(growth_left, 0x800) + 1);
      growth_left -= growth;
      // 0x7FFF (32767) ignores the growth budget, yet is still above any stored size, 32712 at
      // most.
      const std::uint32_t size = below(10) == 0 ? 0x7FFF : stored + growth;
      c.sizes[{side, static_cast<int>(i)}] = size;
      section += hex_text(random, i) + "," + hex_text(random, size) + eol;
      if (below(6) == 0) section += eol;                               // a blank line
      // Not recorded in `sizes`, so the copy is wrong if this 0 wins over the first entry.
      if (below(6) == 0) section += hex_text(random, i) + ",0" + eol;  // a later duplicate
    }
    sections.push_back(section);
    layouts.push_back(layout);
  }
  // Sections name their own side, so their order must not matter; `;9` is added afterwards to stay
  // last.
  std::shuffle(sections.begin(), sections.end(), random);
  for (const auto& s : sections) c.list += s;
  c.list += ";9" + (below(2) ? eol : "");
  c.sides = layouts;
  c.header_in = below(2) == 0;
  c.image = test_support::build_image(layouts, c.header_in);
  c.header_asked = below(2) == 0;
  return c;
}

// A failed ASSERT leaves only this function, so the callers' loops go on to the next seed.
void expect_expands(std::uint32_t seed, bool empty_list) {
  SCOPED_TRACE("seed " + std::to_string(seed) + (empty_list ? " with an empty list" : ""));
  const random_case c = make_case(seed, empty_list);
  test_support::memory_files files;
  files.readable["game.fds"] = c.image;
  files.readable["expand.txt"] = std::vector<std::uint8_t>(c.list.begin(), c.list.end());
  const test_support::run_outcome r = test_support::run_in_memory(
      std::string("game.fds copy.fds expand.txt ") + (c.header_asked ? "1" : "0"), files);
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(files.copy);
  // Two separate judgements: a copy built from the layouts, byte for byte, and a check that starts
  // from the source image and returns an empty text when content.
  EXPECT_EQ(*files.copy,
            test_support::expected_copy(c.sides, c.header_in || c.header_asked, c.sizes));
  EXPECT_EQ(test_support::check_expansion(c.image, c.header_asked, c.sizes, *files.copy), "");
}

TEST(RandomImages, ExpandExactlyAsTheirListsSay) {
  if (const char* only = std::getenv("EXPANDER_SEED")) {
    expect_expands(static_cast<std::uint32_t>(std::strtoul(only, nullptr, 10)), false);
    return;
  }
  for (std::uint32_t seed = 1; seed <= 200; ++seed) expect_expands(seed, false);
}

TEST(RandomImages, EmptyListChangesOnlyBlockCodesAndTails) {
  // With `sizes` empty, both judgements expect no file to grow.
  for (std::uint32_t seed = 1; seed <= 50; ++seed) expect_expands(seed, true);
}

}  // namespace
