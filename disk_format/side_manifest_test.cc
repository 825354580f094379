/*
 * Checks the manifest writer and reader against each other and against fixed texts. The writing
 * tests build a side from a fixture, walk it with read_side and pass the layout and bytes to
 * write_manifest, then compare the text or parse it again. The reading tests feed literal texts to
 * read_manifest and compare fields for accepted texts and messages for refused ones. Their cases
 * sit in tables whose `comment` is printed on failure, which tells the cases of one loop apart.
 */
#include "disk_format/side_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/image_builder.h"

namespace fds {
namespace {

using test_support::file_fixture;
using test_support::side_fixture;

// Appears only in messages; no file is opened under it. The messages in the last test spell it out
// in full, so the two have to change together.
constexpr char kPath[] = "files/side1/files.txt";

// Fills a short text out with zero bytes, as the reader does, and drops anything past the name
// length. A name with a zero byte inside must come as a std::string built with its length, since a
// plain literal would end at that byte.
std::array<std::uint8_t, kFileNameLength> name_of(std::string_view text) {
  std::array<std::uint8_t, kFileNameLength> name{};
  for (std::size_t i = 0; i < text.size() && i < name.size(); ++i) {
    name[i] = static_cast<std::uint8_t>(text[i]);
  }
  return name;
}

// Compares all that a manifest says but not where it says it: line, boot_line and count_line are
// left out, because the same fields may come from texts laid out differently.
void expect_same_fields(const side_manifest& got, const side_manifest& want,
                        const std::string& comment) {
  EXPECT_EQ(got.boot_file_code, want.boot_file_code) << comment;
  EXPECT_EQ(got.file_count, want.file_count) << comment;
  // Has to be fatal, as the loop indexes both lists by the size of one. It leaves only this
  // helper, so the calling test goes on after a mismatch.
  ASSERT_EQ(got.files.size(), want.files.size()) << comment;
  for (std::size_t i = 0; i < got.files.size(); ++i) {
    EXPECT_EQ(got.files[i].index, want.files[i].index) << comment << ", line " << i;
    EXPECT_EQ(got.files[i].id, want.files[i].id) << comment << ", line " << i;
    EXPECT_EQ(got.files[i].name, want.files[i].name) << comment << ", line " << i;
    EXPECT_EQ(got.files[i].kind, want.files[i].kind) << comment << ", line " << i;
    EXPECT_EQ(got.files[i].load_address, want.files[i].load_address) << comment << ", line " << i;
  }
}

// A side of files whose names, between them, hold every byte from 00 to FF,
// of every kind from 00 to FF, read back from what the writer wrote: every
// field comes back as the disk holds it.
TEST(SideManifest, WhatTheWriterWritesReadsBackExactlyForEveryNameByte) {
  side_fixture fixture;
  // Each file takes the next 8 byte values as its name: 00 to 07, 08 to 0F, and so on up to F8 to
  // FF, which makes 256 / 8 = 32 files.
  for (int first = 0; first < 256; first += kFileNameLength) {
    file_fixture file = test_support::make_file(static_cast<std::uint8_t>(first / 8), 3);
    // IDs run down from FF to E0 while indexes run up from 00 to 1F, so a mix-up of the two
    // columns would show.
    file.id = static_cast<std::uint8_t>(0xFF - first / 8);
    file.name.clear();
    for (int c = first; c < first + 8; ++c) file.name += static_cast<char>(c);
    // Gives both address bytes a value that changes with the file: 8 * 0x101 + 1 is 0809, and the
    // last file's is F8F9, which still fits 16 bits.
    file.load_address = static_cast<std::uint16_t>(first * 0x101 + 1);
    // Goes up by 7 per file: 00, 07, 0E and on to D9. The first is therefore written as a word and
    // the others as two digits.
    file.kind = static_cast<std::uint8_t>(first * 7 / 8);
    fixture.files.push_back(file);
  }
  const std::vector<std::uint8_t> bytes = test_support::build_side(fixture);
  const side_layout layout = read_side(bytes);
  // Fatal, because a side that did not walk as 32 files would make the comparisons below
  // meaningless.
  ASSERT_EQ(layout.files.size(), 32u);

  const std::string text = write_manifest(1, layout, bytes);
  const side_manifest read = read_manifest(text, kPath);
  // This test sets no boot file code; 5A is what the support code gives a side.
  EXPECT_EQ(read.boot_file_code, 0x5A);
  EXPECT_EQ(read.file_count, 32);
  ASSERT_EQ(read.files.size(), layout.files.size());
  for (std::size_t i = 0; i < read.files.size(); ++i) {
    const file_layout& file = layout.files[i];
    // In a manifest written from the side itself, the index equals the place on the disk.
    EXPECT_EQ(read.files[i].index, i);
    EXPECT_EQ(read.files[i].id, file.file_id);
    EXPECT_EQ(read.files[i].name, file.name);
    EXPECT_EQ(read.files[i].kind, file.kind);
    EXPECT_EQ(read.files[i].load_address, file.load_address);
  }
  // Read again as written from its fields, it gives them once more.
  expect_same_fields(read_manifest(write_manifest_lines(read), kPath), read, "written again");
}

// Pins the exact text, blanks included, through three files whose kinds need different padding:
// CHR is followed by two blanks, VRAM by one and A7 by three.
TEST(SideManifest, LinesAreWrittenInAFixedFormat) {
  side_fixture fixture;
  file_fixture licence = test_support::make_file(0, 0xE0);
  licence.name = "KYODAKU-";
  licence.load_address = 0x2800;
  licence.kind = 1;
  licence.id = 0;
  file_fixture code = test_support::make_file(1, 0x100);
  code.id = 0x21;
  // The length is passed because the name holds a zero byte. Of its 8 bytes the backslash, the
  // blank, 00 and FF have to come out as escapes, while the letters stay as they are.
  code.name = std::string("CO\\E x\0\xFF", 8);
  code.kind = 2;
  file_fixture odd = test_support::make_file(2, 1);
  odd.name = "FILE0...";
  odd.kind = 0xA7;
  odd.id = 0xC0;
  odd.load_address = 0xDFF6;
  fixture.files = {licence, code, odd};
  const std::vector<std::uint8_t> bytes = test_support::build_side(fixture);
  const std::string text = write_manifest(3, read_side(bytes), bytes);
  EXPECT_TRUE(text.starts_with("; The files of side 3, in disk order.\n;")) << text;
  // The file lines end the text here, since this side has neither files in free space nor files
  // behind the counted ones to add comments after them.
  EXPECT_TRUE(
      text.ends_with("boot 5A\n"
                     "count 03\n"
                     "00 00 KYODAKU- CHR  2800 00E0\n"
                     "01 21 CO\\x5CE\\x20x\\x00\\xFF VRAM 6000 0100\n"
                     "02 C0 FILE0... A7   DFF6 0001\n"))
      << text;
}

// A count above the files the side holds names a file that lies in free
// space: a comment says so, and it has no line; so do the files behind the
// counted ones.
TEST(SideManifest, FilesInFreeSpaceAndBehindTheCountedOnesGetACommentAndNoLine) {
  side_fixture fixture;
  fixture.files = {test_support::make_file(0, 0x10), test_support::make_file(1, 0x20)};
  fixture.files[0].name = "FILE0...";
  fixture.files[1].name = "FILE1...";
  fixture.files[0].id = 0;
  fixture.files[1].id = 1;
  // Two files are built but three are counted, so the third is looked for behind the last real one
  // and ends up in free space.
  fixture.file_count = 3;
  const std::vector<std::uint8_t> bytes = test_support::build_side(fixture);
  const std::string text = write_manifest(1, read_side(bytes), bytes);
  // The name column keeps the dots of FILE0..., whereas a .bin name turns such bytes into
  // underscores. The note on file 02 must follow directly behind the last file line.
  EXPECT_NE(text.find("count 03\n"
                      "00 00 FILE0... PRG  6000 0010\n"
                      "01 01 FILE1... PRG  6000 0020\n"
                      "; File 02 lies in free space (the count names more files than the side\n"
                      "; holds): it has no line, and 02-________.bin is kept as it is.\n"),
            std::string::npos)
      << text;
  // The count line says 3 and only 2 file lines follow; the reader accepts this, as it does not
  // compare the count with the number of lines.
  EXPECT_EQ(read_manifest(text, kPath).files.size(), 2u);

  // The second half builds a side where the count covers one file and a further block follows it,
  // the other way for a file to get a comment instead of a line.
  side_fixture carried;
  carried.files = {test_support::make_file(0, 0x10)};
  carried.files[0].id = 0;
  carried.files[0].name = "FILE0...";
  // A whole file block behind the counted file: header block, data block.
  carried.after_files = {0x03, 0x01, 0x01, 'S',  'O',  'N',  'G',  '0',  '.', '.',
                         '.',  0x00, 0x76, 0x02, 0x00, 0x00, 0x04, 0xAA, 0xBB};
  const std::vector<std::uint8_t> with_carried = test_support::build_side(carried);
  const side_layout layout = read_side(with_carried);
  ASSERT_EQ(layout.carried.size(), 1u);
  // Files behind the counted ones are numbered on their own from 00, so behind-00 can stand beside
  // the counted file 00. The dots of the name become underscores in the .bin name.
  const std::string carried_text = write_manifest(1, layout, with_carried);
  EXPECT_TRUE(carried_text.ends_with(
      "00 00 FILE0... PRG  6000 0010\n"
      "; behind-00-SONG0___.bin: a file behind the counted ones, carried as it\n"
      "; is; it has no line.\n"))
      << carried_text;
}

TEST(SideManifest, ReadsWhatAnEditorMayMakeOfIt) {
  struct {
    const char* comment;
    std::string text;
    std::uint8_t boot, count;
    std::vector<manifest_file> files;
  } cases[] = {
      {"CRLF, tabs, lower case, comments behind lines",
       "; top\r\nBoot 01 ; the boot code\r\n\r\n\t \r\nCOUNT\t02\r\n"
       "01\t2a  cod\\x00\\x0a-_. chr 6000 1 ;x\r\n00 00 KYODAKU- VRAM 2800 00E0\r\n",
       0x01,
       0x02,
       {{6, 0x01, 0x2A, name_of(std::string("cod\0\n-_.", 8)), 1, 0x6000},
        {7, 0x00, 0x00, name_of("KYODAKU-"), 2, 0x2800}}},
      {"lone CR line ends, no line end at the end, a short name filled out with zero bytes",
       "count 00\rboot FF\r07 08 AB 0f 0000 FFFF",
       0xFF,
       0x00,
       {{3, 0x07, 0x08, name_of("AB"), 0x0F, 0x0000}}},
      {"a UTF-8 byte-order mark before the first line, other printable bytes as themselves",
       "\xEF\xBB\xBF"
       "boot 00\ncount 01\n00 00 a!\"#$%&' PRG 0000 0\n",
       0x00,
       0x01,
       {{3, 0x00, 0x00, name_of("a!\"#$%&'"), 0, 0x0000}}},
      {"no files", "boot 00\ncount 00\n", 0x00, 0x00, {}},
  };
  for (const auto& c : cases) {
    const side_manifest got = read_manifest(c.text, kPath);
    // `want` leaves its line numbers at 0, which does no harm because expect_same_fields ignores
    // them; the file lines' numbers are compared in the loop below.
    side_manifest want;
    want.boot_file_code = c.boot;
    want.file_count = c.count;
    want.files = c.files;
    expect_same_fields(got, want, c.comment);
    // Bounded by both sizes, since a mismatch found in expect_same_fields does not end this test.
    for (std::size_t i = 0; i < got.files.size() && i < c.files.size(); ++i) {
      EXPECT_EQ(got.files[i].line, c.files[i].line) << c.comment;
    }
  }
}

TEST(SideManifest, RefusesAFaultNamingItsLineAndCharacter) {
  const std::string head = "boot 01\ncount 02\n";
  // Each `message` starts at the line number and may stop early, as only the beginning is
  // compared. Characters are counted in bytes from 1: in "00 00 NAME PRG 6G00 0010" the name
  // starts at 7, the kind at 12 and the address at 16, so the G is character 17. The quoted line
  // is in its shown form, with backslashes doubled and control bytes as escapes.
  struct {
    const char* comment;
    std::string text;
    std::string message;
  } cases[] = {
      {"bad hex digit", head + "00 00 NAME PRG 6G00 0010\n",
       "line 3: \"00 00 NAME PRG 6G00 0010\" (character 17 is \"G\", not a hexadecimal digit)"},
      {"bad hex digit in the index", head + "0G 00 NAME PRG 6000 0010\n",
       "line 3: \"0G 00 NAME PRG 6000 0010\" (character 2 is \"G\", not a hexadecimal digit)"},
      {"too many digits", head + "000 00 NAME PRG 6000 0010\n",
       "line 3: \"000 00 NAME PRG 6000 0010\" (the index at character 1 has 3 digits, not 2)"},
      {"too few digits", head + "00\t0 NAME PRG 6000 0010\n",
       "line 3: \"00\\x090 NAME PRG 6000 0010\" (the file ID at character 4 has 1 digit, not 2)"},
      {"a short load address", head + "00 00 NAME PRG 600 0010\n",
       "line 3: \"00 00 NAME PRG 600 0010\" (the load address at character 16 has 3 digits, not "
       "4)"},
      {"a long size", head + "00 00 NAME PRG 6000 10000\n",
       "line 3: \"00 00 NAME PRG 6000 10000\" (the size at character 21 has 5 digits, more than "
       "4)"},
      {"a bad size", head + "00 00 NAME PRG 6000 -1\n",
       "line 3: \"00 00 NAME PRG 6000 -1\" (character 21 is \"-\", not a hexadecimal digit)"},
      {"a name over 8 bytes", head + "00 00 NAME\\x00\\x00\\x00\\x00\\x00 PRG 6000 0010\n",
       "line 3: \"00 00 NAME\\\\x00\\\\x00\\\\x00\\\\x00\\\\x00 PRG 6000 0010\" (the name at "
       "character 7 gives more than 8 bytes)"},
      {"a bad escape", head + "00 00 AB\\xG0 PRG 6000 0010\n",
       "line 3: \"00 00 AB\\\\xG0 PRG 6000 0010\" (character 9 starts \"\\\\xG0\", not an escape "
       "\\xNN (\\x and two hexadecimal digits))"},
      {"an escape cut short", head + "00 00 AB\\x0 PRG 6000 0010\n",
       "line 3: \"00 00 AB\\\\x0 PRG 6000 0010\" (character 9 starts \"\\\\x0\", not an escape"},
      {"a backslash alone", head + "00 00 AB\\ PRG 6000 0010\n",
       "line 3: \"00 00 AB\\\\ PRG 6000 0010\" (character 9 starts \"\\\\\", not an escape"},
      {"a byte a name escapes", head + "00 00 A\xC3\xA9 PRG 6000 0010\n",
       "line 3: \"00 00 A\\xc3\\xa9 PRG 6000 0010\" (character 8 is \"\\xc3\": a name writes such "
       "a byte as \\xNN)"},
      {"an unknown kind", head + "00 00 NAME CHG 6000 0010\n",
       "line 3: \"00 00 NAME CHG 6000 0010\" (the kind at character 12, \"CHG\", is not PRG, CHR, "
       "VRAM or two hexadecimal digits)"},
      {"a kind of one digit", head + "00 00 NAME 1 6000 0010\n",
       "line 3: \"00 00 NAME 1 6000 0010\" (the kind at character 12, \"1\", is not PRG"},
      {"a repeated index, in either case", head + "0a 00 A PRG 6000 1\n0A 01 B PRG 6000 1\n",
       "line 4: \"0A 01 B PRG 6000 1\" (the index at character 1, 0A, is that of line 3: a file "
       "has one line, and its index names it)"},
      {"too few columns", head + "05 FONT2 PRG 6000 0100 ; forgot the ID\n",
       "line 3: \"05 FONT2 PRG 6000 0100 ; forgot the ID\" (the line ends at character 23 after "
       "5 columns: a file line has 6: index, file ID, name, kind, load address and size)"},
      {"too many columns", head + "05 00 FONT 2 PRG 6000 0100\n",
       "line 3: \"05 00 FONT 2 PRG 6000 0100\" (character 23 starts a 7th column: a file line "
       "has 6: index, file ID, name, kind, load address and size)"},
      {"an unknown word", head + "bot 01\n",
       "line 3: \"bot 01\" (character 1 starts \"bot\", which is neither a file's index (two "
       "hexadecimal digits) nor boot or count)"},
      {"a word glued to its value", "boot01\ncount 00\n",
       "line 1: \"boot01\" (character 1 starts \"boot01\", which is neither"},
      {"a repeated boot line", head + "BOOT 02\n",
       "line 3: \"BOOT 02\" (character 1 starts a second boot line; the first is line 1, and a "
       "manifest has one)"},
      {"a repeated count line", head + "\r\n  count 02\r\n",
       "line 4: \"  count 02\" (character 3 starts a second count line; the first is line 2, and "
       "a manifest has one)"},
      {"a boot line without its value", "boot ;\ncount 00\n",
       "line 1: \"boot ;\" (the line ends at character 5 without the boot file code: a boot "
       "line is \"boot XX\")"},
      {"a count line with a third column", "boot 00\ncount 0 1\n",
       "line 2: \"count 0 1\" (character 9 starts a third column: a count line is \"count "
       "XX\")"},
      {"a boot file code of 3 digits", "boot 001\ncount 00\n",
       "line 1: \"boot 001\" (the boot file code at character 6 has 3 digits, not 2)"},
      {"the first fault of a line is the one named", head + "0A 0G NAME CHG 6000 0010\n",
       "line 3: \"0A 0G NAME CHG 6000 0010\" (character 5 is \"G\""},
      {"the first faulty line is the one named", "boot 0X\ncount 0Y\n",
       "line 1: \"boot 0X\" (character 7 is \"X\""},
      {"an escape sequence is shown, not sent", head + "\x1b[2J 00 00\n",
       "line 3: \"\\x1b[2J 00 00\" (character 1 starts \"\\x1b[2J\", which is neither"},
  };
  for (const auto& c : cases) {
    try {
      read_manifest(c.text, kPath);
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.comment << ": no refusal";
    } catch (const error& e) {
      const std::string text = e.what();
      // Position 0 means that the text starts with the expected message; what follows it is not
      // checked.
      EXPECT_EQ(text.find(std::string("Bad line in manifest ") + kPath + ", " + c.message), 0u)
          << c.comment << ": " << text;
    }
  }
}

TEST(SideManifest, RefusesAManifestWithoutItsBootOrCountLineOrInUtf16) {
  // Both UTF-16 texts hold zero bytes and so need an explicit length: 2 for the mark and 8 for
  // four letters make 10 in the first. The empty text lacks both lines and is refused for boot,
  // which is checked first. A count line behind a ';' is a comment and does not count as present.
  struct {
    const char* comment;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty", "",
       "Bad manifest files/side1/files.txt: it has no boot line (\"boot XX\", XX the boot file "
       "code in hexadecimal)"},
      {"count alone", "count 00\n00 00 A PRG 6000 0\n",
       "Bad manifest files/side1/files.txt: it has no boot line (\"boot XX\", XX the boot file "
       "code in hexadecimal)"},
      {"boot alone, the count commented out", "boot 00\n;count 00\n",
       "Bad manifest files/side1/files.txt: it has no count line (\"count XX\", XX the file "
       "count in hexadecimal)"},
      {"UTF-16, as an editor saves \"Unicode\"",
       std::string("\xFF\xFE"
                   "b\0o\0o\0t\0",
                   10),
       "Bad manifest files/side1/files.txt: it is UTF-16 text, which is read byte by byte as no "
       "line; save it as plain text (ASCII or UTF-8)"},
      {"UTF-16 the other way round", std::string("\xFE\xFF\0b\0o", 6),
       "Bad manifest files/side1/files.txt: it is UTF-16 text, which is read byte by byte as no "
       "line; save it as plain text (ASCII or UTF-8)"},
  };
  for (const auto& c : cases) {
    try {
      read_manifest(c.text, kPath);
      ADD_FAILURE() << c.comment << ": no refusal";
    } catch (const error& e) {
      // Compared whole, unlike the line faults above, because these messages quote no line and are
      // spelled out in full in the table.
      EXPECT_EQ(std::string(e.what()), c.message) << c.comment;
    }
  }
}

}  // namespace
}  // namespace fds
