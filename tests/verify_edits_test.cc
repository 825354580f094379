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

// New contents as a reader of a folder gives them: one side at a time, the
// bytes it gave for a side spoiled once it is asked about the next, so that a
// verification holding on to them would compare wrong bytes.
class contents_in_memory : public edited_contents {
 public:
  std::map<std::pair<std::int32_t, std::uint32_t>, std::vector<std::uint8_t>> files;
  std::vector<std::pair<std::int32_t, std::uint32_t>> asked;
  std::int32_t refused_side = 0;  // asking about it throws

  std::optional<std::span<const std::uint8_t>> contents(std::int32_t side,
                                                        std::uint32_t index) override {
    asked.emplace_back(side, index);
    if (side == refused_side) throw error("Can't read the new contents of side 2");
    if (side != side_) {
      for (std::vector<std::uint8_t>& bytes : held_) std::fill(bytes.begin(), bytes.end(), 0xEE);
      side_ = side;
    }
    const auto found = files.find({side, index});
    if (found == files.end()) return std::nullopt;
    return held_.emplace_back(found->second);
  }

 private:
  std::int32_t side_ = 0;
  std::deque<std::vector<std::uint8_t>> held_;
};

std::vector<std::uint8_t> bytes_of(std::size_t count, std::uint8_t value) {
  return std::vector<std::uint8_t>(count, value);
}

