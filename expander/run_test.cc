/*
 * Drives the expander's dialogue from the replies to the finished copy, over files held in memory.
 * The tests put source images and lists under names in `readable`, hand the replies over as one
 * string, and then look at the status, the console text, the recorded calls or the bytes of the
 * copy. Expected images come from the same builder as the sources, so a copy can be compared byte
 * for byte with the sides it should hold. The console texts are exact, so a changed word or a line
 * in another order fails here.
 */
#include "expander/run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/hex.h"
#include "tests/support/console_text.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"

namespace fds {
namespace {

using test_support::build_image;
using test_support::bytes_of;
using test_support::kPrompts;
using test_support::make_file;
using test_support::side_fixture;

using fake_files = test_support::memory_files;
using outcome = test_support::run_outcome;

// `files` stays with the caller, which reads the calls and the copy from it after the run.
outcome run_with(const std::string& input, fake_files& files) {
  return test_support::run_in_memory(input, files);
}

// These are the stored sizes, and a list may only raise them: a side meant to pass lists at least
// 40, 80 and 100 (hexadecimal) for files 0, 1 and 2, or leaves a file out, which then keeps its
// size.
side_fixture sample_side() {
  side_fixture side;
  side.files = {make_file(0, 0x40), make_file(1, 0x80), make_file(2, 0x100)};
  return side;
}

TEST(Run, TypicalRunPrintsTheWholeDialogueAndWritesTheCopy) {
  fake_files files;
  files.readable["game.fds"] = build_image({sample_side(), sample_side()}, false);
  // The entry stands under ;1, so file 2 grows on side 1 while side 2 keeps its files: one ID
  // FOUND line, but two DONE lines.
  files.readable["grow.txt"] = bytes_of(";1\r\n2,1A00\r\n;9\r\n");
  const outcome r = run_with("game.fds\nbig.fds\ngrow.txt\n1\n", files);
  EXPECT_EQ(r.status, 0);
  // 1ffb8 is 131000, two sides of 65500 bytes and no header. The replies are not echoed, so the
  // length stands right behind the last prompt.
  EXPECT_EQ(r.console, std::string(kPrompts) +
                           "1ffb8\n"
                           "No header found.\n"
                           "Disks left:2\n"
                           "ID FOUND:2 Size:1a00\n"
                           "DONE ALL FILES ON ONE SIDE.\n"
                           "DONE ALL FILES ON ONE SIDE.\n"
                           "Original game expanded.\n");
  // The list is opened at the first file looked up, after the copy's name has been checked, and
  // the copy gets its name last.
  const std::vector<std::string> calls = {"source game.fds", "copy big.fds", "list grow.txt",
                                          "finish", "name"};
  EXPECT_EQ(files.calls, calls);
  side_fixture grown = sample_side();
  grown.files[2].size_field = 0x1A00;
  // The file keeps its 100 (hexadecimal) stored bytes, and zeros fill the rest up to the new size.
  grown.files[2].data.resize(0x1A00, 0);
  ASSERT_TRUE(files.copy);
  EXPECT_EQ(*files.copy, build_image({grown, sample_side()}, true));
}

// The number at the front of the reply counts: 1abc reads as 1, while 0x1 stops at the x and reads
// as 0. 4294967297 is 2^32 + 1, which would pass for 1 if it were cut to 32 bits.
TEST(Run, OnlyAReplyReadAsTheNumberOneAddsAHeader) {
  struct {
    const char* reply;
    bool header;
  } cases[] = {
      {"1", true},      {"01", true}, {"+1", true}, {"1abc", true},
      {"\n\n 1", true}, {"0", false}, {"2", false}, {"-1", false},
      {"0x1", false},   {"y", false}, {"", false},  {"4294967297", false},
  };
  for (const auto& c : cases) {
    fake_files files;
    // A side without files looks nothing up, so the list c need not exist.
    files.readable["a"] = build_image({side_fixture{}}, false);
    run_with(std::string("a b c ") + c.reply, files);
    ASSERT_TRUE(files.copy) << c.reply;
    EXPECT_EQ(files.copy->size(), c.header ? 65516u : 65500u) << c.reply;
  }
}

// The reply 0 leaves the choice at as_source, which keeps a header the source has rather than
// dropping it.
TEST(Run, SourceWithAHeaderAlwaysGivesACopyWithOne) {
  fake_files files;
  // A header by its first byte only: a whole side's length, the side read
  // from 16.
  auto image = build_image({side_fixture{}}, true);
  // The cut takes the last 16 bytes of the side, and the copy gets them back as padding: 16 +
  // 65500 = 65516.
  image.resize(65500);
  files.readable["a"] = image;
  run_with("a b c 0", files);
  ASSERT_TRUE(files.copy);
  EXPECT_EQ(files.copy->size(), 65516u);
  EXPECT_EQ(std::vector<std::uint8_t>(files.copy->begin(), files.copy->begin() + 16),
            test_support::image_header(1));
}

TEST(Run, RepliesAreWordsAndInputEndingEarlyLeavesTheDefaults) {
  struct {
    const char* comment;
    const char* input;
    std::vector<std::string> calls;
  } cases[] = {
      {"two words answer two questions",
       "one.fds two.fds\nlist.txt\n1\n",
       {"source one.fds", "copy two.fds"}},
      {"empty lines and blanks are no reply",
       "\n\n  \t one.fds\r\n\n two.fds \n",
       {"source one.fds", "copy two.fds"}},
      {"input ends at once", "", {"source braskj.fds"}},
      {"input ends after one name", "one.fds", {"source one.fds", "copy brask_exp.fds"}},
  };
  for (const auto& c : cases) {
    fake_files files;
    // An empty source can be opened, so the run goes on to the copy's name and is refused before
    // any list is read. That is why the calls show the first two replies and no more.
    files.readable["one.fds"] = {};
    run_with(c.input, files);
    // The smaller of the two counts is taken because a plain resize to 2 would add an empty call
    // where the run stopped after one.
    files.calls.resize(std::min<std::size_t>(files.calls.size(), 2));
    EXPECT_EQ(files.calls, c.calls) << c.comment;
  }
}

// With no reply the default source name stands, and no file is held under it, so the run ends at
// its first call.
TEST(Run, InputEndingAtOnceRunsThePromptsTogetherOnOneLine) {
  fake_files files;
  const outcome r = run_with("", files);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, std::string(kPrompts) + "Can't open file braskj.fds\n");
}

TEST(Run, NamesOfAnyLengthAreKept) {
  const std::string name(1000, 'n');
  fake_files files;
  // No such source exists, but the call is recorded with its name before the run fails.
  run_with(name, files);
  EXPECT_EQ(files.calls.front(), "source " + name);
}

// A file shorter than a side (an empty one, a text, a small ROM) holds no
// disk side: the run says so after the side count and writes nothing.
TEST(Run, ImageWithoutASideIsRefusedAndNeedsNoList) {
  for (const bool header : {false, true}) {
    fake_files files;
    files.readable["a"] = {};
    files.readable["readme"] = std::vector<std::uint8_t>(100, 'x');
    // The header reply makes no difference, since the refusal comes before a header is written.
    // Had the list been asked for, the last line would name missing.txt instead.
    const outcome r = run_with(header ? "a b missing.txt 1" : "a b missing.txt 0", files);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, std::string(kPrompts) +
                             "0\nNo header found.\nDisks left:0\nNot a disk image: a holds no "
                             "disk side: it is 0 (0) bytes long, and a side takes ffdc (65500)\n");
    EXPECT_FALSE(files.copy);
    // A text is said to be one before any line about a header.
    const outcome text = run_with("readme b missing.txt 0", files);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.console, std::string(kPrompts) +
                                "Original game file readme is a text file, not a disk image\n");
    EXPECT_FALSE(files.copy);
  }
}

