/*
 * Checks the disk image reader from an image's length down to the bytes behind a side's last
 * counted file. Images are made in memory, as plain bytes for the length table and through the
 * image builder for real sides. The later tests start from one three-file side whose files begin
 * at offsets 58, 139 and 412, and vary its file count, block codes, size field or length.
 */
#include "disk_format/disk_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/hex.h"
#include "tests/support/image_builder.h"

namespace fds {
namespace {

using test_support::make_file;
using test_support::side_fixture;

// Passes on the first byte alone; for an empty image the span is empty, so nothing is read past
// its end.
image_geometry inspect(const std::vector<std::uint8_t>& image) {
  return inspect_image(static_cast<std::uint32_t>(image.size()),
                       std::span(image).first(std::min<std::size_t>(1, image.size())), "x.fds");
}

// A length that is not a whole number of sides has 16 bytes taken off before its sides are
// counted: 65501 leaves 65485, so no side, and 130989 leaves 130973, so one. The first byte does
// not change the count, as the row with F in front of two whole sides shows.
TEST(InspectImage, LengthGivesSidesAndHeaderMessageFirstByteGivesSideStart) {
  struct {
    const char* comment;
    std::size_t length;
    std::uint8_t first_byte;
    bool header_by_length;
    std::int32_t side_count;
    bool header_in;
  } cases[] = {
      {"two sides, no header", 2 * 65500, 0x01, false, 2, false},
      {"two sides behind a header", 16 + 2 * 65500, 'F', true, 2, true},
      {"empty image", 0, 0, false, 0, false},
      {"one byte over a side", 65500 + 1, 0x01, true, 0, false},
      {"remainder dropped", 2 * 65500 - 11, 0x01, true, 1, false},
      {"F in front of whole sides: both used", 2 * 65500, 'F', false, 2, true},
      {"header by length without F", 16 + 65500, 0x01, true, 1, false},
      {"exactly a header", 16, 'F', true, 0, true},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> image(c.length, 0);
    if (!image.empty()) image[0] = c.first_byte;
    const image_geometry geometry = inspect(image);
    EXPECT_EQ(geometry.length, c.length) << c.comment;
    EXPECT_EQ(geometry.header_by_length, c.header_by_length) << c.comment;
    EXPECT_EQ(geometry.side_count, c.side_count) << c.comment;
    EXPECT_EQ(geometry.header_in, c.header_in) << c.comment;
  }
}

TEST(InspectImage, RefusesImagesShorterThanAHeader) {
  for (std::size_t length = 1; length < 16; ++length) {
    try {
      inspect(std::vector<std::uint8_t>(length, 'F'));
      // Reached only when inspect returns, so that a missing refusal fails the test instead of
      // passing silently.
      ADD_FAILURE() << length << ": no refusal";
    } catch (const error& e) {
      EXPECT_EQ(std::string(e.what()), "Not a disk image: x.fds is " + hex_and_decimal(length) +
                                           " bytes long, neither whole sides nor a header and "
                                           "sides");
    }
  }
}

// Where the length leaves out a last side that ends early, the bytes at the
// next side's start tell whether one is there.
TEST(InspectImage, CountsAShortLastSideWhereADiskInformationBlockStarts) {
  const auto side = test_support::build_side(test_support::small_three_files());
  // 400 bytes end inside file 1's data, which runs from 156 to 412: a short side is counted by its
  // mark, even with its files cut off.
  const auto short_side = std::vector<std::uint8_t>(side.begin(), side.begin() + 400);
  const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> image;
    for (const auto& part : parts) image.insert(image.end(), part.begin(), part.end());
    return image;
  };
  const std::vector<std::uint8_t> header = test_support::image_header(1);
  // The length counts first, then the bytes at the next side's start may add one. Two sides and 5
  // bytes make 131005; less 16, that holds one whole side, and the mark at 65500 adds the second.
  // The last row has 14 bytes at 65516, one short of block code and mark, so nothing is added.
  struct {
    const char* comment;
    std::vector<std::uint8_t> image;
    std::int32_t side_count;
    bool last_side_by_mark;
  } cases[] = {
      {"a header and a short side", join({header, short_side}), 1, true},
      {"a short side alone", short_side, 1, true},
      {"a whole side and a short one", join({side, short_side}), 2, true},
      {"two sides and 5 stray bytes", join({side, side, {1, 2, 3, 4, 5}}), 2, true},
      {"a side and stray bytes that are no side", join({side, std::vector<std::uint8_t>(100, 1)}),
       1, false},
      {"whole sides", join({side, side}), 2, false},
      {"a whole side counted by its mark, the length leaving it out", join({side, {1, 2, 3}}), 1,
       true},
      {"the mark cut short", join({header, side, {side.begin(), side.begin() + 14}}), 1, false},
  };
  for (const auto& c : cases) {
    const image_geometry grown = inspect_held_image(c.image, "x.fds");
    EXPECT_EQ(grown.side_count, c.side_count) << c.comment;
    EXPECT_EQ(grown.last_side_by_mark, c.last_side_by_mark) << c.comment;
  }
}

TEST(ImageHeader, IsBuiltFromTheSideCountsLowByte) {
  // 300 is 12C hex, of which the header keeps 2C; the elements not listed here are zero.
  const std::array<std::uint8_t, 16> expected = {'F', 'D', 'S', 0x1A, 0x2C};
  EXPECT_EQ(make_image_header(300), expected);
}

TEST(SideStart, HeaderMovesEverySideBy16) {
  EXPECT_EQ(side_start(1, false), 0u);
  EXPECT_EQ(side_start(2, false), 65500u);
  EXPECT_EQ(side_start(2, true), 65516u);
}

TEST(ByteHelpers, CheckedSubspanAndLittleEndian) {
  const std::vector<std::uint8_t> bytes = {0x34, 0x12, 0xFF};
  EXPECT_EQ(get_le16(bytes, 0), 0x1234);
  EXPECT_EQ(checked_subspan(bytes, 1, 2)->size(), 2u);
  EXPECT_FALSE(checked_subspan(bytes, 2, 2));
  // Offset 4 lies past the 3 bytes, so even a span of no bytes is refused.
  EXPECT_FALSE(checked_subspan(bytes, 4, 0));
  // 1 plus this length is 0 in 64 bits, which a plain sum checked against the size would let
  // through.
  EXPECT_FALSE(checked_subspan(bytes, 1, ~std::uint64_t{0}));  // no wrap-around
  std::vector<std::uint8_t> out(3, 0);
  put_le16(out, 1, 0xBEEF);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0xEF, 0xBE}));
}

