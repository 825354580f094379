#include "disk_format/file_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/image_builder.h"

namespace fds {
namespace {

// Three files of 40, 100 and 20 bytes, FILE0 to FILE2.
struct three_files {
  std::vector<std::uint8_t> bytes = test_support::build_side(test_support::small_three_files());
  side_layout layout = read_side(bytes);
};

// Of several mistakes, the one about the first entry by name is the side's,
// in whatever order the folder lists them; nothing is read then.
TEST(SideFolder, TheFirstRefusalByNameWinsInAnyListingOrder) {
  const three_files side;
  const std::vector<std::string> names = {"ff-NOSUCH.bin", "01-OTHER___.bin", "02-FILE2___.bin",
                                          "00-FILE0___.bin"};
  for (const bool reversed : {false, true}) {
    side_folder judged(1, "side1", side.layout, side.bytes);
    for (std::size_t i = 0; i < names.size(); ++i) {
      judged.take(names[reversed ? names.size() - 1 - i : i], entry_kind::file, 0x40);
    }
    EXPECT_TRUE(judged.wanted().empty());
    const side_files got = std::move(judged).finish();
    ASSERT_TRUE(got.reading.refusal);
    EXPECT_EQ(std::string(got.reading.refusal->what()),
              "side1/01-OTHER___.bin is not file 1 of side 1, which is FILE1___ (its .bin is "
              "01-FILE1___.bin): does the folder come from another image?");
  }
}

// A folder of many other entries names the first hundred by name and counts
// the rest.
TEST(IgnoredEntries, TheFirstHundredByNameAreNamedTheRestCounted) {
  ignored_entries ignored;
  for (int i = 149; i >= 0; --i) ignored.add("note" + std::to_string(1000 + i));
  ASSERT_EQ(ignored.named.size(), 100u);
  EXPECT_EQ(ignored.named.front(), "note1000");
  EXPECT_EQ(ignored.named.back(), "note1099");
  const std::vector<std::string> lines = ignored_lines(ignored, "files/");
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines.front(), "files/note1000 is not a side folder or a .bin file of one");
  EXPECT_EQ(lines.back(), "files/ holds 32 (50) more entries left alone likewise");
}

// The web page's files, picked row by row, follow the folder's rules but for
// their names: one shorter than its file is refused, one equal to the stored
// data changes nothing, any other gives its length and bytes.
TEST(PickedFiles, FollowTheFolderRulesButForTheirNames) {
  const three_files side;
  const auto stored = [&side](std::uint32_t index) {
    const file_layout& file = side.layout.files[index];
    const auto data = std::span(side.bytes).subspan(file.data_offset(), file.stored_size);
    return std::vector<std::uint8_t>(data.begin(), data.end());
  };
  file_folder picked;
  picked.sides[1].files[0] = {"boot.bin", stored(0)};
  picked.sides[1].files[1] = {"text.bin", std::vector<std::uint8_t>(0x180, 'T')};
  const side_files got = read_side_files(picked, 1, side.layout, side.bytes);
  EXPECT_FALSE(got.reading.refusal);
  EXPECT_FALSE(got.reading.sizes.find(0));
  EXPECT_EQ(got.reading.sizes.find(1), 0x180u);
  ASSERT_TRUE(got.data_of(1));
  EXPECT_EQ(got.data_of(1)->size(), 0x180u);
  EXPECT_FALSE(got.data_of(0));

  picked.sides[1].files[2] = {"short.bin", std::vector<std::uint8_t>(0x10, 'U')};
  const section_reading refused = read_folder_side(picked, 1, side.layout, side.bytes);
  ASSERT_TRUE(refused.refusal);
  EXPECT_EQ(std::string(refused.refusal->what()),
            "short.bin is 10 (16) bytes long, shorter than the 20 (32) bytes file 2 of side 1 "
            "holds: the copy would lose its last 10 (16) bytes; write zero bytes there if that "
            "is meant");
}

}  // namespace
}  // namespace fds