TEST(Run, SidesWithoutFilesNeverOpenTheList) {
  fake_files files;
  files.readable["a"] = build_image({side_fixture{}, side_fixture{}}, true);
  // The input ends before the header question, so the source's own header decides. 1ffc8 is 16 + 2
  // * 65500, and status 0 shows that the unreadable list was never needed.
  const outcome r = run_with("a b missing.txt", files);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, std::string(kPrompts) +
                           "1ffc8\nHeader found.\nDisks left:2\n"
                           "DONE ALL FILES ON ONE SIDE.\nDONE ALL FILES ON ONE SIDE.\n"
                           "Original game expanded.\n");
}

TEST(Run, FailuresEndWithTheirMessageAndNoCopy) {
  // Side 1 has no files and side 2 has three, so a list that cannot be opened is noticed only on
  // side 2, behind one DONE line.
  const auto image = build_image({side_fixture{}, sample_side()}, false);
  struct {
    const char* comment;
    const char* input;
    const char* last_line;
    std::vector<std::string> calls;
  } cases[] = {
      {"source missing",
       "nothing.fds b c",
       "Can't open file nothing.fds\n",
       {"source nothing.fds"}},
      {"copy cannot be written",
       "a unwritable c",
       "Can't open file unwritable\n",
       {"source a", "copy unwritable"}},
      {"copy is the source",
       "a a c",
       "Can't write the copy over the source image: a is the source image itself\n",
       {"source a", "copy a"}},
      {"list missing",
       "a b c",
       "Disks left:2\nDONE ALL FILES ON ONE SIDE.\nCan't open file c\n",
       {"source a", "copy b", "list c"}},
      {"too short for an image",
       "short b c",
       "Add .fds header if not on original (1=yes, anything else=no)?f\n"
       "Not a disk image: short is f (15) bytes long, neither whole sides nor a header and sides\n",
       {"source short", "copy b"}},
  };
  for (const auto& c : cases) {
    fake_files files;
    files.readable["a"] = image;
    // Zero bytes do not pass for text, so the run gets as far as printing the length, f, before
    // the length itself is refused.
    files.readable["short"] = std::vector<std::uint8_t>(15, 0);
    const outcome r = run_with(c.input, files);
    EXPECT_EQ(r.status, 1) << c.comment;
    EXPECT_TRUE(r.console.ends_with(c.last_line)) << c.comment << ":\n" << r.console;
    EXPECT_EQ(files.calls, c.calls) << c.comment;
    // In the case of the missing list side 1 was already written, yet no copy shows, because only
    // a completed run names it.
    EXPECT_FALSE(files.copy) << c.comment;
  }
}

