// The file-table test that tells an expansion from its original without
// comparing data: what counts as one image extending another, and what not.
#include "disk_format/file_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/image_builder.h"

namespace {

using test_support::build_image;
using test_support::file_fixture;
using test_support::make_file;
using test_support::side_fixture;

// A side of three files: IDs 0, 1, 2, each `size` bytes but the second,
// which is `middle` bytes; the second is named `name`.
side_fixture side_of(std::size_t size, std::size_t middle, const std::string& name = "MIDDLE  ") {
  side_fixture side;
  for (std::uint8_t i = 0; i < 3; ++i) {
    file_fixture file = make_file(i, i == 1 ? middle : size);
    file.id = i;
    if (i == 1) file.name = name;
    side.files.push_back(file);
  }
  return side;
}

bool image_extends(const std::vector<std::uint8_t>& larger,
                   const std::vector<std::uint8_t>& smaller) {
  fds::span_source big(larger);
  fds::span_source small(smaller);
  return fds::table_extends(big, small);
}

TEST(FileTable, AnExpansionExtendsItsOriginalAndNothingElseDoes) {
  const auto original = build_image({side_of(40, 100), side_of(30, 30)}, true);
  struct {
    const char* comment;
    std::vector<std::uint8_t> larger;
    bool extends;
  } cases[] = {
      {"one file larger, without the header",
       build_image({side_of(40, 300), side_of(30, 30)}, false), true},
      {"a file on the second side larger", build_image({side_of(40, 100), side_of(30, 31)}, true),
       true},
      {"the same table: an older copy", original, false},
      {"one larger, another smaller", build_image({side_of(39, 300), side_of(30, 30)}, true),
       false},
      {"a file renamed", build_image({side_of(40, 300, "OTHER   "), side_of(30, 30)}, true), false},
      {"a side fewer", build_image({side_of(40, 300)}, true), false},
      {"no disk image", std::vector<std::uint8_t>(70000, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    EXPECT_EQ(image_extends(c.larger, original), c.extends);
    // Never both ways round.
    if (c.extends) {
      EXPECT_FALSE(image_extends(original, c.larger));
    }
  }
}

// A count above the real number of files ends the table at the first block
// that is no file header, in both images alike; a side cut inside a header
// gives no table.
TEST(FileTable, ACountAboveTheFilesAndACutSide) {
  side_fixture over = side_of(40, 100);
  over.file_count = 5;
  side_fixture grown = side_of(40, 200);
  grown.file_count = 5;
  EXPECT_TRUE(image_extends(build_image({grown}, false), build_image({over}, false)));

  // A side short of its end (counted by its disk information block) that
  // stops inside the second file's header block.
  const auto whole = build_image({side_of(40, 100)}, false);
  fds::span_source cut(std::span<const std::uint8_t>(whole).first(120));
  ASSERT_TRUE(fds::is_disk_image(cut));
  EXPECT_FALSE(fds::read_file_table(cut));
}

}  // namespace
