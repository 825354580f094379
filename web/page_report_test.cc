#include "web/page_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"
#include "disk_format/disk_layout.h"
#include "expander/run.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"
#include "tests/support/page_reply.h"

namespace fds {
namespace {

using test_support::build_image;
using test_support::build_side;
using test_support::reply;
using test_support::small_three_files;
using test_support::text_bytes;
using testing::json_value;

// A size typed in the page's table is judged by the list's own grammar, its
// characters counted from the first one typed.
TEST(PageSizeFault, SaysWhyTypedTextIsNoSizeCountingFromItsFirstCharacter) {
  struct {
    const char* typed;
    const char* fault;  // "" for a size
  } cases[] = {
      {"1A00", ""},
      {"0000ffff", ""},
      {"", "\"\" is no size: the size is empty"},
      {"1A 00", "\"1A 00\" is no size: character 3 is a blank, not a hexadecimal digit"},
      {"G", "\"G\" is no size: character 1 is \"G\", not a hexadecimal digit"},
      {"123456789", "\"123456789\" is no size: the size has more than 8 digits"},
      {"1,2", "\"1,2\" is no size: character 2 is \",\", not a hexadecimal digit"},
      {"\x1b[2K", "\"\\x1b[2K\" is no size: character 1 is \"\\x1b\", not a hexadecimal digit"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_size_fault(c.typed), c.fault) << c.typed;
}

// The table's lines become the list a user writes: sections in side order,
// side 9's behind the end marker, indexes in hexadecimal, sizes as typed.
TEST(PageList, WritesTheListAUserWritesFromTheTypedSizes) {
  struct {
    const char* entries;
    std::string list;
  } cases[] = {
      {"", ";9\r\n"},
      {"1 2 1A00", ";1\r\n2,1A00\r\n;9\r\n"},
      {"2 0 100\n1 10 200\n1 11 300", ";1\r\nA,200\r\nB,300\r\n;2\r\n0,100\r\n;9\r\n"},
      {"9 1 40\n3 0 20", ";3\r\n0,20\r\n;9\r\n1,40\r\n"},
      // Typed text that is no size stays as typed, for the run to refuse.
      {"1 2 1A 00  ", ";1\r\n2,1A 00  \r\n;9\r\n"},
      {"1 2 G", ";1\r\n2,G\r\n;9\r\n"},
      // Lines without a side and an index name no file.
      {"x 1 20\n1\n\n1 0 20", ";1\r\n0,20\r\n;9\r\n"},
      // A side digit past 7F is a byte; sides from d0 on have none.
      {"100 0 20\n208 0 20",
       std::string(";") + static_cast<char>(0x30 + 100) + "\r\n0,20\r\n;9\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_list(c.entries), c.list) << c.entries;
}

TEST(PageFormat, GivesTheSideLengthAndTheCoresOwnOutOfMemoryLine) {
  const auto [kind, format] = reply("fds_format", page_format());
  EXPECT_EQ(kind, "format");
  EXPECT_EQ(format.fields.at("side_length").integer, 65500);
  EXPECT_EQ(format.fields.at("out_of_memory").text, kOutOfMemory);
}

// Every kind of reply the page meets is what the contract describes, field
// for field, and says what the page shows in the core's words.
TEST(PageReport, EveryReplyIsWhatTheContractDescribes) {
  const std::vector<std::uint8_t> three = build_image({small_three_files()}, false);
  // Side 2 is a picture's bytes, not a disk side.
  std::vector<std::uint8_t> picture = build_image({small_three_files()}, false);
  const std::vector<std::uint8_t> png = test_support::other_file("\x89PNG\r\n\x1a\n", kSideLength);
  picture.insert(picture.end(), png.begin(), png.end());
  std::vector<std::uint8_t> many;
  for (int i = 0; i < 208; ++i) {
    const std::vector<std::uint8_t> side = build_side(small_three_files());
    many.insert(many.end(), side.begin(), side.end());
  }
  struct {
    const char* what;
    std::vector<std::uint8_t> image;
    std::string list;
    std::int32_t only_side = 0;
    const char* kind;
  } cases[] = {
      {"a grown file", three, ";1\r\n1,200\r\n;9\r\n", 0, "report"},
      {"a list the expander refuses", three, ";1\r\n1,10\r\n9,20\r\n;9\r\n", 0, "report"},
      {"a list with a side the image lacks", three, ";4\r\n0,100\r\n;9\r\n", 0, "report"},
      {"a side that is no disk side", picture, "", 0, "report"},
      {"one side of many", many, "", 208, "report"},
      {"no image", {}, "", 0, "refused"},
      {"a picture", png, "", 0, "refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [kind, report] =
        reply("fds_report", page_report(c.image, text_bytes(c.list), {}, {}, true, c.only_side));
    EXPECT_EQ(kind, c.kind);
  }
}

// The sentences the page shows of a side and a file are the core's, with its
// numbers.
TEST(PageReport, SaysRoomSidesAndSizesInTheCoresWords) {
  std::vector<std::uint8_t> image;
  for (int i = 0; i < 208; ++i) {
    const std::vector<std::uint8_t> side = build_side(small_three_files());
    image.insert(image.end(), side.begin(), side.end());
  }
  const std::vector<std::uint8_t> png = test_support::other_file("\x89PNG\r\n\x1a\n", kSideLength);
  image.insert(image.end(), png.begin(), png.end());
  const auto [kind, report] =
      reply("fds_report", page_report(image, text_bytes(";1\r\n1,200\r\n;9\r\n")));
  ASSERT_EQ(kind, "report");
  const auto& sides = report.fields.at("sides").items;
  ASSERT_EQ(sides.size(), 209u);
  const auto& first = sides[0].fields;
  EXPECT_EQ(first.at("not_listable").text, "");
  EXPECT_EQ(first.at("not_a_disk_side").text, "");
  const auto& grown = first.at("files").items[1].fields;
  EXPECT_EQ(grown.at("stored_text").text, "100 (256)");
  EXPECT_EQ(grown.at("size").integer, 0x200);
  EXPECT_EQ(first.at("room_text").text,
            "Room left in the side: " + hex_and_decimal(first.at("room").integer) +
                " bytes of ffdc (65500).");
  EXPECT_EQ(sides[206].fields.at("not_listable").text, "");
  EXPECT_EQ(sides[207].fields.at("not_listable").text,
            "A list cannot name the files of side d0: sides from d0 (208) on have no side digit");
  EXPECT_FALSE(sides[207].fields.at("listable").yes);
  EXPECT_TRUE(sides[208]
                  .fields.at("not_a_disk_side")
                  .text.starts_with("Side d1 does not look like a disk side: "))
      << sides[208].fields.at("not_a_disk_side").text;
}

// The side's picture is drawn from its parts, in the order the side holds
// them, and they add up to the side: the head, each counted file and what it
// grows by, the file carried behind them, the free room. Each loader's room
// is marked where it ends the side, strictest first, with the line of
// fdsinfo's table for it.
TEST(PageReport, GivesTheSidesPartsInOrderAddingUpToTheSide) {
  test_support::side_fixture side = small_three_files();
  const std::vector<std::uint8_t> song = {0x03, 9,    9,    'S',  'O',  'N',  'G',  ' ', ' ', ' ',
                                          ' ',  0x00, 0x70, 0x03, 0x00, 0x00, 0x04, 1,   2,   3};
  side.after_files = song;
  const std::vector<std::uint8_t> image = build_image({side}, false);
  const auto [kind, report] =
      reply("fds_report", page_report(image, text_bytes(";1\r\n1,200\r\n;9\r\n")));
  ASSERT_EQ(kind, "report");
  const auto& first = report.fields.at("sides").items.at(0).fields;
  std::string order;
  std::int64_t total = 0;
  for (const json_value& part : first.at("parts").items) {
    order += part.fields.at("kind").text + " " + std::to_string(part.fields.at("index").integer) +
             " " + part.fields.at("name").text + " " +
             hex_text(static_cast<std::uint32_t>(part.fields.at("bytes").integer)) + "; ";
    total += part.fields.at("bytes").integer;
  }
  const std::string free_room =
      hex_text(static_cast<std::uint32_t>(first.at("room").integer)).str();
  EXPECT_EQ(order,
            "head -1  3a; file 0 FILE0    51; file 1 FILE1    111; grown 1 FILE1    100; "
            "file 2 FILE2    31; carried -1 SONG     14; free -1  " +
                free_room + "; ");
  EXPECT_EQ(total, kSideLength);
  // The side holds 3a + 51 + 211 + 31 + 14 bytes: four files, 62f data.
  const std::int64_t used = kSideLength - first.at("room").integer;
  const std::int64_t data = 0x40 + 0x200 + 0x20 + 3;
  const struct {
    const char* name;
    std::int64_t room;
  } loaders[] = {{"a real disk by the format's typical gaps", 61778 - 4 * 265 - data},
                 {"FDSKey", 62839 - 4 * 265 - data},
                 {"FDSStick", 64974 - 4 * 265 - data}};
  const auto& limits = first.at("limits").items;
  ASSERT_EQ(limits.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& limit = limits[k].fields;
    EXPECT_EQ(limit.at("name").text, loaders[k].name);
    EXPECT_EQ(limit.at("room").integer, loaders[k].room);
    EXPECT_EQ(limit.at("at").integer, used + loaders[k].room);
    EXPECT_EQ(limit.at("text").text,
              std::string(loaders[k].name) + ": " + hex_and_decimal(loaders[k].room) + " bytes");
  }
  EXPECT_EQ(first.at("hardware_warning").text, "");
}

// What the run warns of for a side, the page shows where it belongs: the
// side's room on real hardware exceeded by the side, a grown file's load
// range in the file's row; sentence for sentence, and nothing else.
TEST(PageReport, ShowsTheRunsWarningsWhereTheyBelong) {
  test_support::side_fixture side;
  side.files = {test_support::make_file(0, 0x10), test_support::make_file(1, 0x10)};
  side.files[1].name = "CHARS";
  side.files[1].kind = 1;
  side.files[1].load_address = 0;
  side.files[1].id = 0x11;
  const std::vector<std::uint8_t> image = build_image({side}, false);
  struct {
    const char* list;
    std::size_t warnings;  // the run's, its closing pointer to the check left out
  } cases[] = {
      {";1\r\n0,20\r\n;9\r\n", 0},
      {";1\r\n1,4001\r\n;9\r\n", 1},  // character data past 3fff
      {";1\r\n0,EF31\r\n;9\r\n", 2},  // over a real disk, and through the BIOS ROM
      {";1\r\n0,F356\r\n;9\r\n", 2},  // over FDSKey too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    test_support::memory_files files;
    files.readable["image.fds"] = image;
    files.readable["list.txt"] = std::vector<std::uint8_t>(c.list, c.list + strlen(c.list));
    run_request request;
    request.source = "image.fds";
    request.copy = "copy.fds";
    request.list = "list.txt";
    std::ostringstream console;
    std::ostringstream warnings;
    run(request, console, warnings, files);
    std::vector<std::string> said;
    std::istringstream lines(warnings.str());
    for (std::string line; std::getline(lines, line);) {
      const std::string prefix = "expander: warning: ";
      if (line.starts_with(prefix) && !line.starts_with(prefix + "fdsinfo --check")) {
        said.push_back(line.substr(prefix.size()));
      }
    }
    EXPECT_EQ(said.size(), c.warnings) << warnings.str();

    const auto [kind, report] = reply("fds_report", page_report(image, text_bytes(c.list)));
    ASSERT_EQ(kind, "report");
    const auto& first = report.fields.at("sides").items.at(0).fields;
    std::vector<std::string> shown_;
    if (!first.at("hardware_warning").text.empty()) {
      shown_.push_back(first.at("hardware_warning").text);
    }
    for (const json_value& file : first.at("files").items) {
      for (const json_value& warning : file.fields.at("load_warnings").items) {
        EXPECT_TRUE(
            warning.text.find(
                "file " +
                hex_text(static_cast<std::uint32_t>(file.fields.at("index").integer)).str() +
                " (") != std::string::npos)
            << warning.text;
        shown_.push_back(warning.text);
      }
    }
    EXPECT_EQ(shown_, said);
  }
}

// A picked file the run refuses by itself (here longer than a file can be)
// is refused in its own row, not as the list's fault.
TEST(PageReport, RefusesAPickedFileInItsRow) {
  const std::vector<std::uint8_t> image = build_image({small_three_files()}, false);
  file_folder picked;
  picked.sides[1].files[1] = folder_file{"big.bin", std::vector<std::uint8_t>(0x10000, 7)};
  const auto [kind, report] = reply("fds_report", page_report(image, {}, picked));
  ASSERT_EQ(kind, "report");
  EXPECT_EQ(report.fields.at("list_error").text, "");
  const auto& files = report.fields.at("sides").items.at(0).fields.at("files").items;
  EXPECT_EQ(files.at(0).fields.at("refusal").text, "");
  EXPECT_NE(files.at(1).fields.at("refusal").text, "");
  EXPECT_EQ(page_expand(image, {}, false, picked).status, 1);
}

}  // namespace
}  // namespace fds
