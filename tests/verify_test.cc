/*
 * Compares disk images built in memory with their originals through verify_expansion, and checks
 * both the verification it returns and the text describe makes of it. A copy is what expanded
 * writes for a list, a second built image or the original itself; where a fault is wanted, bytes
 * are changed at computed places. Those places rest on one layout: a side is 65500 bytes, its
 * first 58 hold the disk information and file count, and each file takes 16 header bytes, a block
 * code byte and its data. Once a file has grown, what follows it on its side lies further on in
 * the copy than in the original.
 */
#include "inspection/verify.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <sstream>
#include <utility>

#include "common/error.h"
#include "common/hex.h"
#include "expander/run.h"
#include "fdsinfo/verify_report.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"
#include "tests/support/run_copy.h"

namespace fds {
namespace {

using test_support::build_image;
using test_support::make_file;
using test_support::side_fixture;
using test_support::small_three_files;

using header_choice = run_request::header_choice;

using test_support::expanded;

TEST(VerifyExpansion, AcceptsWhatTheExpanderWritesAndNamesTheFilesThatGrew) {
  const auto original =
      build_image({test_support::small_three_files(), test_support::small_three_files()}, false);
  // The list picks side 2 and gives its file 1 the size 300, read as hexadecimal, so 256 bytes
  // become 768. The original has no header, so the one added here puts 16 more bytes before the
  // copy's first side.
  const auto copy = expanded(original, ";2\r\n1,300\r\n;9\r\n", header_choice::add);
  const verification result = verify_expansion(original, copy, "a");
  EXPECT_TRUE(result.faithful());
  EXPECT_TRUE(result.copy_has_header);
  EXPECT_EQ(describe(result, "a.fds", "b.fds"),
            "b.fds is a faithful expansion of a.fds.\n"
            "Files that grew (numbers are hexadecimal):\n"
            "  side 2, file 1 FILE1   : from 100 (256) to 300 (768)\n");
  // An unchanged image counts as a faithful expansion too, and the report then says that no file
  // grew instead of leaving the list empty.
  EXPECT_EQ(describe(verify_expansion(original, original, "a"), "a.fds", "a.fds"),
            "a.fds is a faithful expansion of a.fds.\nNo file grew.\n");
}

// One planted fault each, at a known place.
TEST(VerifyExpansion, NamesTheFirstDifferenceWithBothOffsets) {
  const auto original =
      build_image({test_support::small_three_files(), test_support::small_three_files()}, false);
  // File 1 grows by 512 bytes so that faults planted behind it have different offsets in the two
  // images, which a mix-up of the offsets would show.
  const auto good = expanded(original, ";1\r\n1,300\r\n;9\r\n");
  // File offsets point at the header block: file 1 starts at 58 + 17 + 64 = 139. File 2 then
  // starts at 139 + 17 + 768 = 924 in the copy, against 139 + 17 + 256 = 412 in the original.
  const std::size_t file1 = test_support::file_offset(test_support::small_three_files(), 1);
  const std::size_t file2_in_copy = file1 + 17 + 0x300;
  // The original has no byte that matches one in the growth, so its offset counts on past the
  // stored data: 139 + 17 + 256 + 7 = 419, which is already inside file 2's header block. In the
  // free space the growth is taken off again, so 65000 in the copy goes with 64488 in the
  // original.
  struct {
    const char* comment;
    std::size_t at;  // in the copy
    int change;      // added to the byte there; 0: the second side moves by one byte
    std::string what;
    std::uint64_t original_offset;
  } cases[] = {
      {"a data byte", file1 + 17 + 5, 1, "a byte of file 1 of side 1's data differs",
       file1 + 17 + 5},
      {"a byte in the growth", file1 + 17 + 0x100 + 7, 1,
       "the room file 1 of side 1 grew by is not zero", file1 + 17 + 0x100 + 7},
      {"a block code", file2_in_copy + 16, 3, "file 2 of side 1's data block code is 7, not 4",
       test_support::file_offset(test_support::small_three_files(), 2) + 16},
      {"a byte in a side's free space", 65000, 9, "the free space of side 1 is not zero",
       65000 - 0x200},
      {"a side moved by one byte", 65500, 0,
       "a byte of the disk information and file-count "
       "blocks of side 2 differs",
       65500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    auto copy = good;
    if (c.change) {
      copy[c.at] = static_cast<std::uint8_t>(copy[c.at] + c.change);
    } else {
      // The added zero pushes side 2 back by one byte, so the comparison finds it where the side's
      // first byte should be. Dropping the last byte keeps the length valid; otherwise the length
      // would be a fault of its own.
      copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(c.at), 0);
      copy.pop_back();
    }
    const verification result = verify_expansion(original, copy, "a");
    // This has to end the test on failure, because the lines below read the first difference. Only
    // that one is checked, as a moved side may well give more.
    ASSERT_FALSE(result.faithful());
    EXPECT_EQ(result.differences[0].what, c.what);
    EXPECT_EQ(result.differences[0].copy_offset, c.at);
    EXPECT_EQ(result.differences[0].original_offset, c.original_offset);
  }
}

// The wrong side count is still in the copy when it is cut to 1000 bytes, so the second
// expectation also settles that a wrong length is reported ahead of a wrong header. Reading with
// at(0) makes an empty list fail the test by an exception.
TEST(VerifyExpansion, ACopyOfTheWrongLengthOrHeader) {
  const auto original = build_image({test_support::small_three_files()}, false);
  auto copy = expanded(original, ";9\r\n", header_choice::add);
  copy[4] = 2;  // the side count
  EXPECT_EQ(verify_expansion(original, copy, "a").differences.at(0).what,
            "the image header is not the one the expander writes (byte 4 is 2, not 1)");
  copy.resize(1000);
  EXPECT_EQ(verify_expansion(original, copy, "a").differences.at(0).what,
            "the copy is 3e8 (1000) bytes long, not ffdc (65500) or ffec (65516) (1 side of ffdc)");
}

// The copy has the expander's header or none, whatever the original has:
// --header adds one, --no-header drops one.
TEST(VerifyExpansion, AcceptsACopyWithTheHeaderAddedOrDropped) {
  struct {
    const char* comment;
    bool original_header;
    header_choice header;
    bool copy_header;
  } cases[] = {
      {"none, as the source", false, header_choice::as_source, false},
      {"added", false, header_choice::add, true},
      {"kept, as the source", true, header_choice::as_source, true},
      {"dropped", true, header_choice::leave_out, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const auto original =
        build_image({small_three_files(), small_three_files()}, c.original_header);
    const auto copy = expanded(original, ";2\r\n1,180\r\n;9\r\n", c.header);
    const verification result = verify_expansion(original, copy, "a");
    EXPECT_TRUE(result.faithful()) << describe(result, "a", "b");
    EXPECT_EQ(result.copy_has_header, c.copy_header);
    // Files are listed side by side, three to each, so index 4 is file 1 of side 2 (3 + 1), the
    // one the list grows. The count must hold before that index is read.
    ASSERT_EQ(result.files.size(), 6u);
    EXPECT_EQ(result.files[4].to, 0x180u);
  }
}

// A difference ends nothing: the files behind it, and the sides behind it,
// are compared too, so every file that differs is named and every file that
// grew is listed.
TEST(VerifyExpansion, NamesEveryFileThatDiffersOnEverySide) {
  const auto original = build_image({small_three_files(), small_three_files()}, false);
  // On each side the file that grows lies behind the one spoiled below, so its place in the report
  // shows that the walk went on after the difference.
  auto copy = expanded(original, ";1\r\n2,80\r\n;2\r\n1,180\r\n;9\r\n");
  // Flipping a bit changes the byte whatever it held. The two places are 139 + 17 + 5 = 161 and
  // 65500 + 58 + 17 + 3 = 65578; no growth comes before either on its side, so both images give
  // the same offset.
  copy[test_support::file_offset(small_three_files(), 1) + 17 + 5] ^= 0x40;
  copy[65500 + test_support::file_offset(small_three_files(), 0) + 17 + 3] ^= 0x40;
  EXPECT_EQ(describe(verify_expansion(original, copy, "a"), "a.fds", "b.fds"),
            "b.fds is not an expansion of a.fds as the expander writes one:\n"
            "  a byte of file 1 of side 1's data differs (a.fds offset a1 (161), b.fds offset a1 "
            "(161))\n"
            "  a byte of file 0 of side 2's data differs (a.fds offset 1002a (65578), b.fds offset "
            "1002a (65578))\n"
            "Files that grew (numbers are hexadecimal):\n"
            "  side 1, file 2 FILE2   : from 20 (32) to 80 (128)\n"
            "  side 2, file 1 FILE1   : from 100 (256) to 180 (384)\n"
            "In all: 2 differences; 2 files differ.\n");
}

// Names reach the terminal as text from a file does: no escape sequence, no
// line end of their own.
TEST(VerifyExpansion, ShowsNamesSafely) {
  const auto original = build_image({small_three_files()}, false);
  auto copy = original;
  // A nonzero byte in the free space gives the report a difference to show, and so a line where
  // both names stand beside their offsets, besides the opening line.
  copy[65000] = 1;
  const std::string report =
      describe(verify_expansion(original, copy, "a"), "a\x1b[2J.fds", "b\n.fds");
  EXPECT_TRUE(report.starts_with("b\\x0a.fds is not an expansion of a\\x1b[2J.fds as")) << report;
  EXPECT_NE(report.find("(a\\x1b[2J.fds offset fde8 (65000), b\\x0a.fds offset"), std::string::npos)
      << report;
  EXPECT_EQ(report.find('\x1b'), std::string::npos);
}

// Files in another order: each place holds another file's header block, and
// the walk follows the copy's sizes to the end of the side.
TEST(VerifyExpansion, SaysWhenTheFilesAreNotInOrder) {
  const side_fixture side = small_three_files();  // 40, 100 and 20 bytes
  side_fixture swapped = side;
  std::swap(swapped.files[1], swapped.files[2]);
  const auto original = build_image({side}, false);
  // The copy's second place holds only 32 bytes, so its third starts at 139 + 17 + 32 = 188
  // instead of 412, and later offsets part accordingly. A size below the stored one is a
  // difference, while 256 over a stored 32 is listed as growth. That makes three differences at
  // file 1 and two at file 2.
  EXPECT_EQ(describe(verify_expansion(original, build_image({swapped}, false), "a"), "a", "b"),
            "b is not an expansion of a as the expander writes one:\n"
            "  file 1 of side 1 holds the header block of file 2 (FILE2   ): the files are not in "
            "the original's order (a offset 8c (140), b offset 8c (140))\n"
            "  file 1 of side 1's size 20 (32) is below its stored size 100 (256) (a offset 98 "
            "(152), b offset 98 (152))\n"
            "  a byte of file 1 of side 1's data differs (a offset 9c (156), b offset 9c (156))\n"
            "  file 2 of side 1 holds the header block of file 1 (FILE1   ): the files are not in "
            "the original's order (a offset 19d (413), b offset bd (189))\n"
            "  a byte of file 2 of side 1's data differs (a offset 1ad (429), b offset cd (205))\n"
            "Files that grew (numbers are hexadecimal):\n"
            "  side 1, file 2 FILE2   : from 20 (32) to 100 (256)\n"
            "In all: 5 differences; 2 files differ.\n");
}

// Where the copy's layout cannot be followed, its side is left and the next
// one compared; what grew before is listed, and nothing is said of the rest.
TEST(VerifyExpansion, LeavesASideWhoseLayoutIsLostAndGoesOn) {
  const auto original = build_image({small_three_files(), small_three_files()}, false);
  const std::size_t file1 = test_support::file_offset(small_three_files(), 1);  // 8b (139)
  const std::size_t file2_in_copy = file1 + 17 + 0x300;
  // The growth listed shows how far each walk came. A size of 65535 cannot fit in a side, so in
  // the first case file 1's own growth goes unlisted. In the second, file 1 was finished before
  // the bad code at 924 and is listed. In the third, byte 57 is the last one before the files, so
  // no file counts as differing.
  struct {
    const char* comment;
    const char* list;
    std::size_t at;
    std::vector<std::uint8_t> bytes;  // written there in the copy
    std::string report;               // between the first line and the last
    std::string in_all;
  } cases[] = {
      {"a size that runs past the side",
       ";1\r\n1,300\r\n;2\r\n2,40\r\n;9\r\n",
       file1 + 13,
       {0xFF, 0xFF},
       "  file 1 of side 1's data runs past the side's end (a offset 8b (139), b offset 8b (139)); "
       "side 1 is not compared past it\n"
       "Files that grew (numbers are hexadecimal):\n"
       "  side 2, file 2 FILE2   : from 20 (32) to 40 (64)\n",
       "In all: 1 difference; 1 file differs in what could be compared.\n"},
      {"a header block that is not there",
       ";1\r\n1,300\r\n;2\r\n2,40\r\n;9\r\n",
       file2_in_copy,
       {0x07},
       "  file 2 of side 1's header block code is 7, not 3 (a offset 19c (412), b offset 39c "
       "(924)); side 1 is not compared past it\n"
       "Files that grew (numbers are hexadecimal):\n"
       "  side 1, file 1 FILE1   : from 100 (256) to 300 (768)\n"
       "  side 2, file 2 FILE2   : from 20 (32) to 40 (64)\n",
       "In all: 1 difference; 1 file differs in what could be compared.\n"},
      {"another file count, nothing grown",
       ";9\r\n",
       57,
       {0x02},
       "  a byte of the disk information and file-count blocks of side 1 differs (a offset 39 "
       "(57), b offset 39 (57)); side 1 is not compared past it\n"
       "No file grew in what could be compared.\n",
       "In all: 1 difference; no file differs in what could be compared.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    auto copy = expanded(original, c.list);
    std::copy(c.bytes.begin(), c.bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(c.at));
    const verification result = verify_expansion(original, copy, "a");
    EXPECT_FALSE(result.compared_whole);
    EXPECT_EQ(describe(result, "a", "b"),
              "b is not an expansion of a as the expander writes one:\n" + c.report + c.in_all);
  }
}

// A copy unlike the original in every file says so in a few dozen lines, and
// says what it leaves out.
TEST(VerifyExpansion, ShowsAFewDifferencesPerSideAndInAll) {
  side_fixture side;
  for (std::uint8_t i = 0; i < 40; ++i) side.files.push_back(make_file(i, 1));
  const std::vector<side_fixture> sides(8, side);
  const auto original = build_image(sides, false);
  std::string list;  // every file grows by a byte
  for (int s = 1; s <= 8; ++s) {
    list += ";" + std::to_string(s) + "\r\n";
    // File numbers are written in hexadecimal, so file 39 becomes 27. Side numbers stop at 8,
    // where decimal and hexadecimal look the same.
    for (std::uint32_t i = 0; i < 40; ++i) list += hex_text(i).str() + ",2\r\n";
  }
  auto copy = expanded(original, list + ";9\r\n");
  for (std::size_t s = 0; s < sides.size(); ++s) {
    // A grown file takes 16 + 1 + 2 = 19 bytes, so file i starts at 58 + i * 19 in its side, and
    // 17 further on is its first data byte. One wrong byte in each file makes 8 * 40 = 320
    // differences.
    for (std::size_t i = 0; i < side.files.size(); ++i) copy[s * 65500 + 58 + i * 19 + 17] ^= 0xFF;
  }
  const verification result = verify_expansion(original, copy, "a");
  // The total counts every difference found, while the list beside it stops at the limit.
  EXPECT_EQ(result.differences_found, 320u);
  EXPECT_EQ(result.differences.size(), kDifferencesShown);
  const std::string report = describe(result, "a", "b");
  std::istringstream lines(report);
  std::vector<std::string> cut;
  std::size_t shown = 0;
  std::size_t grown = 0;
  for (std::string line; std::getline(lines, line);) {
    // The start of a line tells its kind: a difference, a file that grew, or a note on what is
    // left out.
    if (line.starts_with("  a byte of")) ++shown;
    if (line.starts_with("  side ")) ++grown;
    if (line.starts_with("  and ")) cut.push_back(line);
  }
  EXPECT_EQ(shown, kDifferencesShown);
  EXPECT_EQ(grown, kDifferencesShown);
  // Each side shows 16 of its 40 differences and leaves 24, so four sides use up the 64 shown in
  // all. The other four get one line together, 4 * 40 = 160. Files that grew have no such line per
  // side, just 320 - 64 = 256 at the end.
  EXPECT_EQ(cut, (std::vector<std::string>{
                     "  and 18 (24) more differences on side 1, not shown",
                     "  and 18 (24) more differences on side 2, not shown",
                     "  and 18 (24) more differences on side 3, not shown",
                     "  and 18 (24) more differences on side 4, not shown",
                     "  and a0 (160) more differences on 4 later sides, not shown",
                     "  and 100 (256) more files that grew, not shown",
                 }));
  EXPECT_TRUE(
      report.ends_with("  and 100 (256) more files that grew, not shown\n"
                       "In all: 140 (320) differences, 40 (64) shown; 140 (320) files "
                       "differ.\n"))
      << report;
}

}  // namespace
}  // namespace fds