// A side that files of 40 bytes, `size1` bytes and `size2` bytes fill to its
// last byte, read from byte 16 of an image cut to 65500 bytes: the image ends
// 16 bytes before the side's end.
std::vector<std::uint8_t> cut_short(std::size_t size2) {
  side_fixture side;
  // Ahead of the files lie 58 bytes, and each file takes 17 besides its data: a header block of 16
  // and one byte that opens the data block. For a `size2` of 0 this gives 65500 - 58 - 51 - 64 =
  // 65327, or ff2f.
  const std::size_t size1 = 65500 - 58 - 3 * 17 - 0x40 - size2;
  side.files = {make_file(0, 0x40), make_file(1, size1), make_file(2, size2)};
  auto image = build_image({side}, true);
  image.resize(65500);
  return image;
}

// The source's sides start at byte 0 or 16, the copy's at 16 either way. The change is on side 2,
// where a start wrongly reckoned would move every byte.
TEST(Run, SideStartsFollowTheSourceHeaderAndTheCopyHeader) {
  const side_fixture side = sample_side();
  side_fixture big = side;
  big.files[0].size_field = 0x50;
  big.files[0].data.resize(0x50, 0);
  const auto expected = build_image({side, big}, true);
  for (const bool header_in : {false, true}) {
    fake_files files;
    files.readable["a"] = build_image({side, side}, header_in);
    files.readable["l"] = bytes_of(";2\r\n0,50\r\n;9\r\n");
    const outcome r = run_with("a b l 1", files);
    EXPECT_EQ(r.status, 0) << r.console;
    ASSERT_TRUE(files.copy);
    EXPECT_EQ(*files.copy, expected) << header_in;
  }
}

