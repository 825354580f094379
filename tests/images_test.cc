// Real images and the shapes real images have, through the built expander:
// files behind the counted ones, sides cut short, excess bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/command_test.h"
#include "tests/support/console_text.h"
#include "tests/support/expander_test.h"
#include "tests/support/expansion_check.h"
#include "tests/support/expected_copy.h"
#include "tests/support/image_builder.h"

namespace {

namespace fs = std::filesystem;
using test_support::build_image;
using test_support::bytes;
using test_support::make_file;
using test_support::outcome;
using test_support::read_file;
using test_support::side_fixture;
using test_support::write_file;

using test_support::kPrompts;

class Images : public test_support::expander_test {};

// The real homebrew images beside the project: two whole headered sides with a
// file count one above their real files, a side that stops after its last
// file, with and without its header, and a side 16 bytes short whose header
// only the first byte shows.
TEST_F(Images, RealImagesExpand) {
  SHARED_IMAGES_OR_SKIP(images);
  const bytes template_image = read_file(images / "famistudio-fds-template.fds");
  ASSERT_EQ(template_image.size(), 16400u);
  write_file(dir_ / "headerless.fds", bytes(template_image.begin() + 16, template_image.end()));
  const std::string grow_six =
      ";1\r\n0,1500\r\n1,200\r\n2,10\r\n3,1000\r\n4,1000\r\n5,100\r\n;9\r\n";
  const std::string six_found =
      "ID FOUND:0 Size:1500\nID FOUND:1 Size:200\nID FOUND:2 Size:10\nID FOUND:3 Size:1000\n"
      "ID FOUND:4 Size:1000\nID FOUND:5 Size:100\n";
  const test_support::listed_sizes six = {{{1, 0}, 0x1500}, {{1, 1}, 0x200},  {{1, 2}, 0x10},
                                          {{1, 3}, 0x1000}, {{1, 4}, 0x1000}, {{1, 5}, 0x100}};
  struct {
    std::string path;
    std::string list;
    test_support::listed_sizes sizes;
    std::string lines;  // from the length line on
    std::size_t copy_size;
  } cases[] = {
      {(images / "ca65-example.fds").string(),
       ";1\r\n0,1000\r\n1,200\r\n;9\r\n",
       {{{1, 0}, 0x1000}, {{1, 1}, 0x200}},
       "ffec\nHeader found.\nDisks left:1\nID FOUND:0 Size:1000\nID FOUND:1 Size:200\n",
       65516},
      {(images / "audio-test-db.fds").string(),
       ";1\r\n0,1000\r\n1,200\r\n;9\r\n",
       {{{1, 0}, 0x1000}, {{1, 1}, 0x200}},
       "ffec\nHeader found.\nDisks left:1\nID FOUND:0 Size:1000\nID FOUND:1 Size:200\n",
       65516},
      {(images / "famistudio-fds-template.fds").string(), grow_six, six,
       "4010\nHeader found.\nDisks left:1\n" + six_found, 16 + 65500},
      {"headerless.fds", grow_six, six, "4000\nHeader found.\nDisks left:1\n" + six_found, 65500},
      {(images / "famistudio-fds-patched.fds").string(),
       ";1\r\n6,300\r\n;9\r\n",
       {{{1, 6}, 0x300}},
       "ffdc\nNo header found.\nDisks left:1\nID FOUND:6 Size:300\n",
       16 + 65500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    write_file(dir_ / "expand.txt", c.list);
    const outcome r = expand(c.path + " out.fds expand.txt 0");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, std::string(kPrompts) + c.lines +
                         "DONE ALL FILES ON ONE SIDE.\nOriginal game expanded.\n");
    const bytes copy = read_file(dir_ / "out.fds");
    EXPECT_EQ(copy.size(), c.copy_size);
    const fs::path source = c.path.starts_with("/") ? fs::path(c.path) : dir_ / c.path;
    EXPECT_EQ(test_support::check_expansion(read_file(source), false, c.sizes, copy), "");
  }
}

// A last side that stops after its files is expanded and padded like every
// other; bytes behind the sides that do not begin a side stay ignored.
// A sound driver's songs stand behind the counted files as whole file
// blocks: the copy carries them along, moved up by the growth before them.
TEST_F(Images, FilesBehindTheCountedFilesAreCarriedAlong) {
  SHARED_IMAGES_OR_SKIP(images);
  const fs::path patched = images / "famistudio-fds-patched.fds";
  const bytes source = read_file(patched);
  // The side starts at 16 (its first byte is "F"); SONG0 and SONG1 lie from
  // side offset 3787 to 3a8a, behind file 6 (DPCM, 222 bytes).
  const std::size_t songs = 16 + 0x3787;
  const std::size_t songs_end = 16 + 0x3a8a;
  write_file(dir_ / "expand.txt", ";1\r\n6,300\r\n;9\r\n");
  const outcome r = expand(patched.string() + " out.fds expand.txt 0");
  ASSERT_EQ(r.status, 0) << r.out;
  const bytes copy = read_file(dir_ / "out.fds");
  ASSERT_EQ(copy.size(), 16u + 65500);
  const std::size_t moved = songs + (0x300 - 0x222);
  EXPECT_TRUE(std::equal(source.begin() + songs, source.begin() + songs_end, copy.begin() + moved));
  EXPECT_TRUE(std::all_of(copy.begin() + moved + (songs_end - songs), copy.end(),
                          [](std::uint8_t b) { return b == 0; }));

  // Growing a file by the room the counted files leave, less what the songs
  // take, is refused, naming them.
  write_file(dir_ / "expand.txt", ";1\r\n3,D5A8\r\n;9\r\n");
  const outcome refused = expand(patched.string() + " out2.fds expand.txt 0");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.ends_with(
      "ID FOUND:3 Size:d5a8\nSide 1 does not fit: its files, with the 2 files behind them it "
      "carries (SONG0..., SONG1...), need 56 (86) bytes more than a side holds, ffdc (65500) "
      "bytes\n"))
      << refused.out;
  EXPECT_FALSE(fs::exists(dir_ / "out2.fds"));
}

