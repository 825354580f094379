#include "web/page_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"
#include "disk_format/disk_layout.h"
#include "expander/run.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"
#include "tests/support/reference_patch.h"
#include "web/json_reader.h"

namespace fds {
namespace {

using test_support::build_image;
using test_support::build_side;
using test_support::small_three_files;
using testing::json_reader;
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

// The description of the JSON, as the page reads it.
const json_value& contract() {
  static const json_value read = [] {
    std::ifstream file(PAGE_CONTRACT, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return json_reader::read(text.str());
  }();
  return read;
}

// What is wrong with `value` as a `type` of the contract, at `where`.
void check_type(const std::string& type, const json_value& value, const std::string& where,
                std::vector<std::string>& faults) {
  using t = json_value::type;
  const auto& objects = contract().fields.at("objects").fields;
  if (type.size() > 2 && type.front() == '[' && type.back() == ']') {
    if (value.is != t::array) return faults.push_back(where + " is no array");
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      check_type(type.substr(1, type.size() - 2), value.items[i],
                 where + "[" + std::to_string(i) + "]", faults);
    }
  } else if (const auto object = objects.find(type); object != objects.end()) {
    if (value.is != t::object) return faults.push_back(where + " is no object");
    for (const auto& [name, field] : object->second.fields) {
      const auto given = value.fields.find(name);
      if (given == value.fields.end()) {
        faults.push_back(where + " lacks \"" + name + "\"");
      } else {
        check_type(field.fields.at("type").text, given->second, where + "." + name, faults);
      }
    }
    for (const std::string& name : value.order) {
      if (!object->second.fields.contains(name)) {
        faults.push_back(where + " has \"" + name + "\", which " + type + " does not declare");
      }
    }
  } else if (type == "string" || type == "integer" || type == "boolean") {
    const t wanted = type == "string" ? t::string : type == "integer" ? t::integer : t::boolean;
    if (value.is != wanted) faults.push_back(where + " is no " + type);
  } else {
    faults.push_back(where + ": the contract names no type " + type);
  }
}

// The reply of `call` read, after checking it is one of the objects the
// contract says the call gives: the name of that object, and the value.
std::pair<std::string, json_value> reply(const std::string& call, const std::string& text) {
  const json_value value = json_reader::read(text);
  std::vector<std::string> faults;
  for (const json_value& kind : contract().fields.at("replies").fields.at(call).items) {
    std::vector<std::string> these;
    check_type(kind.text, value, kind.text, these);
    if (these.empty()) return {kind.text, value};
    faults.insert(faults.end(), these.begin(), these.end());
  }
  ADD_FAILURE() << call << " gives what the contract does not describe:\n"
                << ::testing::PrintToString(faults) << "\n"
                << text;
  return {"", value};
}

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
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
        reply("fds_report", page_report(c.image, bytes(c.list), {}, {}, true, c.only_side));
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
      reply("fds_report", page_report(image, bytes(";1\r\n1,200\r\n;9\r\n")));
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
  test_support::side_spec side = small_three_files();
  const std::vector<std::uint8_t> song = {0x03, 9,    9,    'S',  'O',  'N',  'G',  ' ', ' ', ' ',
                                          ' ',  0x00, 0x70, 0x03, 0x00, 0x00, 0x04, 1,   2,   3};
  side.after_files = song;
  const std::vector<std::uint8_t> image = build_image({side}, false);
  const auto [kind, report] =
      reply("fds_report", page_report(image, bytes(";1\r\n1,200\r\n;9\r\n")));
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
  test_support::side_spec side;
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

