/*
 * Tests the verification against copies made by the expander itself, run on files held in memory.
 * One test takes such a copy as it is and checks the report's exact text, another plants a single
 * fault at a computed offset and expects it to be named at that place, and the last spoils the
 * header and then the length.
 */
#include "fdsinfo/verify.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"

namespace fds {
namespace {

using test_support::build_image;
using test_support::make_file;
using test_support::side_spec;

// The expander's own copy of `original` with `list`.
std::vector<std::uint8_t> expanded(const std::vector<std::uint8_t>& original,
                                   const std::string& list, const char* header = "0") {
  // Runs the expander with the arguments "a b l" and the header answer. A failed run is recorded
  // by EXPECT_EQ, which does not stop the test, and a run that wrote no copy yields an empty
  // vector.
  test_support::memory_files files;
  files.readable["a"] = original;
  files.readable["l"] = test_support::bytes_of(list);
  const auto r = test_support::run_in_memory(std::string("a b l ") + header, files);
  EXPECT_EQ(r.status, 0) << r.console;
  return files.copy.value_or(std::vector<std::uint8_t>{});
}

TEST(VerifyExpansion, AcceptsWhatTheExpanderWritesAndNamesTheFilesThatGrew) {
  const auto original =
      build_image({test_support::small_three_files(), test_support::small_three_files()}, false);
  // The original has no header and the copy gets one, so the sides start at different offsets in
  // the two images and must still match.
  const auto copy = expanded(original, ";2\r\n1,300\r\n;9\r\n", "1");
  const verification result = verify_expansion(original, copy, "a");
  EXPECT_TRUE(result.faithful());
  EXPECT_TRUE(result.copy_has_header);
  EXPECT_EQ(describe(result, "a.fds", "b.fds"),
            "b.fds is a faithful expansion of a.fds.\n"
            "Files that grew (numbers are hexadecimal):\n"
            "  side 2, file 1 FILE1   : from 100 (256) to 300 (768)\n");
  // An image counts as a faithful expansion of itself, with nothing grown.
  EXPECT_EQ(describe(verify_expansion(original, original, "a"), "a.fds", "a.fds"),
            "a.fds is a faithful expansion of a.fds.\nNo file grew.\n");
}

// One planted fault each, at a known place.
TEST(VerifyExpansion, NamesTheFirstDifferenceWithBothOffsets) {
  const auto original =
      build_image({test_support::small_three_files(), test_support::small_three_files()}, false);
  const auto good = expanded(original, ";1\r\n1,300\r\n;9\r\n");
  const std::size_t file1 = test_support::file_offset(test_support::small_three_files(), 1);
  // File 1 takes 300 hexadecimal bytes in the copy, behind its 17 bytes of blocks, so file 2
  // starts right after that. Offsets behind file 1 on side 1 are 200 hexadecimal higher in the
  // copy than in the original.
  const std::size_t file2_in_copy = file1 + 17 + 0x300;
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
      // Inserting a byte and dropping the last one keeps the length right, so the length check
      // passes and the fault shows up at the first byte of side 2.
      copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(c.at), 0);
      copy.pop_back();
    }
    const verification result = verify_expansion(original, copy, "a");
    // ASSERT, not EXPECT: the lines below index the first difference, which must exist.
    ASSERT_FALSE(result.faithful());
    EXPECT_EQ(result.differences[0].what, c.what);
    EXPECT_EQ(result.differences[0].copy_offset, c.at);
    EXPECT_EQ(result.differences[0].original_offset, c.original_offset);
  }
}

TEST(VerifyExpansion, ACopyOfTheWrongLengthOrHeader) {
  const auto original = build_image({test_support::small_three_files()}, false);
  auto copy = expanded(original, ";9\r\n", "1");
  copy[4] = 2;  // the side count
  // The length still fits one side with a header, so the check gets as far as the header bytes.
  EXPECT_EQ(verify_expansion(original, copy, "a").differences.at(0).what,
            "the image header is not the one the expander writes (byte 4 is 2, not 1)");
  // The spoiled header byte is still there, but 1000 bytes fits neither length, so the length is
  // reported and the header is not looked at.
  copy.resize(1000);
  EXPECT_EQ(verify_expansion(original, copy, "a").differences.at(0).what,
            "the copy is 3e8 (1000) bytes long, not ffdc (65500) or ffec (65516) (1 side of ffdc)");
}

}  // namespace
}  // namespace fds