// The copy expander --files writes: every edited file its new contents and
// zero bytes up to the larger of its stored size and their length; the rest
// as a plain expansion has it, a file grown by a list included.
TEST(VerifyExpansion, ComparesEditedFilesWithTheirNewContents) {
  const side_fixture side = small_three_files();  // 40, 100 and 20 bytes
  const auto original = build_image({side, side}, false);
  contents_in_memory edited;
  edited.files[{1, 0}] = side.files[0].data;  // as it was
  edited.files[{1, 1}] = bytes_of(0x180, 'T');
  edited.files[{2, 0}] = side.files[0].data;  // as it was, and 10 zero bytes longer
  edited.files[{2, 0}].resize(0x50, 0);
  edited.files[{2, 2}] = bytes_of(0x10, 'U');  // shorter than the file
  std::vector<side_fixture> written = {side, side};
  written[0].files[1].data = bytes_of(0x180, 'T');
  written[0].files[2].data.resize(0x40, 0);  // grown by a list
  written[1].files[0].data.resize(0x50, 0);
  written[1].files[2].data = bytes_of(0x10, 'U');
  written[1].files[2].data.resize(0x20, 0);
  const auto copy = build_image(written, false);

  const verification result = verify_expansion(original, copy, "a", &edited);
  EXPECT_EQ(describe(result, "a", "b", "files"),
            "b is a faithful expansion of a with the new contents from files.\n"
            "Files given new contents (numbers are hexadecimal):\n"
            "  side 1, file 0 FILE0   : unchanged, as expected\n"
            "  side 1, file 1 FILE1   : new contents, grew from 100 (256) to 180 (384), as "
            "expected\n"
            "  side 2, file 0 FILE0   : grew from 40 (64) to 50 (80), as expected\n"
            "  side 2, file 2 FILE2   : new contents, as expected\n"
            "Other files that grew (numbers are hexadecimal):\n"
            "  side 1, file 2 FILE2   : from 20 (32) to 40 (64)\n");
  EXPECT_EQ(edited.asked, (std::vector<std::pair<std::int32_t, std::uint32_t>>{
                              {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}));

  // The same copy, compared with the original alone, names both new texts.
  const verification plain = verify_expansion(original, copy, "a");
  ASSERT_EQ(plain.differences.size(), 2u);
  EXPECT_EQ(plain.differences[0].what, "a byte of file 1 of side 1's data differs");
  EXPECT_EQ(plain.differences[1].what, "a byte of file 2 of side 2's data differs");

  // A copy written without the new contents.
  EXPECT_EQ(
      describe(verify_expansion(original, expanded(original, ";1\r\n2,40\r\n;9\r\n"), "a", &edited),
               "a", "b", "files"),
      "b is not an expansion of a with the new contents from files as the expander writes "
      "one:\n"
      "  file 1 of side 1's size 100 (256) is not 180 (384), the larger of its stored size "
      "and its new contents' length (a offset 98 (152), b offset 98 (152))\n"
      "  file 1 of side 1's data differs from its new contents at their byte 0 (0) (b "
      "offset 9c (156))\n"
      "  file 0 of side 2's size 40 (64) is not 50 (80), the larger of its stored size and "
      "its new contents' length (a offset 10023 (65571), b offset 10023 (65571))\n"
      "  file 2 of side 2's data differs from its new contents at their byte 0 (0) (b "
      "offset 10189 (65929))\n"
      "Files given new contents (numbers are hexadecimal):\n"
      "  side 1, file 0 FILE0   : unchanged, as expected\n"
      "  side 1, file 1 FILE1   : unchanged, not as expected\n"
      "  side 2, file 0 FILE0   : unchanged, not as expected\n"
      "  side 2, file 2 FILE2   : unchanged, not as expected\n"
      "Other files that grew (numbers are hexadecimal):\n"
      "  side 1, file 2 FILE2   : from 20 (32) to 40 (64)\n"
      "In all: 4 differences; 3 files differ.\n");
}

// One fault each in a copy written with new contents.
TEST(VerifyExpansion, NamesWhereACopyMissesItsNewContents) {
  const side_fixture side = small_three_files();  // 40, 100 and 20 bytes
  const auto original = build_image({side}, false);
  const auto edited = [](std::size_t file2_length) {
    contents_in_memory contents;
    contents.files[{1, 1}] = bytes_of(0x180, 'T');
    contents.files[{1, 2}] = bytes_of(file2_length, 'U');
    return contents;
  };
  side_fixture written = side;
  written.files[1].data = bytes_of(0x180, 'T');
  written.files[2].data = bytes_of(0x10, 'U');
  written.files[2].data.resize(0x20, 0);
  const auto good = build_image({written}, false);
  {
    auto contents = edited(0x10);
    ASSERT_TRUE(verify_expansion(original, good, "a", &contents).faithful());
  }
  const std::size_t file1_data = test_support::file_offset(side, 1) + 17;
  const std::size_t file2_data = file1_data + 0x180 + 17;
  struct {
    const char* comment;
    std::size_t at;  // in the copy
    std::vector<std::uint8_t> bytes;
    std::size_t file2_length;  // of its new contents
    std::string what;
  } cases[] = {
      {"a byte of the new contents",
       file1_data + 5,
       {'t'},
       0x10,
       "file 1 of side 1's data differs from its new contents at their byte 5 (5)"},
      {"a byte behind short new contents",
       file2_data + 0x18,
       {1},
       0x10,
       "the room behind file 2 of side 1's new contents is not zero"},
      {"a size above the stored size and the new contents' length",
       file2_data - 4,
       {0x30},
       0x10,
       "file 2 of side 1's size 30 (48) is not 20 (32), the larger of its stored size and its new "
       "contents' length"},
      {"new contents longer than a file",
       0,
       {},
       0x10000,
       "the new contents of file 2 of side 1 are 10000 (65536) bytes long, above ffff (65535), "
       "the largest size a file can have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    auto copy = good;
    std::copy(c.bytes.begin(), c.bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(c.at));
    auto contents = edited(c.file2_length);
    const verification result = verify_expansion(original, copy, "a", &contents);
    ASSERT_EQ(result.differences.size(), 1u) << describe(result, "a", "b");
    EXPECT_EQ(result.differences[0].what, c.what);
  }
  // What the new contents' reader throws passes through.
  contents_in_memory refusing;
  refusing.refused_side = 2;
  EXPECT_THROW(verify_expansion(build_image({side, side}, false), build_image({side, side}, false),
                                "a", &refusing),
               error);
}

}  // namespace
}  // namespace fds
