/*
 * Checks the image arithmetic at its edges: whole and partial sides, empty and too short images, a
 * side count above one byte, and side offsets with and without a header. Images are built in
 * memory, with only length and first byte varied.
 */
#include "expander/disk_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace expander {
namespace {

TEST(InspectImage, LengthGivesSidesAndHeaderMessageFirstByteGivesSideStart) {
  // For example, 2 * 65500 - 11 is 130989: not a multiple of 65500, so 16 comes off, and 130973 /
  // 65500 leaves one side.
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
    image_geometry geometry;
    ASSERT_TRUE(inspect_image(image, &geometry)) << c.comment;
    EXPECT_EQ(geometry.length, c.length) << c.comment;
    EXPECT_EQ(geometry.header_by_length, c.header_by_length) << c.comment;
    EXPECT_EQ(geometry.side_count, c.side_count) << c.comment;
    EXPECT_EQ(geometry.header_in, c.header_in) << c.comment;
  }
}

TEST(InspectImage, RefusesImagesShorterThanAHeader) {
  for (std::size_t length = 1; length < 16; ++length) {
    // An "F" in front does not rescue a short image, since the refusal goes by length alone.
    std::vector<std::uint8_t> image(length, 'F');
    image_geometry geometry;
    EXPECT_FALSE(inspect_image(image, &geometry)) << length;
  }
}

TEST(ImageHeader, IsBuiltFromTheSideCountsLowByte) {
  // 300 is 12C hex, so only 2C is kept; the elements not listed are zero.
  const std::array<std::uint8_t, 16> expected = {'F', 'D', 'S', 0x1A, 0x2C};
  EXPECT_EQ(make_image_header(300), expected);
}

TEST(SideStart, HeaderMovesEverySideBy16) {
  EXPECT_EQ(side_start(1, false), 0u);
  EXPECT_EQ(side_start(2, false), 65500u);
  EXPECT_EQ(side_start(2, true), 65516u);
}

}  // namespace
}  // namespace expander
