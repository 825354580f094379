/*
 * Runs small expansion lists against a built disk image and compares the verdict and the wording
 * that come back. The tests of the report go through check_list and look for exact sentences, so a
 * changed phrase, size or line number in a report breaks them. The last two call
 * find_list_problems directly, to look at the findings before they become a report, and the final
 * one also holds needs_full_check, the quick test of a run, against what the full check finds.
 * Sizes in the lists are hexadecimal, and file indexes count from 0.
 */
#include "fdsinfo/check.h"

#include <gtest/gtest.h>

#include <optional>

#include "inspection/list_words.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"

namespace fds {
namespace {

using test_support::build_image;
using test_support::bytes_of;
using test_support::make_file;
using test_support::side_fixture;

// Two sides: four files of 40, 2000, 1800 and 300 bytes, then two of 1000 and
// 180; the count of side 2 names a third file, which lies in free space and
// reads as an empty file.
std::vector<std::uint8_t> image() {
  // make_file takes a file's index and its size, written in hexadecimal as a list writes it: file
  // 2 of this side holds 1800 (6144) bytes, so an entry 2,1A00 grows it by 200 (512).
  side_fixture one;
  one.files = {make_file(0, 0x40), make_file(1, 0x2000), make_file(2, 0x1800), make_file(3, 0x300)};
  side_fixture two;
  two.files = {make_file(0, 0x1000), make_file(1, 0x180)};
  // The side has files 0 and 1 only, so a count of 3 leaves index 2 to free space. That empty
  // third file still costs 17 bytes, a header block of 16 and the type byte of its data block, and
  // the expected room of side 2 includes them.
  two.file_count = 3;
  return build_image({one, two}, false);
}

// The two names given here come back in the expected texts, as in "Bad entry in list expand.txt",
// so they must change together.
check_result check(const std::string& list) {
  const std::vector<std::uint8_t> bytes = image();
  return check_list(read_image(bytes, "game.fds"), "game.fds", bytes_of(list), "expand.txt");
}

// A side that counts one file says so in the singular.
TEST(CheckList, NamesOneCountedFileInTheSingular) {
  side_fixture one;
  one.files = {make_file(0, 0x40)};
  const std::vector<std::uint8_t> bytes = build_image({one}, false);
  const check_result result = check_list(read_image(bytes, "game.fds"), "game.fds",
                                         bytes_of(";1\r\n0,80\r\n1,80\r\n;9\r\n"), "expand.txt");
  EXPECT_NE(
      result.text.find("line 3: side 1, file 1, size 80 (128): not used: side 1 has 1 counted "
                       "file (indexes 0 to 0)\n"),
      std::string::npos)
      << result.text;
}

// One row per mistake a translator makes, each with what the report must say.
TEST(CheckList, SaysWhyTheExpanderIgnoresOrRefusesAnEntry) {
  // The figure in the row that does not fit adds up so: files of ffff (65535) and 180 (384) bytes,
  // 58 bytes of disk header and file count blocks, and 17 bytes of blocks for each of 3 counted
  // files make 66028, which is 528 more than 65500.
  struct {
    const char* comment;
    // A std::string because two rows hold NUL bytes, where a plain literal would end early; they
    // give their length, 10 bytes of UTF-16 and 17 bytes that stop right after ;9. The UTF-16
    // literal is split before its 1, since \0 followed by a digit would be read as one octal
    // escape.
    std::string list;
    // One unused entry makes a list unclean even beside an entry that works, while a remark such
    // as the one on the byte-order mark leaves it clean.
    bool clean;
    std::string says;
  } cases[] = {
      {"a clean list", ";1 first side\r\n2,1A00\r\n;2\r\n1,200\r\n;9\r\n", true,
       "The list is clean: the expander grows 2 files with it.\n"},
      {"a blank between ';' and the digit", "; 1\r\n2,1A00\r\n;9\r\n", false,
       "line 2: file 2, size 1a00 (6656): not used: its section header, line 1 \"; 1\", names no "
       "side: the side's digit must follow ';' directly, as in ;1\n"},
      {"entries without a section header", "2,1A00\r\n3,800\r\n", false,
       "line 1 \"2,1A00\" is read as a section header, not an entry: the list must start with a "
       "section header such as ;1\n"},
      {"a comment ends the section", ";1\r\n2,1A00\r\n; title\r\n3,800\r\n;9\r\n", false,
       "line 4: file 3, size 800 (2048): not used: it stands behind line 3 \"; title\", which "
       "starts with ';' and so ended the section of side 1\n"},
      {"a file number where the index belongs", ";1\r\n12,1A00\r\n;9\r\n", false,
       "line 2: side 1, file 12, size 1a00 (6656): not used: side 1 has 4 counted files (indexes "
       "0 to 3)\n"},
      {"a section for a side the image lacks", ";1\r\n2,1A00\r\n;3\r\n0,10\r\n;9\r\n", false,
       "line 4: file 0, size 10 (16): not used: its section (line 3 \";3\") is for side 3, which "
       "the image lacks (it has 2 sides)\n"},
      {"a section behind ;9", ";1\r\n2,1A00\r\n;9\r\n;2\r\n1,200\r\n", false,
       "line 5: file 1, size 200 (512): not used: it stands behind ;9 (line 3), where the "
       "expander stops looking for the sections of sides 1 to 8\n"},
      {"a second section for a side", ";1\r\n2,1A00\r\n;1\r\n3,800\r\n;9\r\n", false,
       "line 4: file 3, size 800 (2048): not used: a second section for side 1 (line 3 \";1\"); "
       "only the first, line 1, counts\n"},
      {"numbers at their widest", ";1\r\n2,1A00\r\n2,FFFFFFFF\r\n;9\r\n", false,
       "line 3: side 1, file 2, size ffffffff (4294967295): not used: it repeats file 2 of line "
       "2; the first entry counts\n"},
      {"an entry far down", ";1\r\n2,1A00\r\n" + std::string(2 * 1000, '\n') + "2,10\r\n;9\r\n",
       false,
       "line 2003: side 1, file 2, size 10 (16): not used: it repeats file 2 of line 2; the first "
       "entry counts\n"},
      {"a header shown as the console shows text",
       ";1\r\n2,1A00\r\n;1\x1b" + std::string(90, 'x') + "\r\n3,800\r\n;9\r\n", false,
       "line 4: file 3, size 800 (2048): not used: a second section for side 1 (line 3 "
       "\";1\\x1b" +
           std::string(77, 'x') + "...\"); only the first, line 1, counts\n"},
      {"an index twice", ";1\r\n2,1A00\r\n2,1C00\r\n;9\r\n", false,
       "line 3: side 1, file 2, size 1c00 (7168): not used: it repeats file 2 of line 2; the "
       "first entry counts\n"},
      {"a file in free space", ";2\r\n2,10\r\n;9\r\n", false,
       "line 2 names counted file 2 of side 2, which lies in free space: the file count is above "
       "the real number of files; the copy keeps it there, where a drive finds no file, "
       "whatever size it is given: delete the line\n"},
      {"an empty list", "", false, "the list names no file of this image\n"},
      {"a list that grows nothing", ";1\r\n2,1800\r\n;9\r\n", false, "the list grows no file\n"},
      {"UTF-16",
       std::string("\xFF\xFE;\0"
                   "1\0\r\0\n\0",
                   10),
       false,
       "the list is UTF-16 text: the expander reads it byte by byte and finds no entry in it; "
       "save it as plain ASCII text\n"},
      {"a NUL byte", std::string(";1\r\n2,1A00\r\n\0\r\n;9\r\n", 17), false,
       "line 3 holds a NUL byte"},
      {"a byte-order mark the expander copes with", "\xEF\xBB\xBF;1\r\n2,1A00\r\n;9\r\n", true,
       "the list starts with a UTF-8 byte-order mark; the expander copes"},
      {"below the stored size", ";1\r\n2,100\r\n3,400\r\n;9\r\n", false,
       "  Side 1, file 2: listed size 100 (256) is below the stored size 1800 (6144); files can "
       "only grow\n"},
      {"above ffff", ";1\r\n2,10000\r\n;9\r\n", false,
       "  Side 1, file 2: listed size 10000 (65536) is above ffff (65535), the largest size a file "
       "can have "
       "(stored size 1800 (6144))\n"},
      {"a side that does not fit", ";2\r\n0,FFFF\r\n;9\r\n", false,
       "  Side 2 does not fit: its files need 210 (528) bytes more than a side holds, ffdc (65500) "
       "bytes\n"
       "Sides after the expansion:\n"},
      {"a bad line holding a ';' further on is still read", ";1\r\n2,1A00\r\n3,;\r\n;9\r\n", false,
       "  Bad entry in list expand.txt, line 3: \"3,;\" (character 3 is \";\", not a hexadecimal "
       "digit; an entry is index,size in hexadecimal, 1 to 8 digits each)\n"},
      {"a bad entry line", ";1\r\n2,1A00\r\n3 = 800\r\n;9\r\n", false,
       "  Bad entry in list expand.txt, line 3: \"3 = 800\" (character 2 is a blank, not a "
       "hexadecimal digit; an entry is index,size in hexadecimal, 1 to 8 digits each)\n"},
  };
  for (const auto& c : cases) {
    const check_result result = check(c.list);
    EXPECT_EQ(result.clean, c.clean) << c.comment << ":\n" << result.text;
    EXPECT_NE(result.text.find(c.says), std::string::npos) << c.comment << ":\n" << result.text;
  }
}

TEST(CheckList, SummarisesEverySideAfterTheExpansion) {
  // The room left follows from the block sizes. Side 1 holds files of 64, 8192, 6656 and 2048
  // bytes, 58 bytes of leading blocks and 4 times 17 for the files' own blocks, 17086 in all,
  // which leaves 48414 of 65500.
  const check_result result = check(";1\r\n2,1A00\r\n3,800\r\n;2\r\n1,EB00\r\n;9\r\n");
  // One unbroken piece of text, so the order of the sides, of their room lines and of their
  // warnings is tested as well. The load range ends at 6000 + eb00 - 1 = 14aff.
  EXPECT_NE(result.text.find(
                "Sides after the expansion:\n"
                "  Side 1: file 2 grows from 1800 (6144) to 1a00 (6656); file 3 grows from 300 "
                "(768) to 800 (2048)\n"
                "    room left in the side: bd1e (48414) bytes of ffdc (65500)\n"
                "    room left on real hardware (a gap before each block, a CRC after it):\n"
                "      a real disk by the format's typical gaps: aaee (43758) bytes\n"
                "      FDSKey: af13 (44819) bytes\n"
                "      FDSStick: b76a (46954) bytes\n"
                "  Side 2: file 1 grows from 180 (384) to eb00 (60160)\n"
                "    room left in the side: 46f (1135) bytes of ffdc (65500)\n"
                "    room left on real hardware (a gap before each block, a CRC after it):\n"
                "      a real disk by the format's typical gaps: -cc9 (-3273) bytes\n"
                "      FDSKey: -8a4 (-2212) bytes\n"
                "      FDSStick: -4d (-77) bytes\n"
                "    warning: side 2 would not fit on real hardware: too long for a real disk by "
                "the format's typical gaps (by cc9 (3273) bytes), for FDSKey (by 8a4 (2212) "
                "bytes) and for FDSStick (by 4d (77) bytes)\n"
                "    warning: side 2, file 1 (FILE1, PRG at 6000) grows to eb00 (60160) bytes: "
                "its load range 6000-14aff now reaches past dfff: e000-ffff is the BIOS ROM, "
                "which a load cannot write\n"),
            std::string::npos)
      << result.text;
}

// The closing line counts what the report lists, kind by kind; the room on
// real hardware exceeded and a load range past the BIOS ROM are warnings, not
// problems.
TEST(CheckList, ClosingLineCountsWhatItLists) {
  // The list with 9,10 has a problem besides its unused entry because nothing else in it grows a
  // file; the next row also holds 2,1A00, which does, and so reports unused entries alone. In the
  // last row both sizes of 10 lie below the stored 1800 and 300, which makes the 2 refusals.
  struct {
    const char* list;
    bool clean;
    const char* closing;
  } cases[] = {
      {";1\r\n2,1A00\r\n;9\r\n", true, "The list is clean: the expander grows 1 file with it.\n"},
      {";2\r\n1,EB00\r\n;9\r\n", true,
       "The list is clean, with 2 warnings: the expander grows 1 file with it.\n"},
      {";1\r\n9,10\r\n;9\r\n", false,
       "The list is not clean: 1 entry not used and 1 problem above.\n"},
      {";1\r\n2,1A00\r\n2,1B00\r\n9,1\r\n;9\r\n", false,
       "The list is not clean: 2 entries not used above.\n"},
      {";1\r\n2,10\r\n3,10\r\n;2\r\n1,EB00\r\n;9\r\n", false,
       "The list is not clean: 2 refusals above, and 2 warnings.\n"},
  };
  for (const auto& c : cases) {
    const check_result result = check(c.list);
    EXPECT_EQ(result.clean, c.clean) << c.list;
    // ends_with, not find: the count must be the last thing the report says.
    EXPECT_TRUE(result.text.ends_with(c.closing)) << result.text;
  }
}

// The run leaves the check out only for a list the check finds nothing in:
// a plain list whose every entry line its lookups found.
// A comment line of any length that ends a section, with thousands of
// entries under it and blank lines before it: the findings keep its text
// once, and each warning quotes it cut short.
TEST(CheckList, KeepsAHeaderOnceForEveryEntryUnderIt) {
  std::string list =
      ";1\r\n2,1A00\r\n" + std::string(3000, '\n') + "; " + std::string(100000, 'x') + "\r\n";
  for (int i = 0; i < 3000; ++i) list += "3,800\r\n";
  const std::vector<std::uint8_t> bytes = image();
  const expansion_list read("expand.txt", bytes_of(list));
  const check_findings found = find_list_problems(read_image(bytes, "game.fds"), read);
  EXPECT_EQ(found.unused, 3000u);
  // A copy for each entry would come to 3000 times 100000 characters, some 300 MB.
  EXPECT_EQ(found.headers.size(), 1u);
  const std::vector<std::string> said = warning_words(found);
  // ASSERT rather than EXPECT, because back() on an empty vector is undefined.
  ASSERT_EQ(said.size(), 3000u);
  // The quote is cut after 80 characters, here the ';', the blank and 78 of the x, before the
  // dots.
  EXPECT_EQ(said.back(),
            "line 6003: file 3, size 800 (2048): not used: it stands behind line 3003 \"; " +
                std::string(78, 'x') +
                "...\", which starts with ';' and so ended the section of side 1");
}

// Plans every side with the list as its source of sizes, then asks needs_full_check and the full
// check about the same plans. A false answer for a list with findings would lose its warnings
// without a word.
TEST(CheckList, TheRunLeavesOutTheCheckOnlyWhereItFindsNothing) {
  struct {
    const char* comment;
    std::string list;
    // False in just two rows. In the second of them index 0 stands in the sections of both sides,
    // which are two different files and no repeat.
    bool checked;  // the run checks the list
  } cases[] = {
      {"a clean list", ";1\r\n1,2100\r\n;9\r\n", false},
      {"repeats in one section", ";1\r\n1,2100\r\n1,10\r\n0,50\r\n0,60\r\n1,2200\r\n;9\r\n", true},
      {"repeats in two sections out of order, blank lines, LF and CR line ends",
       ";2\n0,1100\n \t\n0,1200\r;1\r\n1,2100\r\n\r\n1,10\r\n;9", true},
      {"the same file on two sides is no repeat", ";1\r\n0,50\r\n;2\r\n0,1100\r\n;9\r\n", false},
      {"a comment behind ;9", ";1\r\n1,2100\r\n1,10\r\n;9\r\nsee notes\r\n", true},
      {"an index beyond the count, repeated", ";1\r\n1,2100\r\n9,10\r\n9,10\r\n;9\r\n", true},
      {"a second section for side 1", ";1\r\n1,2100\r\n;1\r\n1,10\r\n;9\r\n", true},
      {"an entry behind ;9 on a two-sided image", ";1\r\n1,2100\r\n;9\r\n0,10\r\n", true},
      {"a header behind ;9", ";1\r\n1,2100\r\n1,10\r\n;9\r\n;2\r\n", true},
      {"a section for a side the image lacks", ";1\r\n1,2100\r\n;3\r\n0,10\r\n;9\r\n", true},
      {"a file in free space", ";1\r\n1,2100\r\n1,10\r\n;2\r\n2,10\r\n;9\r\n", true},
      {"a ';' inside a line", ";1\r\n1,2100 ;2\r\n1,10\r\n;9\r\n", true},
      {"a header that names no side", "; 1\r\n1,2100\r\n1,10\r\n;9\r\n", true},
      {"nothing grows", ";1\r\n1,10\r\n1,10\r\n;9\r\n", true},
      {"a UTF-8 byte-order mark", "\xef\xbb\xbf;1\r\n1,2100\r\n1,10\r\n;9\r\n", true},
  };
  const std::vector<std::uint8_t> bytes = image();
  const image_report report = read_image(bytes, "game.fds");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const expansion_list list("expand.txt", bytes_of(c.list));
    size_sources sources;
    // The written return type matters: without it the lambda would return a copy, and the plans
    // would not read the very list object that needs_full_check is given below.
    sources.list = [&list]() -> const expansion_list& { return list; };
    std::vector<planned_side> sides;
    for (const side_report& side : report.sides) {
      sides.push_back(
          {plan_side(side.number, side.layout, sources,
                     side_start(side.number, report.geometry.header_in), report.geometry.length),
           side.not_a_disk_side});
    }
    const std::vector<std::string> said =
        warning_words(find_list_problems(sides, list, /*verdicts=*/false));
    EXPECT_EQ(needs_full_check(sides, list), c.checked);
    // Tested in one direction only: a list that skips the check must have no warnings, but a list
    // that is checked need not have one here.
    if (!needs_full_check(sides, list)) {
      EXPECT_EQ(said, std::vector<std::string>());
    }
  }
}

}  // namespace
}  // namespace fds
