#include "disk_format/side_rebuild.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/hex.h"
#include "tests/support/image_builder.h"

namespace fds {
namespace {

using test_support::build_side;
using test_support::file_fixture;
using test_support::make_file;
using test_support::side_fixture;

constexpr std::uint8_t kBuilderBoot = 0x5A;  // the boot file code build_side writes

manifest_file line_of(std::uint32_t line, std::uint8_t index, const file_fixture& file) {
  manifest_file read;
  read.line = line;
  read.index = index;
  read.id = file.id;
  std::string name = file.name;
  name.resize(kFileNameLength, ' ');
  std::copy(name.begin(), name.end(), read.name.begin());
  read.kind = file.kind;
  read.load_address = file.load_address;
  return read;
}

// The manifest of `side`'s files as extracted, lines from 3 on.
side_manifest manifest_of(const side_fixture& side) {
  side_manifest m;
  m.boot_file_code = kBuilderBoot;
  m.boot_line = 1;
  m.file_count = static_cast<std::uint8_t>(side.file_count.value_or(side.files.size()));
  m.count_line = 2;
  for (std::size_t i = 0; i < side.files.size(); ++i) {
    m.files.push_back(
        line_of(static_cast<std::uint32_t>(i + 3), static_cast<std::uint8_t>(i), side.files[i]));
  }
  return m;
}

struct folder_data {
  std::map<std::uint32_t, std::vector<std::uint8_t>> data;
  std::map<std::uint32_t, std::uint32_t> lengths;
  void add(std::uint32_t index, std::vector<std::uint8_t> bytes) {
    lengths[index] = static_cast<std::uint32_t>(bytes.size());
    data[index] = std::move(bytes);
  }
};

struct rebuilt {
  side_rebuild plan;
  std::vector<std::uint8_t> side;
  std::size_t pieces = 0;
};

rebuilt rebuild(const std::vector<std::uint8_t>& source, const side_manifest& m,
                const folder_data& folder = {}) {
  const side_layout layout = read_side(source);
  rebuilt out{
      plan_rebuild(1, layout, source, m, "files/side1/files.txt", {&folder.data, &folder.lengths}),
      std::vector<std::uint8_t>(kSideLength, 0xEE)};
  if (out.plan.fits()) {
    write_rebuilt_side(out.plan, source, out.side);
    for_each_rebuilt_piece(out.plan, source, [&](std::span<const std::uint8_t>) { ++out.pieces; });
  }
  return out;
}

// Each edit gives the side the builder makes of the edited files: the
// manifest's order and fields, numbers in disk order where the order changes,
// as stored where it does not.
TEST(RebuildSide, GivesTheFilesOfItsLinesInTheirOrder) {
  side_fixture source = test_support::small_three_files();
  for (std::size_t i = 0; i < source.files.size(); ++i) {
    source.files[i].number = static_cast<std::uint8_t>(0x10 + i);  // numbers as no packer writes
    source.files[i].load_address = static_cast<std::uint16_t>(0x6000 + 0x400 * i);
  }
  const file_fixture added = [] {
    file_fixture file = make_file(0, 0x33, 9);
    file.id = 0x60;  // above the boot file code
    file.name = "FONT2";
    return file;
  }();
  struct edit_case {
    const char* what;
    std::function<void(side_manifest&, folder_data&)> edit;
    std::function<void(side_fixture&)> expected;  // of the source's fixture
    bool restructured;
  };
  const std::vector<edit_case> cases = {
      {"nothing changed", [](side_manifest&, folder_data&) {}, [](side_fixture&) {}, false},
      {"new data in place",
       [](side_manifest&, folder_data& folder) {
         folder.add(1, std::vector<std::uint8_t>(0x180, 7));
       },
       [](side_fixture& side) { side.files[1].data.assign(0x180, 7); }, false},
      {"moved", [](side_manifest& m, folder_data&) { std::swap(m.files[0], m.files[2]); },
       [](side_fixture& side) {
         std::swap(side.files[0], side.files[2]);
         for (std::size_t i = 0; i < 3; ++i) side.files[i].number = static_cast<std::uint8_t>(i);
       },
       true},
      {"one removed, one added",
       [&](side_manifest& m, folder_data& folder) {
         m.files.erase(m.files.begin() + 1);
         m.files.push_back(line_of(9, 7, added));
         folder.add(7, added.data);
       },
       [&](side_fixture& side) {
         side.files.erase(side.files.begin() + 1);
         side.files.push_back(added);
         for (std::size_t i = 0; i < 3; ++i) side.files[i].number = static_cast<std::uint8_t>(i);
       },
       true},
      {"retagged in place",
       [](side_manifest& m, folder_data&) {
         m.files[1].id = 0x44;
         m.files[1].kind = 2;
         m.files[1].load_address = 0x2000;
         std::copy_n("SCRIPT01", 8, m.files[1].name.begin());
       },
       [](side_fixture& side) {
         side.files[1].id = 0x44;
         side.files[1].kind = 2;
         side.files[1].load_address = 0x2000;
         side.files[1].name = "SCRIPT01";
       },
       true},
  };
  for (const edit_case& each : cases) {
    SCOPED_TRACE(each.what);
    side_manifest m = manifest_of(source);
    folder_data folder;
    each.edit(m, folder);
    side_fixture expected = source;
    each.expected(expected);
    const rebuilt out = rebuild(build_side(source), m, folder);
    EXPECT_EQ(out.plan.restructured, each.restructured);
    EXPECT_EQ(out.side, build_side(expected));
    EXPECT_EQ(out.plan.warnings, std::vector<std::string>());
  }
  // Unchanged, the side goes out as one run of the source's bytes and one
  // of zeros.
  EXPECT_EQ(rebuild(build_side(source), manifest_of(source)).pieces, 2u);
}

// The count follows the files while its line is as stored, a surplus kept;
// one written anew is written as it is.
TEST(RebuildSide, KeepsTheCountsSurplusAndWritesANewCountAsWritten) {
  side_fixture source = test_support::small_three_files();
  source.file_count = 4;  // one more than the side holds
  file_fixture added = make_file(3, 0x10, 5);
  added.id = 0x60;  // loaded after boot: no load range warned of
  struct count_case {
    std::uint8_t count_line;
    std::size_t lines;  // the source's files, and one added when 4
    std::uint8_t written;
    std::size_t warnings;
  };
  const count_case cases[] = {
      {4, 3, 4, 0}, {4, 4, 5, 0}, {2, 3, 2, 1}, {5, 3, 5, 1}, {5, 4, 5, 0}, {3, 3, 3, 0},
  };
  for (const count_case& each : cases) {
    SCOPED_TRACE(std::to_string(each.count_line) + " " + std::to_string(each.lines));
    side_manifest m = manifest_of(source);
    m.file_count = each.count_line;
    folder_data folder;
    if (each.lines == 4) {
      m.files.push_back(line_of(9, 3, added));
      folder.add(3, added.data);
    }
    const rebuilt out = rebuild(build_side(source), m, folder);
    EXPECT_EQ(out.side[kFileCountOffset], each.written);
    EXPECT_EQ(out.plan.warnings.size(), each.warnings);
  }
}

// A side that grows past its length names the line from which it does, and
// the other sides with that much room.
TEST(RebuildSide, ASideThatDoesNotFitNamesTheLineAndTheRoomElsewhere) {
  const side_fixture source = test_support::small_three_files();
  side_manifest m = manifest_of(source);
  folder_data folder;
  file_fixture big = make_file(3, 0x8000);
  big.name = "BIG0";
  m.files.push_back(line_of(20, 3, big));
  folder.add(3, big.data);
  m.files.push_back(line_of(21, 4, big));
  folder.add(4, big.data);
  const rebuilt out = rebuild(build_side(source), m, folder);
  ASSERT_FALSE(out.plan.fits());
  EXPECT_EQ(out.plan.overflow_line, 21u);
  const std::int64_t over = static_cast<std::int64_t>(out.plan.content_length) - kSideLength;
  const side_room rooms[] = {{2, over - 1}, {3, over}, {4, over + 1}};
  EXPECT_EQ(std::string(rebuild_overflow(out.plan, rooms).what()),
            "Side 1 does not fit: the files files/side1/files.txt lists need " +
                hex_and_decimal(over) +
                " bytes more than a side holds, ffdc (65500) bytes, from line 21 on (BIG0, PRG "
                "at 6000); sides 3 and 4 have that much room");
  EXPECT_NE(std::string(rebuild_overflow(out.plan, {}).what()).find("; no other side has"),
            std::string::npos);
}

}  // namespace
}  // namespace fds
