#include "web/page_release.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "common/hex.h"
#include "disk_format/disk_layout.h"
#include "tests/support/image_builder.h"
#include "tests/support/page_reply.h"
#include "tests/support/reference_patch.h"
#include "web/page_report.h"

namespace fds {
namespace {

using test_support::build_image;
using test_support::build_side;
using test_support::reply;
using test_support::small_three_files;
using test_support::text_bytes;

// The copy's patches, applied by an applier written from the formats'
// descriptions, give the copy from the image; the .qd has a whole .qd side
// per side; the figures the core gives are each file's CRC-32 whole and
// without its header, the header found as fdsinfo --hash finds it.
TEST(PageRelease, MakesPatchesThatGiveTheCopyAndTheFiguresOfBothFiles) {
  const std::vector<std::uint8_t> image =
      build_image({small_three_files(), test_support::large_three_files()}, false);
  const std::string list = ";1\r\n1,200\r\n;2\r\n0,900\r\n;9\r\n";
  const page_run run = page_expand(image, text_bytes(list), true);  // the copy gets a header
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
  const page_run bare = page_expand(image, text_bytes(list), false);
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
  test_support::side_fixture full;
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
    EXPECT_EQ(page_takes_as_patch(k.name, text_bytes(k.front)), k.patch)
        << k.name << " " << k.front;
  }

  const std::vector<std::uint8_t> image = build_image({small_three_files()}, false);
  const std::vector<std::uint8_t> headered = build_image({small_three_files()}, true);
  const std::vector<std::uint8_t> other = build_image({test_support::large_three_files()}, false);
  const page_run run = page_expand(image, text_bytes(";1\r\n1,200\r\n;9\r\n"), false);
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
       "Not a patch: fix.bps starts neither with BPS1 (a BPS patch), PATCH (an IPS patch) nor "
       "UPS1 (a UPS patch)"},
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

}  // namespace
}  // namespace fds