// File 1 gets a data block code other than 04 to show that the walk reports a counted file's code
// and goes on, without refusing it.
side_fixture three_files() {
  side_fixture side = test_support::small_three_files();
  side.files[2].kind = 1;
  side.files[1].data_block_code = 0x07;
  return side;
}

TEST(ReadSide, DescribesEveryCountedFile) {
  const auto bytes = test_support::build_side(three_files());
  const side_layout layout = read_side(bytes);
  ASSERT_TRUE(layout.complete());
  EXPECT_EQ(layout.file_count, 3u);
  ASSERT_EQ(layout.files.size(), 3u);
  EXPECT_EQ(layout.files[0].header_offset, 58u);
  // 58 + 17 + 64 = 139, where 17 is the 16-byte header block and the data block's code.
  EXPECT_EQ(layout.files[1].header_offset, 58u + 17 + 0x40);
  EXPECT_EQ(layout.files[1].stored_size, 0x100);
  EXPECT_EQ(layout.files[1].data_block_code, 0x07);
  EXPECT_EQ(layout.files[2].kind, 1);
  EXPECT_FALSE(layout.files[2].in_free_space());
  EXPECT_EQ(layout.end_offset, test_support::file_offset(three_files(), 3));
}

// Cut anywhere before the end of the last file, the walk names the first part
// it lacks and keeps what came before.
TEST(ReadSide, EveryCutNamesTheFirstMissingPart) {
  const side_fixture side = three_files();
  const auto whole = test_support::build_side(side);
  const std::size_t used = test_support::file_offset(side, 3);
  for (std::size_t cut = 0; cut < used; ++cut) {
    SCOPED_TRACE(cut);
    const side_layout layout = read_side(std::span(whole).first(cut));
    ASSERT_TRUE(layout.missing);
    const missing_part& m = *layout.missing;
    // The cut falls within the missing part: at its first byte or later, but before its end.
    EXPECT_GT(m.offset + m.length, cut);
    EXPECT_LE(m.offset, cut);
    if (m.part == side_part::side_head) {
      EXPECT_LT(cut, 58u);
      continue;
    }
    const std::size_t header = test_support::file_offset(side, m.file_index);
    if (m.part == side_part::file_header) {
      EXPECT_EQ(m.offset, header);
      EXPECT_EQ(m.length, 16u);
      EXPECT_EQ(layout.files.size(), m.file_index);
    } else {
      // The data block is measured from its code byte, right behind the header. Its file is
      // already listed, since its header was read whole.
      EXPECT_EQ(m.offset, header + 16);
      EXPECT_EQ(m.length, 1 + side.files[m.file_index].data.size());
      EXPECT_EQ(layout.files.size(), m.file_index + 1);
    }
  }
  // 144 falls 5 bytes into file 1's header, which starts at 139 and would end at 155.
  const auto layout = read_side(std::span(whole).first(0x90));
  EXPECT_EQ(past_end(1, *layout.missing, 0, 0x90).what(),
            std::string("Side 1 runs past the end of the source image: file 1's header block at "
                        "byte 8b (139) needs 10 (16) bytes, the image ends at byte 90 (144)"));
}