// The lines of a side come in the order of a walk that looks a file up, reads
// its header, checks its size and reads its data, so a refusal stands right
// after the last line that came before it.
TEST(Run, ASidesLinesComeInTheOrderOfItsWalk) {
  const auto whole = build_image({sample_side()}, false);  // files of 40, 80 and 100 bytes
  side_fixture long_side;  // its files reach 80 bytes into the second side
  long_side.files = {make_file(0, 0x8000), make_file(1, 0x8000)};
  auto reaching = build_image({long_side, side_fixture{}}, false);
  // Cut back to two whole sides, so that the image's length is accepted and the refusal comes from
  // the side's files.
  reaching.resize(2 * 65500);
  // Lists the very sizes cut_short stores, so nothing shrinks or grows and only the cut image can
  // stop the run.
  const auto list_of = [](std::size_t size2) {
    return ";1\r\n0,40\r\n1," + hex_text(65500 - 58 - 3 * 17 - 0x40 - size2).str() + "\r\n2," +
           hex_text(size2).str() + "\r\n;9\r\n";
  };
  const std::string found01 = "ID FOUND:0 Size:40\nID FOUND:1 Size:ff2f\n";
  // A size too small stops the walk at its file, so file 2 gets no line. A bad list line comes
  // before any ID FOUND, because the whole list is read at the first lookup. An overflow is known
  // only after the last lookup: 58 + 51 + 65535 + 128 + 65535 is 131307, which is 65807 more than
  // 65500.
  struct {
    const char* comment;
    std::vector<std::uint8_t> image;
    std::string list;
    std::string lines;
  } cases[] = {
      {"header of file 2 cut", cut_short(0), list_of(0),
       found01 +
           "ID FOUND:2 Size:0\nSide 1 runs past the end of the source image: file 2's header "
           "block at byte ffdb (65499) needs 10 (16) bytes, the image ends at byte ffdc (65500)\n"},
      {"data of file 2 cut", cut_short(0x20), list_of(0x20),
       "ID FOUND:0 Size:40\nID FOUND:1 Size:ff0f\nID FOUND:2 Size:20\n"
       "Side 1 runs past the end of the source image: file 2's data block at byte ffcb (65483) "
       "needs 21 (33) "
       "bytes, the image ends at byte ffdc (65500)\n"},
      {"file 1 shrinks", whole, ";1\r\n0,40\r\n1,7F\r\n2,200\r\n;9\r\n",
       "ID FOUND:0 Size:40\nID FOUND:1 Size:7f\n"
       "Side 1, file 1: listed size 7f (127) is below the stored size 80 (128); files can only "
       "grow\n"},
      {"bad line behind the entry", whole, ";1\r\n0,40\r\nzz\r\n;9\r\n",
       "Disks left:1\nBad entry in list l, line 3: \"zz\" (character 1 is \"z\", not a "
       "hexadecimal digit; an entry is index,size in hexadecimal, 1 to 8 digits each)\n"},
      {"side overflows after every lookup", whole, ";1\r\n0,FFFF\r\n2,FFFF\r\n;9\r\n",
       "ID FOUND:0 Size:ffff\nID FOUND:2 Size:ffff\n"
       "Side 1 does not fit: its files need 1010f (65807) bytes more than a side holds, ffdc "
       "(65500) bytes\n"},
      {"files reach into the next side", reaching, ";1\r\n1,8000\r\n;9\r\n",
       "ID FOUND:1 Size:8000\n"
       "Side 1 does not fit: its files need 80 (128) bytes more than a side holds, ffdc (65500) "
       "bytes\n"},
  };
  for (const auto& c : cases) {
    fake_files files;
    files.readable["a"] = c.image;
    files.readable["l"] = bytes_of(c.list);
    const outcome r = run_with("a b l 0", files);
    EXPECT_EQ(r.status, 1) << c.comment;
    // Only the end is compared, since the lines about the image differ from case to case; it also
    // proves that nothing is printed after the refusal.
    EXPECT_TRUE(r.console.ends_with(c.lines)) << c.comment << ":\n" << r.console;
    EXPECT_FALSE(files.copy) << c.comment;
  }
}

}  // namespace
}  // namespace fds
