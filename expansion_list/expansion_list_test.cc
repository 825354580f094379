/*
 * Feeds small expansion lists, written as byte strings, to the parser and compares sizes, refusals
 * and layout facts with expected ones. Most cases sit in tables whose rows carry a comment that is
 * printed when the row fails. Lookups go through one helper that parses the list afresh, reads one
 * side's section and throws that section's refusal, so a row expects either an optional size or an
 * error. Line ends vary between CR LF, LF and CR, because line numbers and section bounds depend
 * on how they are split.
 */
#include "expansion_list/expansion_list.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/files.h"

namespace fds {
namespace {

using test_support::bytes_of;

// Parses `list` anew on each call, so no state passes between rows. A side without a section and
// an index without an entry both come back as nullopt; a malformed line in the section comes out
// as an exception instead.
std::optional<std::uint32_t> find(std::string_view list, int side, std::uint32_t index) {
  const expansion_list parsed("expand.txt", bytes_of(list));
  const section_reading reading = parsed.read_section(side);
  // Comes before the lookup: a refused section must not pass for one that merely lacks the index.
  if (reading.refusal) throw *reading.refusal;
  return reading.sizes.find(index);
}

// The result is a signed 32-bit value, so 80000000 (2^31) becomes INT32_MIN and ffffffff becomes
// -1, while 7FFFFFFF is the largest that stays positive.
TEST(Hexint, ReadsBothCasesLeadingZerosAndWrapsAtEightDigits) {
  struct {
    const char* field;
    std::int32_t value;
  } cases[] = {
      {"0", 0},
      {"1A00", 0x1A00},
      {"1a00", 0x1A00},
      {"0002", 2},
      {"7FFFFFFF", 0x7FFFFFFF},
      {"80000000", INT32_MIN},  // eight digits from 8 up come out negative
      {"ffffffff", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(hexint(c.field), c.value) << c.field;
}

// Side 1 lists indexes 2 and 5, side 2 lists index 0, and ";9" ends the search. The rows using it
// ask for a hit in each section, a missing index and a missing side.
constexpr char kExample[] = ";1\r\n2,1A00\r\n5,C00\r\n;2\r\n0,200\r\n;9\r\n";

// A side matches the byte '0' + side behind the header's first byte, hence ':' for side 10. The
// wanted side is compared before the end marker is heeded: ";9" stops a search for side 1 but
// heads the section when side 9 is asked for. The first matching section and the first entry of an
// index win, even if a later section of the same side has the index looked for.
TEST(ExpansionList, FindsEntriesByLineRules) {
  struct {
    const char* comment;
    std::string list;
    int side;
    int index;
    std::optional<std::uint32_t> size;
  } cases[] = {
      {"first entry", kExample, 1, 2, 0x1A00},
      {"second entry", kExample, 1, 5, 0xC00},
      {"second section", kExample, 2, 0, 0x200},
      {"index without entry", kExample, 1, 0, std::nullopt},
      {"side without section", kExample, 3, 0, std::nullopt},
      {"text after the side digit is skipped", ";1 side one\r\n2,10\r\n;9", 1, 2, 0x10},
      {"byte 0 is not looked at", "#1\r\n2,10\r\n;9", 1, 2, 0x10},
      {"sections in any order", ";2\r\n0,20\r\n;1\r\n3,30\r\n;9", 1, 3, 0x30},
      {"first section of a side wins", ";1\r\n0,10\r\n;1\r\n0,20\r\n1,30\r\n;9", 1, 1,
       std::nullopt},
      {"first entry of an index wins", ";1\r\n0,10\r\n0,20\r\n;9", 1, 0, 0x10},
      {"leading zeros and lower case", ";1\r\n0002,00ff\r\n;9", 1, 2, 0xFF},
      {"7FFF is returned as listed", ";1\r\n0,7FFF\r\n;9", 1, 0, 0x7FFF},
      {"end marker ends the search", ";9\r\n;1\r\n0,10\r\n", 1, 0, std::nullopt},
      {"second byte 9 leaves side 1 empty", "x9\r\n0,10\r\n;1\r\n0,10\r\n", 1, 0, std::nullopt},
      {"end marker heads side 9", ";1\r\n0,10\r\n;9\r\n4,40\r\n;A\r\n", 9, 4, 0x40},
      {"side 10 has digit ':'", ";:\r\n1,11\r\n;9", 10, 1, 0x11},
      {"side 10 behind the end marker", ";9\r\n;:\r\n1,11\r\n", 10, 1, std::nullopt},
      {"LF line ends", ";1\n2,10\n3,20\n;9\n", 1, 3, 0x20},
      {"CR line ends", ";1\r2,10\r3,20\r;9\r", 1, 3, 0x20},
      {"mixed line ends", ";1\n2,10\r\n3,20\r;9", 1, 3, 0x20},
      {"blank lines are passed over", ";1\r\n\r\n2,10\r\n\n\r3,20\r\n;9", 1, 3, 0x20},
      {"last entry without line end", ";1\r\n2,10\r\n3,20", 1, 3, 0x20},
      {"section without end", ";1\r\n2,10\r\n", 1, 3, std::nullopt},
      {"side 9 with nothing after the marker", ";1\r\n0,1\r\n;9", 9, 0, std::nullopt},
      {"search meets neither side nor marker", ";1\r\n0,1\r\n;2\r\n0,2\r\n", 3, 0, std::nullopt},
      {"empty list", "", 1, 0, std::nullopt},
      {"one byte", ";", 1, 0, std::nullopt},
      {"header only", ";1", 1, 0, std::nullopt},
      {"eight digits each", ";1\r\n000000ff,0000ffff\r\n;9", 1, 0xFF, 0xFFFF},
      {"CR before CR LF is a blank line", ";1\r\r\n2,10\r\r\n3,20\r\n;9", 1, 3, 0x20},
      {"LF CR is two line ends", ";1 text\n\r2,10\n\r;9", 1, 2, 0x10},
      {"the header is the list's last line", "0,1\r\n;1", 1, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.list, c.side, c.index), c.size) << c.comment;
}

// The rows also pin which complaint wins when several fit. "3 20" lacks a comma, but its blank is
// reported first; "320" has nothing but digits, so the missing comma is named. Digits are counted,
// not valued: 000000002 is refused although it equals 2. Character positions count from 1 in the
// raw line, so a tab shown as \x09 still counts as one.
TEST(ExpansionList, RefusesMalformedLinesSayingWhatIsWrong) {
  // 100 characters in all, so the quoted line is cut after 80 and "..." follows. Its 98-digit size
  // is what gets refused.
  const std::string long_line = "1," + std::string(98, '0');
  struct {
    const char* comment;
    std::string list;
    std::string message;  // behind "Bad entry in list expand.txt, "
  } cases[] = {
      {"no comma", ";1\r\n2,10\r\n3 20\r\n;9",
       "line 3: \"3 20\" (character 2 is a blank, not a hexadecimal digit"},
      {"comma missing", ";1\r\n320\r\n;9",
       "line 2: \"320\" (no comma between the index and the size"},
      {"empty index", ";1\r\n,10\r\n;9", "line 2: \",10\" (the index is empty"},
      {"empty size", ";1\r\n1,\r\n;9", "line 2: \"1,\" (the size is empty"},
      {"not a hex digit", ";1\r\n1,1G\r\n;9",
       "line 2: \"1,1G\" (character 4 is \"G\", not a hexadecimal digit"},
      {"nine-digit index", ";1\r\n000000002,10\r\n;9",
       "line 2: \"000000002,10\" (the index has more than 8 digits"},
      {"nine digits", ";1\r\n1,000000001\r\n;9",
       "line 2: \"1,000000001\" (the size has more than 8 digits"},
      {"blank around a field", ";1\r\n1,10 \r\n;9",
       "line 2: \"1,10 \" (character 5 is a blank, not a hexadecimal digit"},
      {"tab inside", ";1\r\n1\t,10\r\n;9",
       "line 2: \"1\\x09,10\" (character 2 is a tab, not a hexadecimal digit"},
      {"line numbers count as an editor does", ";1\n\n\n\n\n\n\n\n\n\n\n\n\n\nzz\n",
       "line 15: \"zz\" (character 1 is \"z\", not a hexadecimal digit"},
      {"last line without line end", ";1\r\n2,10\r\nx", "line 3: \"x\" (character 1"},
      {"escape sequence shown, not sent", ";1\r\n\x1b[2K\x1b[1GOriginal game expanded.\r\n;9",
       "line 2: \"\\x1b[2K\\x1b[1GOriginal game expanded.\" (character 1 is \"\\x1b\""},
      {"NUL and bytes above 7E", std::string(";1\r\n1,\0\xff\r\n;9", 11),
       "line 2: \"1,\\x00\\xff\" (character 3 is \"\\x00\""},
      {"a second comma", ";1\r\n1,2,3\r\n;9",
       "line 2: \"1,2,3\" (character 4 is \",\", not a hexadecimal digit"},
      {"a letter behind the index's digits", ";1\r\n1g,2\r\n;9",
       "line 2: \"1g,2\" (character 2 is \"g\", not a hexadecimal digit"},
      {"a backslash is shown doubled", ";1\r\n1,\\\r\n;9",
       "line 2: \"1,\\\\\" (character 3 is \"\\\\\""},
      {"a long line is cut", ";1\r\n" + long_line + "\r\n;9",
       "line 2: \"" + long_line.substr(0, 80) + "...\" (the size has more than 8 digits"},
  };
  for (const auto& c : cases) {
    try {
      // No row lists index 7, so the refusal has to come from reading the section, not from the
      // entry looked up.
      find(c.list, 1, 7);
      ADD_FAILURE() << c.comment << ": no refusal";
    } catch (const error& e) {
      const std::string text = e.what();
      // Position 0 means the text starts with the expected words. Rows may therefore stop early in
      // the sentence; the shared tail is checked separately below.
      EXPECT_EQ(text.find("Bad entry in list expand.txt, " + c.message), 0u)
          << c.comment << ": " << text;
      EXPECT_TRUE(text.ends_with("; an entry is index,size in hexadecimal, 1 to 8 digits each)"))
          << text;
    }
  }
}

// What the run's check is spared for a list laid out plainly, and the lines
// as an editor shows them, whatever their ends.
TEST(ExpansionList, SaysHowItIsLaidOut) {
  // One ';' that does not start a line, a first byte other than ';', a NUL or an empty list each
  // make the layout not plain; bytes above 7e alone do not. "x;1" counts as content because its
  // line does not start with ';'. In ";1\r\r\n" the CR ends the header and the CR LF behind it
  // ends an empty line. A line end at the very end of the list adds no further line.
  struct {
    const char* comment;
    std::string list;
    bool plainly;
    std::size_t content;  // lines neither blank nor headers
    bool ascii;
    std::vector<std::string> lines;
  } cases[] = {
      {"plain", ";1\r\n0,10\r\n\t \r\n;9\r\n", true, 1, true, {";1", "0,10", "\t ", ";9"}},
      {"a ';' inside a line", ";1\r\n0,10;2\r\n", false, 1, true, {";1", "0,10;2"}},
      {"no ';' first", "x;1\n0,1\n", false, 2, true, {"x;1", "0,1"}},
      {"a NUL byte", std::string(";1\n0,\0\n", 7), false, 1, false, {";1", std::string("0,\0", 3)}},
      {"bytes above 7e", ";1\n\xc3\xa9\n", true, 1, false, {";1", "\xc3\xa9"}},
      {"empty", "", false, 0, true, {}},
      {"ends of every kind", ";1\r\r\n0,1\r\n\n2,3\r", true, 2, true, {";1", "", "0,1", "", "2,3"}},
      {"no end on the last line", ";1\n \n0,1", true, 1, true, {";1", " ", "0,1"}},
  };
  for (const auto& c : cases) {
    const expansion_list list("l", bytes_of(c.list));
    EXPECT_EQ(list.plainly_laid_out(), c.plainly) << c.comment;
    EXPECT_EQ(list.content_lines(), c.content) << c.comment;
    EXPECT_EQ(list.plain_ascii(), c.ascii) << c.comment;
    // Comparing whole vectors checks the number of lines as well as their text, and shows that the
    // line ends are left out.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.line_count(); ++i) {
      lines.emplace_back(list.text(list.line(i)));
    }
    EXPECT_EQ(lines, c.lines) << c.comment;
  }
}

// A blank is no hexadecimal digit, so these lines would be refused if they were read as entries.
// Finding index 2 behind them shows that they are skipped.
TEST(ExpansionList, LinesOfBlanksAndTabsAreBlankLines) {
  EXPECT_EQ(find(";1\r\n  \r\n\t\r\n \t \r\n2,10\r\n;9", 1, 2), 0x10u);
}

// Reading side 1 stops at ";2", and the search for side 3 runs past "not an entry" without parsing
// it. Asking for side 2 or 9 reads the bad line below that header and throws.
TEST(ExpansionList, LinesOutsideTheSectionsReadAreNotJudged) {
  const std::string list = ";1\r\n2,10\r\n;2\r\nnot an entry\r\n;9\r\nnor this\r\n";
  EXPECT_EQ(find(list, 1, 2), 0x10);
  EXPECT_EQ(find(list, 3, 0), std::nullopt);
  EXPECT_THROW(find(list, 2, 0), error);
  EXPECT_THROW(find(list, 9, 0), error);
}

// Indexes go up to FF. 100 and FFFFFFFF are well-formed, so they raise no refusal, but they are
// not kept, and the entry for 0 behind them is still read. The size ffffffff stays unsigned here,
// not -1.
TEST(SideSizes, KeepsTheFirstEntryOfAnIndexAndOnlyIndexesAFileCanHave) {
  const expansion_list list("l", bytes_of(";1\r\nff,1\r\n100,2\r\nFFFFFFFF,3\r\n0,ffffffff\r\n;9"));
  const side_sizes sizes = list.read_section(1).sizes;
  EXPECT_EQ(sizes.find(0xFF), 1u);
  EXPECT_EQ(sizes.find(0x100), std::nullopt);
  EXPECT_EQ(sizes.find(0xFFFFFFFF), std::nullopt);
  EXPECT_EQ(sizes.find(0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace fds
