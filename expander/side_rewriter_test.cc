/*
 * Checks rewrite_sides by comparing its output byte for byte with images built from small side
 * descriptions. rewrite() runs it with a map in place of a list and gathers the copy, the console
 * text and the lookups, while refusal() does the same run and returns the text of the error it
 * ends in. Expected images come from the same builder as the sources, so a test spells out only
 * the difference, with grown() for a lengthened file. The truncation test calls rewrite_sides
 * directly, because it needs a source cut at arbitrary bytes.
 */
#include "expander/side_rewriter.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "expander/messages.h"
#include "expansion_list/expansion_list.h"
#include "testing/image_builder.h"

namespace expander {
namespace {

using testing_images::build_image;
using testing_images::make_file;
using testing_images::side_spec;

using sizes = std::map<std::pair<int, int>, std::int32_t>;  // (side, index) -> listed size

struct result {
  std::vector<std::uint8_t> copy;
  std::string console;
  std::vector<std::pair<int, int>> lookups;
};

// The copy's header is made here from the side count inspect_image found; rewrite_sides hands over
// sides only. `header_out` therefore says nothing about the source, which may have a header or
// not. An error from rewrite_sides passes through to the caller, and what was gathered so far is
// lost.
result rewrite(const std::vector<std::uint8_t>& source, const sizes& listed, bool header_out) {
  image_geometry geometry;
  EXPECT_TRUE(inspect_image(source, &geometry));
  result r;
  if (header_out) {
    const auto header = make_image_header(geometry.side_count);
    r.copy.assign(header.begin(), header.end());
  }
  std::ostringstream out;
  rewrite_sides(
      source, geometry,
      [&](std::int32_t side, std::int32_t index) {
        // Recorded before the map is searched, so files the map does not name show up too.
        r.lookups.emplace_back(side, index);
        const auto it = listed.find({side, index});
        return it == listed.end() ? kNotListed : it->second;
      },
      out,
      [&r](std::span<const std::uint8_t> side) {
        // The bytes are copied during the call, so the result does not depend on how long the
        // buffer behind the span lives.
        r.copy.insert(r.copy.end(), side.begin(), side.end());
      });
  r.console = out.str();
  return r;
}

// "no refusal" equals none of the expected messages, so a rewrite that goes through fails the
// comparison instead of passing unnoticed.
std::string refusal(const std::vector<std::uint8_t>& source, const sizes& listed) {
  try {
    rewrite(source, listed, false);
  } catch (const error& e) {
    return e.what();
  }
  return "no refusal";
}

// Three files on one side, the middle one 0x100 bytes.
side_spec three_files() {
  side_spec side;
  side.files = {make_file(0, 0x40), make_file(1, 0x100), make_file(2, 0x20)};
  return side;
}

// The side as a copy holds it when file `index` grows by `growth` bytes.
side_spec grown(side_spec side, std::size_t index, std::size_t growth) {
  auto& file = side.files[index];
  // Computed before the resize, or the growth would count twice: 0x100 bytes grown by 0x200 give
  // 0x300. The sum has to fit 16 bits, as the cast drops anything above.
  file.size_field = static_cast<std::uint16_t>(file.data.size() + growth);
  file.data.resize(file.data.size() + growth, 0);
  return side;
}

// File 1 of side 1 grows from 0x100 to 0x300 bytes, which moves file 2's header block from byte
// 19c of the side to 39c. Side 2 holds the same files without being listed and must stay as it
// was, so a lookup that ignored the side would show.
TEST(RewriteSides, GrowsAListedFileAndMovesTheFilesBehindIt) {
  const side_spec side = three_files();
  const result r = rewrite(build_image({side, side}, false), {{{1, 1}, 0x300}}, false);
  EXPECT_EQ(r.copy, build_image({grown(side, 1, 0x200), side}, false));
  EXPECT_EQ(r.console, "DONE ALL FILES ON ONE SIDE.\nDONE ALL FILES ON ONE SIDE.\n");
  // One lookup per file, in disk order, with sides counted from 1 and files from 0.
  const std::vector<std::pair<int, int>> order = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  EXPECT_EQ(r.lookups, order);
}

// The expected side is built with the builder's own block code and nothing behind the files: the
// odd code 07 is replaced and the stray bytes are gone, while the file data stays.
TEST(RewriteSides, NothingListedChangesOnlyBlockCodesAndWhatLiesBehindTheFiles) {
  side_spec source_side = three_files();
  source_side.files[1].data_block_code = 0x07;
  source_side.after_files = {0x03, 0x09, 0xAA, 0xBB};  // a stray block beyond the file count
  const result r = rewrite(build_image({source_side}, false), {}, false);
  EXPECT_EQ(r.copy, build_image({three_files()}, false));
}

// The stored size is the lowest size accepted, a growth of 0; one byte less, ff, is refused in
// RefusesWhatWouldBreakTheCopy.
TEST(RewriteSides, ListedWithItsStoredSizeOrTheMarkerKeepsTheFile) {
  const side_spec side = three_files();
  const auto source = build_image({side}, false);
  EXPECT_EQ(rewrite(source, {{{1, 1}, 0x100}}, false).copy, source);
  EXPECT_EQ(rewrite(source, {{{1, 1}, kNotListed}}, false).copy, source);
}

// Both sources must give the same copy, so their header may shift only where reading starts. The
// listed file is on side 2, where a wrong offset would also misplace the growth from 0x40 to 0x50.
TEST(RewriteSides, HeaderOutMovesTheCopyHeaderInMovesTheSource) {
  const side_spec side = three_files();
  const side_spec big = grown(side, 0, 0x10);
  const sizes listed = {{{2, 0}, 0x50}};
  // A headerless source with a copy that gets a header: read from 0, written from 16.
  std::vector<std::uint8_t> expected = build_image({side, big}, true);
  EXPECT_EQ(rewrite(build_image({side, side}, false), listed, true).copy, expected);
  // A source with a header: read from 16.
  EXPECT_EQ(rewrite(build_image({side, side}, true), listed, true).copy, expected);
}

TEST(RewriteSides, SideWithoutFilesIsItsHeadAndZeros) {
  side_spec side;
  side.after_files = {0x03, 0x01, 0x02};
  const result r = rewrite(build_image({side}, false), {}, false);
  EXPECT_EQ(r.copy, build_image({side_spec{}}, false));
  EXPECT_TRUE(r.lookups.empty());
}

TEST(RewriteSides, SideThatExactlyFillsOrAlmostFillsItsLength) {
  // 58 bytes of head and 17 bytes of blocks around the data.
  for (std::size_t room : {0, 1}) {
    side_spec side;
    side.files = {make_file(0, 0x1000)};
    // 65500 - 58 - 17 = 65425 (ff91), which is below ffff, so the length of the side is the limit
    // tested here and not the largest file size. With room 1 a single byte stays free.
    const std::size_t full = 65500 - 58 - 17;
    const sizes listed = {{{1, 0}, static_cast<std::int32_t>(full - room)}};
    const result r = rewrite(build_image({side, side}, false), listed, false);
    // The second side is unlisted and shows that a full first side does not spill into it.
    EXPECT_EQ(r.copy, build_image({grown(side, 0, full - room - 0x1000), side}, false)) << room;
  }
}

TEST(RewriteSides, RefusesWhatWouldBreakTheCopy) {
  const side_spec side = three_files();
  const auto image = build_image({side}, false);
  // The sizes sit right at the limits: ff against a stored 100, and 10000 against ffff. For -1 the
  // message shows that the size is judged as the unsigned ffffffff, not as a number below the
  // stored size. In the last case 58 + 3 * 17 bytes of head and blocks, twice ffff and 20 (hex) of
  // data make 131211 bytes, 65711 (100af) more than 65500.
  struct {
    const char* comment;
    sizes listed;
    const char* message;
  } cases[] = {
      {"below the stored size",
       {{{1, 1}, 0xFF}},
       "Side 1, file 1: listed size ff is below the stored size 100; files can only grow"},
      {"above ffff",
       {{{1, 2}, 0x10000}},
       "Side 1, file 2: listed size 10000 is above ffff, the largest size a file can have "
       "(stored size 20)"},
      {"negative from eight digits",
       {{{1, 0}, -1}},
       "Side 1, file 0: listed size ffffffff is above ffff, the largest size a file can have "
       "(stored size 40)"},
      {"side overflows",
       {{{1, 0}, 0xFFFF}, {{1, 1}, 0xFFFF}},
       "Side 1 does not fit: its files need 100af bytes more than a side holds (ffdc bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(image, c.listed), c.message) << c.comment;
}

TEST(RewriteSides, RefusesEveryTruncatedSideInsteadOfInventingBytes) {
  const side_spec side = three_files();
  const auto whole = testing_images::build_side(side);
  // Where a fourth file would start, which is the end of the used bytes: 58 + 3 * 17 + 0x40 +
  // 0x100 + 0x20 = 461. Each shorter cut loses at least one byte that belongs to the head or a
  // file.
  const std::size_t used = testing_images::file_offset(side, 3);
  image_geometry geometry;
  geometry.side_count = 1;
  for (std::size_t cut = 0; cut < used; ++cut) {
    const std::span<const std::uint8_t> truncated(whole.data(), cut);
    std::ostringstream out;
    try {
      rewrite_sides(
          truncated, geometry, [](std::int32_t, std::int32_t) { return kNotListed; }, out,
          [](std::span<const std::uint8_t>) {});
      ADD_FAILURE() << cut << ": no refusal";
    } catch (const error& e) {
      // rfind with position 0 can match only at the start, so this tests the beginning of the
      // message; what follows it depends on the cut.
      EXPECT_EQ(std::string(e.what()).rfind("Side 1 runs past the end of the source image: ", 0),
                0u)
          << cut << ": " << e.what();
      // File 1 starts at 58 + 17 + 0x40 = 139 (8b), so a cut at 90 leaves 5 of the 16 bytes of its
      // header block.
      if (cut == 0x90) {
        EXPECT_STREQ(e.what(),
                     "Side 1 runs past the end of the source image: file 1's header block at "
                     "byte 8b needs 10 bytes, the image ends at byte 90");
      }
    }
  }
}

TEST(RewriteSides, FileCountAboveTheRealFilesReadsFreeSpaceAsFiles) {
  // A common trick of homebrew disks: the count names one more file than the
  // side holds, and the extra one is read from the zeroed free space as an
  // empty file.
  side_spec side = three_files();
  side.file_count = 4;
  const auto copy = rewrite(build_image({side}, false), {}, false).copy;
  side_spec expected = three_files();
  expected.file_count = 4;
  testing_images::file_spec empty;
  empty.name = std::string(8, '\0');
  empty.load_address = 0;
  empty.data_block_code = 0x04;
  empty.number = 0;
  empty.id = 0;
  expected.files.push_back(empty);
  auto want = build_image({expected}, false);
  // The builder writes a regular code for the file's header block, but the copy keeps the 0 it
  // read there. The data block code differs: it comes out as 04 although the source has 0.
  want[testing_images::file_offset(expected, 3)] = 0x00;  // its block code is the free space's 0
  EXPECT_EQ(copy, want);
}

}  // namespace
}  // namespace expander
