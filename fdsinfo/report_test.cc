/*
 * Builds disk images in memory from side fixtures, some then damaged or cut by hand, and compares
 * the exact wording that reading and describing them gives. The expected numbers follow from a
 * side of 65500 bytes, an optional 16-byte header, 58 bytes at the start of a side and 17 bytes
 * besides the data of each file. The last test feeds a generated list to the expander, also in
 * memory, and compares its copy with the one an empty list gives.
 */
#include "fdsinfo/report.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/hex.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"

namespace fds {
namespace {

using test_support::build_image;
using test_support::make_file;
using test_support::side_fixture;

// The usual side of these tests. It uses 58 + 2 * 17 + 64 + 4660 = 4816 bytes. The name's last
// byte is unprintable and shows as a dot, kind 1 shows as CHR, and the zero load address shows as
// a single 0.
side_fixture two_files() {
  side_fixture side;
  side.files = {make_file(0, 0x40), make_file(1, 0x1234)};
  side.files[0].name = "BOOT\x01";
  side.files[1].kind = 1;
  side.files[1].load_address = 0x0000;
  return side;
}

// The report points into the image, which the test keeps.
std::string described(const std::vector<std::uint8_t>& image, const std::string& name = "x") {
  return describe(read_image(image, name), name);
}

// The length is 16 + 2 * 65500 = 131016. From side 2 to side 1 each hardware figure drops by 5254:
// the 4758 bytes the two files store, and 496 more for the gaps and CRCs of their blocks.
TEST(Describe, ShowsEveryCountedFileAndTheRoomLeft) {
  side_fixture empty;
  EXPECT_EQ(
      described(build_image({two_files(), empty}, true), "game.fds"),
      "game.fds: 1ffc8 (131016) bytes, 2 sides, a 16-byte image header\n"
      "Numbers are hexadecimal; decimal in parentheses.\n"
      "Side 1: 2 counted files\n"
      "  index  file  id  name      load  size            kind\n"
      "  0      0     10  BOOT.     6000  40 (64)         PRG\n"
      "  1      1     11  FILE1     0     1234 (4660)     CHR\n"
      "  files use 12d0 (4816) bytes of the side's ffdc (65500); room left: ed0c (60684) bytes\n"
      "  room left on real hardware (a gap before each block, a CRC after it):\n"
      "    a real disk by the format's typical gaps: dccc (56524) bytes\n"
      "    FDSKey: e0f1 (57585) bytes\n"
      "    FDSStick: e948 (59720) bytes\n"
      "Side 2: 0 counted files\n"
      "  files use 3a (58) bytes of the side's ffdc (65500); room left: ffa2 (65442) bytes\n"
      "  room left on real hardware (a gap before each block, a CRC after it):\n"
      "    a real disk by the format's typical gaps: f152 (61778) bytes\n"
      "    FDSKey: f577 (62839) bytes\n"
      "    FDSStick: fdce (64974) bytes\n");
}

// Counts from 10 on read "hex (decimal)"; side numbers stay as a list writes
// them.
TEST(Describe, GivesLargeCountsInBothBases) {
  // 26 is used both for the files of a side and for the sides, so the two counts get their decimal
  // while the number in "Side 1a" does not. One-byte files keep each side well within its length.
  side_fixture many;
  for (std::uint8_t i = 0; i < 0x1a; ++i) many.files.push_back(make_file(i, 1));
  const auto text = described(build_image(std::vector<side_fixture>(0x1a, many), false));
  EXPECT_TRUE(text.starts_with("x: 19fc58 (1703000) bytes, 1a (26) sides, no image header\n"))
      << text;
  EXPECT_NE(text.find("Side 1a: 1a (26) counted files\n"), std::string::npos) << text;
}

// Exactly one file is the case where the heading changes to "file"; the tests around it cover zero
// and several.
TEST(Describe, NamesOneCountedFileInTheSingular) {
  side_fixture one;
  one.files.push_back(make_file(0, 1));
  const auto text = described(build_image({one}, false));
  EXPECT_NE(text.find("Side 1: 1 counted file\n"), std::string::npos) << text;
}

// In the first side a third file would start at 4816, where free space holds a zero instead of
// block code 3. In the second, the uncounted file starts at 58 + 17 + 64 = 139 and ends at 4816;
// four zeros follow, so the stray 0x77 lies at 4820.
TEST(Describe, SaysWhatTheExpanderWouldNotCarryOver) {
  side_fixture trick = two_files();
  trick.file_count = 3;  // one more than the side holds
  side_fixture behind = two_files();
  behind.file_count = 1;                    // file 1 is not counted
  behind.after_files = {0, 0, 0, 0, 0x77};  // and stray data after it
  const auto text = described(build_image({trick, behind}, false));
  EXPECT_NE(text.find("  counted file 2 lies in free space: the file count is above the real "
                      "number of files (block code 0, not 3)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(
      text.find("  not counted: file FILE1    at side offset 8b (139), size 1234 (4660), stands "
                "behind the last counted file: the expander carries it along unchanged, "
                "moved up with the files before it\n"
                "  other data in the free space from side offset 12d4 (4820): the expander writes "
                "zeros there\n"),
      std::string::npos)
      << text;
}

// Without an image header, side 1 starts at offset 0 and side 2 at 65500, so each changed byte
// damages one side. With both refused, no table heading may appear, and the starting list comes
// down to a bare ";9" section.
TEST(Describe, ASideThatIsNoDiskSideIsNamedNotShown) {
  auto image = build_image({two_files(), two_files()}, false);
  image[65500 + 3] = 'X';  // side 2's mark
  image[56] = 0x07;        // side 1's file-count block code
  const auto text = described(image);
  EXPECT_NE(text.find("x: 1ffb8 (131000) bytes, 2 sides, no image header\n"), std::string::npos);
  EXPECT_NE(text.find("Side 1 does not look like a disk side: its byte 38 (56) is not 02, the "
                      "code of the file-count block\n"
                      "Side 2 does not look like a disk side: it does not start with a disk "
                      "information block (block code 01 and *NINTENDO-HVC*)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("index  file"), std::string::npos);
  EXPECT_EQ(make_starting_list(read_image(image, "x")).text, ";9\r\n");
}

TEST(Describe, ExplainsHeaderFindingsThatDisagree) {
  // A header and a side cut 16 bytes short; a side with 16 bytes behind it.
  auto first_byte_only = build_image({two_files()}, true);
  // Header and side make 65516 bytes; cut to 65500, the length is that of one side alone, yet the
  // first byte is still the header's "F".
  first_byte_only.resize(65500);
  EXPECT_NE(described(first_byte_only)
                .find("the length shows no image header but the first byte is \"F\""),
            std::string::npos);
  auto length_only = build_image({two_files()}, false);
  // The reverse case: 65516 bytes is the length of a header and one side, but the data begins with
  // the side's own first block.
  length_only.resize(65500 + 16, 0x00);
  EXPECT_NE(described(length_only)
                .find("the length shows an image header but the first byte is not \"F\""),
            std::string::npos);
}

// In the expander's own words, one sentence for one fact.
TEST(Inspect, RefusesImagesWithoutAWholeSide) {
  // 0 is an empty file and 16 a header's length with no side behind it. 65499 and 65515 fall one
  // byte short of a whole side, without and with a header.
  for (std::size_t length : {0, 5, 16, 65499, 65515}) {
    const std::vector<std::uint8_t> image(length, 0);
    try {
      read_image(image, "x");
      // Without this, a length that read_image accepted would pass the test unnoticed.
      ADD_FAILURE() << length;
    } catch (const fds::error& e) {
      EXPECT_EQ(std::string(e.what()),
                length == 5
                    ? "Not a disk image: x is 5 (5) bytes long, neither whole sides nor "
                      "a header and sides"
                    : "Not a disk image: x holds no disk side: it is " + hex_and_decimal(length) +
                          " bytes long, and a side takes ffdc (65500)");
    }
  }
}

TEST(Inspect, NotesAnImageThatEndsInsideASide) {
  side_fixture full;
  // The file fills the side to its last byte: 58 + 17 + its data is 65500. Cutting the image by 16
  // bytes then has to take the end of that file, not free space.
  full.files = {make_file(0, 65500 - 58 - 17)};
  auto image = build_image({full}, true);
  image.resize(65500);  // a whole side by length, but it starts at 16
  const auto text = described(image);
  EXPECT_NE(text.find("the image ends inside this side's files: the expander refuses it"),
            std::string::npos);
}

// The list names every counted file with its size, so expanding with it gives
// what an empty list gives: sides 9, 10 and 11 included, whose sections are
// the awkward ones.
TEST(StartingList, ReadsBackUnchanged) {
  // A section is named by the character that many places after "0", so side 10 is ":" and side 11
  // is ";", which makes its line ";;". Side 9 comes last in the list, and its third file shows
  // that the closing section is complete.
  std::vector<side_fixture> sides(12, two_files());
  sides[2] = side_fixture{};  // no files, no section
  sides[8].files.push_back(make_file(2, 5));
  const auto image = build_image(sides, false);
  const starting_list made = make_starting_list(read_image(image, "x"));
  EXPECT_TRUE(made.skipped.empty());
  const std::string& list = made.text;
  // 22 characters cover all of side 1's section and the line that opens side 2's: 4 + 6 + 8 + 4.
  EXPECT_EQ(list.substr(0, 22), ";1\r\n0,40\r\n1,1234\r\n;2\r\n");
  EXPECT_NE(list.find(";:\r\n0,40\r\n1,1234\r\n;;\r\n0,40\r\n1,1234\r\n"), std::string::npos);
  EXPECT_TRUE(list.ends_with(";9\r\n0,40\r\n1,1234\r\n2,5\r\n")) << list;

  // Each call gets its own set of files, so the two runs cannot affect each other. It returns the
  // copy with the console text, which is searched below.
  const auto expand = [&image](const std::string& with) {
    test_support::memory_files files;
    files.readable["a"] = image;
    files.readable["l"] = std::vector<std::uint8_t>(with.begin(), with.end());
    const test_support::run_outcome r = test_support::run_in_memory("a b l 0", files);
    EXPECT_EQ(r.status, 0) << r.console;
    return std::make_pair(*files.copy, r.console);
  };
  const auto [copy, console] = expand(list);
  // The copy is held against what the empty list gives, not against the input image, since the
  // expander rewrites the sides even when no size changes.
  EXPECT_EQ(copy, expand(";9\r\n").first);
  std::size_t found = 0;
  // The step of one moves past the start of the last match; without it find would return the same
  // place forever.
  for (std::size_t at = 0; (at = console.find("ID FOUND:", at)) != std::string::npos; ++at) {
    ++found;
  }
  // Eleven of the twelve sides hold two files, side 3 holds none and side 9 has one extra: 23.
  EXPECT_EQ(found, 11u * 2 + 1);  // every counted file
}

}  // namespace
}  // namespace fds
