// The run, fdsinfo --check and the web page judge an image and a list by the
// same plan of each side: for every row, all three give the refusal the
// expander prints, or all three let it through. A file that is no image is
// refused by all three in one sentence.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "disk_format/disk_layout.h"
#include "fdsinfo/check.h"
#include "fdsinfo/report.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"
#include "web/page_report.h"

namespace {

using test_support::build_image;
using test_support::bytes;
using test_support::other_file;
using test_support::side_fixture;

// A 79-byte image: the header, a side head counting one file, and the first
// 5 bytes of that file's header block.
bytes cut_in_first_header() {
  bytes image = build_image({test_support::small_three_files()}, true);
  image.resize(16 + 58 + 5);
  return image;
}

// The small three files, cut inside file 1's data.
bytes cut_in_file_data() {
  bytes image = build_image({test_support::small_three_files()}, false);
  image.resize(test_support::file_offset(test_support::small_three_files(), 1) + 17 + 0x10);
  return image;
}

bytes two_small_sides() {
  return build_image({test_support::small_three_files(), test_support::small_three_files()}, false);
}

// The small three files, the disk mark of their side spoilt.
bytes side_without_mark() {
  bytes image = build_image({test_support::small_three_files()}, false);
  image[1] = '#';
  return image;
}

// Two sides, the first of which does not start with the disk mark.
bytes first_side_without_mark() {
  bytes image = two_small_sides();
  image[1] = '#';
  return image;
}

// The JSON string the page's report holds `text` in.
std::string in_json(const std::string& text) {
  std::string quoted;
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

TEST(Verdict, RunCheckAndPageAgreeOnEveryRow) {
  struct {
    const char* comment;
    bytes image;
    std::string list;
    std::string refusal;  // the expander's closing line; empty: it expands
  } rows[] = {
      {"a bad entry in a side whose first file the image cuts", cut_in_first_header(),
       ";1\r\nzz\r\n;9",
       "Bad entry in list list.txt, line 2: \"zz\" (character 1 is \"z\", not a hexadecimal "
       "digit; an entry is index,size in hexadecimal, 1 to 8 digits each)"},
      {"the image cuts the first header block, the list is fine", cut_in_first_header(),
       ";1\r\n0,50\r\n;9",
       "Side 1 runs past the end of the source image: file 0's header block at byte 4a (74) needs "
       "10 (16) bytes, the image ends at byte 4f (79)"},
      {"the image cuts a file's data", cut_in_file_data(), ";1\r\n0,50\r\n;9",
       "Side 1 runs past the end of the source image: file 1's data block at byte 9b (155) needs "
       "101 (257) "
       "bytes, the image ends at byte ac (172)"},
      {"a size refused before the data that the image cuts", cut_in_file_data(), ";1\r\n1,ff\r\n;9",
       "Side 1, file 1: listed size ff (255) is below the stored size 100 (256); files can only "
       "grow"},
      {"a file grows", two_small_sides(), ";2\r\n1,300\r\n;9", ""},
      {"a size above ffff", two_small_sides(), ";1\r\n2,10000\r\n;9",
       "Side 1, file 2: listed size 10000 (65536) is above ffff (65535), the largest size a file "
       "can have "
       "(stored size 20 (32))"},
      {"the side no longer fits", two_small_sides(), ";2\r\n0,ffff\r\n1,ffff\r\n;9",
       "Side 2 does not fit: its files need 100af (65711) bytes more than a side holds, ffdc "
       "(65500) bytes"},
      {"a bad entry on the second side only", two_small_sides(), ";1\r\n1,200\r\n;2\r\n1;200\r\n;9",
       "Bad entry in list list.txt, line 4: \"1;200\" (character 2 is \";\", not a hexadecimal "
       "digit; an entry is index,size in hexadecimal, 1 to 8 digits each)"},
      {"a picture longer than a side", other_file("\x89PNG\r\n\x1a\n", 70000), ";1\r\n0,50\r\n;9",
       "Not a disk image: image.fds holds no disk side: its one side does not start with a disk "
       "information block (block code 01 and *NINTENDO-HVC*)"},
      {"a ROM two sides long", other_file("NES\x1a", 16 + 8 * 16384), ";1\r\n0,50\r\n;9",
       "Not a disk image: image.fds holds no disk side: none of its 2 sides starts with a disk "
       "information block (block code 01 and *NINTENDO-HVC*)"},
      {"one side without the disk mark", side_without_mark(), ";1\r\n0,50\r\n;9",
       "Not a disk image: image.fds holds no disk side: its one side does not start with a disk "
       "information block (block code 01 and *NINTENDO-HVC*)"},
      {"a side without the mark beside one with it", first_side_without_mark(), ";2\r\n1,300\r\n;9",
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.comment);
    const bytes list = test_support::bytes_of(row.list);

    test_support::memory_files files;
    files.readable[fds::kPageImage] = row.image;
    files.readable[fds::kPageList] = list;
    const auto run = test_support::run_in_memory(
        std::string(fds::kPageImage) + " copy.fds " + fds::kPageList + " 0", files);
    EXPECT_EQ(run.status, row.refusal.empty() ? 0 : 1);
    EXPECT_TRUE(run.console.ends_with(
        (row.refusal.empty() ? "Original game expanded." : row.refusal) + "\n"))
        << run.console;

    // fdsinfo refuses an image that is none in the expander's words, and
    // the expander's look at a LIST or a COPY takes for an image what
    // fdsinfo takes for one.
    std::optional<fds::image_report> image;
    try {
      image = fds::read_image(row.image, fds::kPageImage);
    } catch (const fds::error& refused) {
      EXPECT_EQ(refused.what(), row.refusal);
    }
    fds::span_source file(row.image);
    EXPECT_EQ(fds::is_disk_image(file), image.has_value());
    if (image) {
      const fds::check_result check =
          fds::check_list(*image, fds::kPageImage, list, fds::kPageList);
      const std::size_t refusals = check.text.find("The expander would refuse this list:\n");
      if (row.refusal.empty()) {
        EXPECT_EQ(refusals, std::string::npos) << check.text;
      } else {
        EXPECT_NE(check.text.find("  " + row.refusal + "\n", refusals), std::string::npos)
            << check.text;
        EXPECT_FALSE(check.clean);
      }
    }

    const std::string page = fds::page_report(row.image, list);
    if (row.refusal.empty()) {
      EXPECT_EQ(page.find("\"refusal\":\"S"), std::string::npos) << page;
      EXPECT_NE(page.find("\"list_error\":\"\""), std::string::npos) << page;
    } else {
      EXPECT_NE(page.find(":\"" + in_json(row.refusal) + "\""), std::string::npos) << page;
    }
    const fds::page_run expanded = fds::page_expand(row.image, list, false);
    EXPECT_EQ(expanded.status, run.status);
    EXPECT_EQ(expanded.copy, files.copy.value_or(bytes{}));
  }
}

}  // namespace
