#include "disk_format/side_rewriter.h"

#include <gtest/gtest.h>

#include <map>

#include "common/error.h"
#include "tests/support/image_builder.h"

namespace fds {
namespace {

using test_support::build_side;
using test_support::make_file;
using test_support::side_fixture;

using sizes = std::map<std::uint32_t, std::uint32_t>;  // index -> listed size

// The copy's side for `source` when its files get the sizes `listed`; throws
// the plan's refusal.
std::vector<std::uint8_t> rewrite(const std::vector<std::uint8_t>& source, const sizes& listed) {
  section_reading listing;
  for (const auto& [index, size] : listed) listing.sizes.add(index, size);
  const side_plan plan = plan_side(1, read_side(source), listing, 0, source.size());
  EXPECT_TRUE(plan.layout.complete());
  if (plan.refusal) throw *plan.refusal;
  std::vector<std::uint8_t> out(kSideLength, 0xEE);
  write_side(plan, source, out);
  return out;
}

std::string refusal(const std::vector<std::uint8_t>& source, const sizes& listed) {
  try {
    rewrite(source, listed);
  } catch (const error& e) {
    return e.what();
  }
  return "no refusal";
}

// The side as a copy holds it when file `index` grows by `growth` bytes.
side_fixture grown(side_fixture side, std::size_t index, std::size_t growth) {
  auto& file = side.files[index];
  file.size_field = static_cast<std::uint16_t>(file.data.size() + growth);
  file.data.resize(file.data.size() + growth, 0);
  return side;
}

TEST(RewriteSide, GrowsAListedFileAndMovesTheFilesBehindIt) {
  const side_fixture side = test_support::small_three_files();
  EXPECT_EQ(rewrite(build_side(side), {{1, 0x300}}), build_side(grown(side, 1, 0x200)));
}

TEST(RewriteSide, NothingListedChangesOnlyBlockCodesAndWhatLiesBehindTheFiles) {
  side_fixture source_side = test_support::small_three_files();
  source_side.files[1].data_block_code = 0x07;
  source_side.after_files = {0x03, 0x09, 0xAA, 0xBB};  // a stray block beyond the file count
  EXPECT_EQ(rewrite(build_side(source_side), {}), build_side(test_support::small_three_files()));
}

TEST(RewriteSide, ListedWithItsStoredSizeOrTheMarkerKeepsTheFile) {
  const auto source = build_side(test_support::small_three_files());
  EXPECT_EQ(rewrite(source, {{1, 0x100}}), source);
  EXPECT_EQ(rewrite(source, {{1, kNotListed}}), source);
}

TEST(RewriteSide, SideWithoutFilesIsItsHeadAndZeros) {
  side_fixture side;
  side.after_files = {0x03, 0x01, 0x02};
  EXPECT_EQ(rewrite(build_side(side), {}), build_side(side_fixture{}));
}

TEST(RewriteSide, SideThatExactlyFillsOrAlmostFillsItsLength) {
  // 58 bytes of head and 17 bytes of blocks around the data.
  for (std::uint32_t room : {0, 1}) {
    side_fixture side;
    side.files = {make_file(0, 0x1000)};
    const std::uint32_t full = 65500 - 58 - 17;
    EXPECT_EQ(rewrite(build_side(side), {{0, full - room}}),
              build_side(grown(side, 0, full - room - 0x1000)))
        << room;
  }
}

TEST(RewriteSide, RefusesWhatWouldBreakTheCopy) {
  const auto source = build_side(test_support::small_three_files());
  struct {
    const char* comment;
    sizes listed;
    const char* message;
  } cases[] = {
      {"below the stored size",
       {{1, 0xFF}},
       "Side 1, file 1: listed size ff (255) is below the stored size 100 (256); files can only "
       "grow"},
      {"above ffff",
       {{2, 0x10000}},
       "Side 1, file 2: listed size 10000 (65536) is above ffff (65535), the largest size a file "
       "can have "
       "(stored size 20 (32))"},
      {"negative from eight digits",
       {{0, 0xFFFFFFFF}},
       "Side 1, file 0: listed size ffffffff (4294967295) is above ffff (65535), the largest size "
       "a file can have "
       "(stored size 40 (64))"},
      {"side overflows",
       {{0, 0xFFFF}, {1, 0xFFFF}},
       "Side 1 does not fit: its files need 100af (65711) bytes more than a side holds, ffdc "
       "(65500) bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(source, c.listed), c.message) << c.comment;
}

TEST(RewriteSide, FileCountAboveTheRealFilesReadsFreeSpaceAsFiles) {
  // A common trick of homebrew disks: the count names one more file than the
  // side holds, and the extra one is read from the zeroed free space as an
  // empty file.
  side_fixture side = test_support::small_three_files();
  side.file_count = 4;
  side_fixture expected = test_support::small_three_files();
  expected.file_count = 4;
  test_support::file_fixture empty;
  empty.name = std::string(8, '\0');
  empty.load_address = 0;
  expected.files.push_back(empty);
  auto want = build_side(expected);
  want[test_support::file_offset(expected, 3)] = 0x00;  // its block code is the free space's 0
  EXPECT_EQ(rewrite(build_side(side), {}), want);
}

}  // namespace
}  // namespace fds