    const auto [kind, report] = reply("fds_report", page_report(image, bytes(c.list)));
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

// The copy's patches, applied by an applier written from the formats'
// descriptions, give the copy from the image; the .qd has a whole .qd side
// per side; the figures the core gives are each file's CRC-32 whole and
// without its header, the header found as fdsinfo --hash finds it.
TEST(PageRelease, MakesPatchesThatGiveTheCopyAndTheFiguresOfBothFiles) {
  const std::vector<std::uint8_t> image =
      build_image({small_three_files(), test_support::large_three_files()}, false);
  const std::string list = ";1\r\n1,200\r\n;2\r\n0,900\r\n;9\r\n";
  const page_run run = page_expand(image, bytes(list), true);  // the copy gets a header
  ASSERT_EQ(run.status, 0) << run.console;
  const page_release release = page_release_of(image, run.copy);
  const auto [kind, made] = reply("fds_release", release.json);
  ASSERT_EQ(kind, "release");
  EXPECT_EQ(test_support::reference_apply_bps(release.bps, image), run.copy);
  EXPECT_EQ(release.qd.size(), 2 * 0x10000u);
  for (const char* part : {"bps", "qd"}) {
    EXPECT_EQ(made.fields.at(part).fields.at("error").text, "") << part;
  }
  // An IPS patch does not add a header: --patch's sentence. Without the
  // header, it gives the copy.
  EXPECT_TRUE(release.ips.empty());
  EXPECT_EQ(made.fields.at("ips").fields.at("error").text,
            "An IPS patch cannot add an image header, as " + std::string(kPageCopy) +
                " does to the original: make the copy without one (expander --no-header " +
                kPageCopy +
                " FIXED) and patch to FIXED, or make a .bps patch, whose checksums tell the two "
                "dumps apart");
  const page_run bare = page_expand(image, bytes(list), false);
  ASSERT_EQ(bare.status, 0) << bare.console;
  const page_release bare_release = page_release_of(image, bare.copy);
  EXPECT_EQ(test_support::reference_apply_ips(bare_release.ips, image), bare.copy);
  EXPECT_EQ(made.fields.at("bps").fields.at("bytes").integer,
            static_cast<std::int64_t>(release.bps.size()));

  const auto crc = [](std::span<const std::uint8_t> data) {
    std::string text = hex_text(test_support::reference_crc32({data.begin(), data.end()})).str();
    return std::string(8 - text.size(), '0') + text;
  };
  const auto& of_image = made.fields.at("image").fields;
  EXPECT_EQ(of_image.at("name").text, kPageImage);
  EXPECT_FALSE(of_image.at("header").yes);
  EXPECT_EQ(of_image.at("size").integer, static_cast<std::int64_t>(image.size()));
  EXPECT_EQ(of_image.at("crc32").text, crc(image));
  EXPECT_EQ(of_image.at("headerless_crc32").text, crc(image));
  EXPECT_EQ(of_image.at("headerless_size").integer, static_cast<std::int64_t>(image.size()));
  const auto& of_copy = made.fields.at("copy").fields;
  EXPECT_EQ(of_copy.at("name").text, kPageCopy);
  EXPECT_TRUE(of_copy.at("header").yes);
  EXPECT_EQ(of_copy.at("crc32").text, crc(run.copy));
  EXPECT_EQ(of_copy.at("headerless_crc32").text,
            crc(std::span<const std::uint8_t>(run.copy).subspan(16)));
  EXPECT_EQ(of_copy.at("headerless_size").integer, static_cast<std::int64_t>(run.copy.size() - 16));
}

// What cannot be made says why in the core's words, and the rest is made:
// an IPS patch of a copy over 16 MiB, the .qd of a full side of nine files.
TEST(PageRelease, SaysWhyWhatCannotBeMadeIsNotAndMakesTheRest) {
  std::vector<std::uint8_t> large;
  for (int i = 0; i < 257; ++i) {
    const std::vector<std::uint8_t> side = build_side(small_three_files());
    large.insert(large.end(), side.begin(), side.end());
  }
  test_support::side_spec full;
  for (std::uint8_t n = 0; n < 9; ++n) full.files.push_back(test_support::make_file(n, 7000, n));
  // 58 bytes of head and 9 x 17 of file blocks: the last file fills the side.
  full.files[8] = test_support::make_file(8, kSideLength - 58 - 9 * 17 - 8 * 7000, 8);
  const std::vector<std::uint8_t> nine = build_image({full}, false);
  struct {
    const char* what;
    const std::vector<std::uint8_t>& image;
    const char* refused;  // the part refused
    const char* starts;   // its sentence's start
  } cases[] = {
      {"257 sides", large, "ips", "An IPS patch reaches 16 MiB at most, and copy.fds is "},
      {"a full side of nine files", nine, "qd", "Side 1 does not fit a .qd side: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const page_run run = page_expand(c.image, {}, false);
    ASSERT_EQ(run.status, 0) << run.console;
    const page_release release = page_release_of(c.image, run.copy);
    const auto [kind, made] = reply("fds_release", release.json);
    ASSERT_EQ(kind, "release");
    for (const char* part : {"bps", "ips", "qd"}) {
      const auto& fields = made.fields.at(part).fields;
      const bool refused = std::string(part) == c.refused;
      EXPECT_EQ(fields.at("bytes").integer == 0, refused) << part;
      EXPECT_EQ(fields.at("error").text.starts_with(c.starts), refused)
          << part << ": " << fields.at("error").text;
    }
    EXPECT_EQ(test_support::reference_apply_bps(release.bps, c.image), run.copy);
  }
}

// A patch loaded where a list goes is told by its name or its first bytes;
// applied, it gives its target, or is refused with fdsinfo --apply's
// sentence: for another image, naming both; for this image with a header,
// giving the command that makes that one.
TEST(PageApply, AppliesAPatchWithTheChecksAndSentencesOfApply) {
  struct {
    const char* name;
    std::string front;
    bool patch;
  } kinds[] = {{"fix.bps", "", true},          {"FIX.IPS", ";1", true},
               {"list.txt", "BPS1\x10", true}, {"list.txt", "PATCH", true},
               {"list.txt", ";1\r\n", false},  {"notes", "BPS", false}};
  for (const auto& k : kinds) {
    EXPECT_EQ(page_takes_as_patch(k.name, bytes(k.front)), k.patch) << k.name << " " << k.front;
  }

  const std::vector<std::uint8_t> image = build_image({small_three_files()}, false);
  const std::vector<std::uint8_t> headered = build_image({small_three_files()}, true);
  const std::vector<std::uint8_t> other = build_image({test_support::large_three_files()}, false);
  const page_run run = page_expand(image, bytes(";1\r\n1,200\r\n;9\r\n"), false);
  ASSERT_EQ(run.status, 0);
  const page_release release = page_release_of(image, run.copy);
  const page_release from_header = page_release_of(headered, run.copy);
  const page_release from_other = page_release_of(other, run.copy);
  const std::string not_for = "Patch fix.bps is for an image of CRC-32 ";
  // File 0's data block code set to 0: an IPS patch that breaks side 1 on
  // either dump applies, with fdsinfo --apply's warning.
  std::vector<std::uint8_t> broken = image;
  broken[58 + 16] = 0;
  const std::vector<std::uint8_t> breaking = test_support::reference_make_ips(image, broken);
  struct {
    const char* what;
    const std::vector<std::uint8_t>& patch;
    const char* name;
    std::string starts;  // the refusal's start, or "" for the copy
    std::string ends = "";
    std::string warning = "";
  } cases[] = {
      {"an IPS patch that breaks a side", breaking, "fix.ips", "", "",
       "Patch fix.ips breaks side 1 (at file 0's data block), which image.fds holds whole: an IPS "
       "patch holds no checksums, and this one breaks a side of image.fds with a 16-byte image "
       "header too, so it is applied as it is"},
      {"its BPS patch", release.bps, "fix.bps", ""},
      {"its IPS patch", release.ips, "fix.ips", ""},
      {"another image's", from_other.bps, "fix.bps", not_for},
      {"the image's with a header", from_header.bps, "fix.bps", not_for,
       ": the patch is for image.fds with a 16-byte image header; make that image with expander "
       "--header image.fds FIXED and apply the patch to FIXED"},
      {"a list", run.copy, "fix.bps",
       "Not a patch: fix.bps starts neither with BPS1 (a BPS patch) nor with PATCH (an IPS "
       "patch)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const page_applied applied = page_apply(c.patch, image, c.name, "image_patched.fds");
    const auto [kind, said] = reply("fds_apply", applied.json);
    if (c.starts.empty()) {
      ASSERT_EQ(kind, "applied");
      const std::vector<std::uint8_t>& made = c.warning.empty() ? run.copy : broken;
      EXPECT_EQ(applied.image, made);
      EXPECT_EQ(said.fields.at("text").text,
                "Made image_patched.fds, " +
                    hex_and_decimal(static_cast<std::int64_t>(made.size())) + " bytes: " + c.name +
                    " applied to image.fds");
      EXPECT_EQ(said.fields.at("warning").text, c.warning);
    } else {
      ASSERT_EQ(kind, "refused");
      EXPECT_TRUE(applied.image.empty());
      const std::string& text = said.fields.at("error").text;
      EXPECT_TRUE(text.starts_with(c.starts)) << text;
      EXPECT_TRUE(text.ends_with(c.ends)) << text;
    }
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