TEST_F(Images, ShortLastSidesArePaddedExcessBytesIgnored) {
  side_fixture second;
  second.files = {make_file(0, 0x300), make_file(1, 0x80)};
  const std::size_t second_used = test_support::file_offset(second, 2);
  bytes whole_and_short = build_image({test_support::large_three_files(), second}, false);
  whole_and_short.resize(65500 + second_used);
  bytes two_and_stray = build_image({test_support::large_three_files(), second}, false);
  two_and_stray.insert(two_and_stray.end(), {1, 2, 3, 4, 5});
  bytes one_and_garbage = build_image({test_support::large_three_files()}, false);
  one_and_garbage.insert(one_and_garbage.end(), 100, 0x55);
  const std::string list = ";1\r\n0,500\r\n;2\r\n1,100\r\n;9\r\n";
  struct {
    const char* comment;
    bytes source;
    std::string lines;
    test_support::listed_sizes sizes;
  } cases[] = {
      {"a whole side, then a short one",
       whole_and_short,
       "103b8\nHeader found.\nDisks left:2\nID FOUND:0 Size:500\nDONE ALL FILES ON ONE SIDE.\n"
       "ID FOUND:1 Size:100\nDONE ALL FILES ON ONE SIDE.\n",
       {{{1, 0}, 0x500}, {{2, 1}, 0x100}}},
      {"two sides and 5 stray bytes",
       two_and_stray,
       "1ffbd\nHeader found.\nDisks left:2\nID FOUND:0 Size:500\nDONE ALL FILES ON ONE SIDE.\n"
       "ID FOUND:1 Size:100\nDONE ALL FILES ON ONE SIDE.\n",
       {{{1, 0}, 0x500}, {{2, 1}, 0x100}}},
      {"excess bytes that are not a side",
       one_and_garbage,
       "10040\nHeader found.\nDisks left:1\nID FOUND:0 Size:500\nDONE ALL FILES ON ONE SIDE.\n",
       {{{1, 0}, 0x500}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    write_file(dir_ / "game.fds", c.source);
    write_file(dir_ / "expand.txt", list);
    const outcome r = expand("game.fds out.fds expand.txt 1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, std::string(kPrompts) + c.lines + "Original game expanded.\n");
    const bytes copy = read_file(dir_ / "out.fds");
    EXPECT_EQ(test_support::check_expansion(c.source, true, c.sizes, copy), "");
    ASSERT_GE(copy.size(), 16u);
    EXPECT_EQ(bytes(copy.begin(), copy.begin() + 16),
              test_support::image_header(static_cast<int>(copy.size() / 65500)));
  }
}

}  // namespace