TEST(ReadFreeSpace, CarriesWholeFileBlocksBehindTheCountUpToTheFirstOtherByte) {
  side_fixture side = three_files();
  side.file_count = 1;                   // files 1 and 2 stand behind the count
  side.files[1].data_block_code = 0x04;  // file 1 is a whole file block
  side.files[2].data_block_code = 0x07;  // file 2 is not
  const auto bytes = test_support::build_side(side);
  const side_layout layout = read_side(bytes);
  const free_space space = read_free_space(bytes, layout.end_offset);
  ASSERT_EQ(space.carried.size(), 1u);
  EXPECT_EQ(space.carried[0].size, 0x100);
  EXPECT_EQ(std::string(space.carried[0].name.begin(), space.carried[0].name.end()), "FILE1   ");
  EXPECT_EQ(space.carried_end, test_support::file_offset(side, 2));
  // Both are 412: file 2 is not carried, and its header's block code is the first non-zero byte
  // behind file 1.
  EXPECT_EQ(space.other_data_at, test_support::file_offset(side, 2));
  // The walk of the side finds the same.
  ASSERT_EQ(layout.carried.size(), 1u);
  EXPECT_EQ(layout.carried[0].header_offset, test_support::file_offset(side, 1));
  EXPECT_EQ(layout.carried_end, test_support::file_offset(side, 2));
}

TEST(ReadFreeSpace, ABlockWhoseDataRunsPastTheSideOrTheImageIsNotCarried) {
  side_fixture side = three_files();
  side.file_count = 2;
  // 412 + 17 + 65535 is 65964, beyond the side's 65500.
  side.files[2].size_field = 0xFFFF;  // its data would run past the side's end
  const auto bytes = test_support::build_side(side);
  const side_layout layout = read_side(bytes);
  EXPECT_TRUE(layout.carried.empty());
  EXPECT_EQ(layout.carried_end, layout.end_offset);

  side_fixture whole = three_files();
  whole.file_count = 2;
  auto cut = test_support::build_side(whole);
  cut.resize(test_support::file_offset(whole, 2) + 17 + 0x1F);  // a short side, one byte short
  EXPECT_TRUE(read_side(cut).carried.empty());
  // The 32nd data byte completes the block; its value plays no part, only that the image holds it.
  cut.push_back(0xAB);
  EXPECT_EQ(read_side(cut).carried.size(), 1u);
}

}  // namespace
}  // namespace fds
