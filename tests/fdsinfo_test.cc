// The built fdsinfo run as a user runs it.
#include <gtest/gtest.h>

#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"

namespace {

namespace fs = std::filesystem;
using test_support::outcome;
using test_support::write_file;

class Fdsinfo : public test_support::command_test {
 protected:
  outcome fdsinfo(const std::string& args) { return run("'" FDSINFO_PATH "' " + args, ""); }
};

TEST_F(Fdsinfo, ShowsTheTableAndWritesTheList) {
  test_support::side_spec side;
  side.files = {test_support::make_file(0, 0x10), test_support::make_file(1, 0x20)};
  write_file(dir_ / "game.fds", test_support::build_image({side}, false));
  const outcome table = fdsinfo("game.fds");
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  EXPECT_TRUE(table.out.starts_with("game.fds: ffdc (65500) bytes, 1 sides, no image header\n"))
      << table.out;
  EXPECT_NE(table.out.find("  1      1     11  FILE1     6000  20 (32)         PRG\n"),
            std::string::npos)
      << table.out;
  const outcome list = fdsinfo("--list game.fds");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, ";1\r\n0,10\r\n1,20\r\n;9\r\n");
}

TEST_F(Fdsinfo, RefusesWhatItCannotShow) {
  write_file(dir_ / "short.fds", std::string(100, '\0'));
  fs::create_directory(dir_ / "folder");
  struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"missing.fds", "fdsinfo: Can't open file missing.fds\n"},
      {"folder", "fdsinfo: Can't open file folder\n"},
      {"short.fds", "fdsinfo: short.fds is too short to hold a side: 100 bytes\n"},
      {"", "fdsinfo: no image named\nusage: fdsinfo [--list] IMAGE\n"},
      {"a.fds b.fds", "fdsinfo: one image at a time\nusage: fdsinfo [--list] IMAGE\n"},
      {"--lsit a.fds", "fdsinfo: unknown option --lsit\nusage: fdsinfo [--list] IMAGE\n"},
  };
  for (const auto& c : cases) {
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  const outcome help = fdsinfo("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: fdsinfo [--list] IMAGE\n"));
}

TEST_F(Fdsinfo, RealImages) {
  SHARED_IMAGES_OR_SKIP(images);
  struct {
    const char* name;
    const char* lines;
    const char* list;
  } cases[] = {
      {"ca65-example.fds",
       "  0      0     0   FILE0...  6000  423 (1059)      PRG\n"
       "  1      1     1   FILE1...  dff6  a (10)          PRG\n"
       "  2      2     2   FILE2...  0     1000 (4096)     CHR\n"
       "  3      3     3   FILE3...  1000  1000 (4096)     CHR\n"
       "  4      4     4   FILE4...  2000  1 (1)           PRG\n"
       "  5      0     0   ........  0     0 (0)           PRG\n",
       ";1\r\n0,423\r\n1,A\r\n2,1000\r\n3,1000\r\n4,1\r\n5,0\r\n;9\r\n"},
      {"audio-test-db.fds",
       "  0      0     0   CODE....  c000  dd (221)        PRG\n"
       "  1      1     1   SWAP....  200   167 (359)       PRG\n"
       "  2      2     2   VECTORS.  dff6  a (10)          PRG\n"
       "  3      3     3   BYPASS..  2000  1 (1)           PRG\n"
       "  4      0     0   ........  0     0 (0)           PRG\n",
       ";1\r\n0,DD\r\n1,167\r\n2,A\r\n3,1\r\n4,0\r\n;9\r\n"},
      {"famistudio-fds-template.fds",
       "  5      5     5   KYODAKU-  2800  e0 (224)        VRAM\n"
       "  files use 379c (14236) bytes of the image's ffdc; room left: c840 (51264) bytes\n"
       "  room left on a real disk, an estimate: c09c (49308) bytes (a drive needs a gap before "
       "each block and a checksum after it)\n"
       "  a short side: the image holds 4000 (16384) bytes of it; the expander pads it with zero "
       "bytes to ffdc\n",
       ";1\r\n0,1452\r\n1,1C0\r\n2,A\r\n3,1000\r\n4,1000\r\n5,E0\r\n;9\r\n"},
      {"famistudio-fds-patched.fds",
       "  not counted: file SONG0... at side offset 3787, size 246 (582), stands behind the last "
       "counted file: the expander does not carry it over; a file count of 8 would keep it\n"
       "  not counted: file SONG1... at side offset 39de, size 9b (155), stands behind the last "
       "counted file: the expander does not carry it over; a file count of 9 would keep it\n",
       ";1\r\n0,128A\r\n1,140\r\n2,A\r\n3,1000\r\n4,1000\r\n5,E0\r\n6,222\r\n;9\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "'" + (images / c.name).string() + "'";
    const outcome table = fdsinfo(path);
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.out.find(c.lines), std::string::npos) << table.out;
    EXPECT_EQ(fdsinfo("--list " + path).out, c.list);
  }
}

}  // namespace
