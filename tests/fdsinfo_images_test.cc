// fdsinfo on copies and on the real images: --verify naming every file that
// differs, what it shows of each real image, lists checked against them, and
// the translator's loop of check, expand and verify.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "tests/fdsinfo_test.h"
#include "tests/support/command_test.h"
#include "tests/support/expansion_check.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using fdsinfo_tests::Fdsinfo;
using test_support::outcome;
using test_support::side_fixture;
using test_support::write_file;

// What the expander writes passes, with or without the header whatever the
// original has; edited files, or files out of their order, are each named,
// on every side, with the closing lines counting what is listed.
TEST_F(Fdsinfo, VerifiesCopiesAndNamesEveryFileThatDiffers) {
  const side_fixture side = test_support::small_three_files();  // 40, 100 and 20 bytes
  write_file(dir_ / "game.fds", test_support::build_image({side, side}, true));
  write_file(dir_ / "expand.txt", ";1\r\n1,180\r\n;9\r\n");
  ASSERT_EQ(expand_command("--no-header game.fds headerless.fds expand.txt").status, 0);
  ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  write_file(dir_ / "files/side1/01-FILE1___.bin", std::string(0x180, 'T'));
  write_file(dir_ / "files/side2/02-FILE2___.bin", std::string(0x30, 'U'));
  ASSERT_EQ(expand_command("--files files game.fds edited.fds").status, 0);
  side_fixture swapped = side;
  std::swap(swapped.files[1], swapped.files[2]);
  write_file(dir_ / "swapped.fds", test_support::build_image({side, swapped}, true));
  struct {
    const char* copy;
    int status;
    std::string out;
  } cases[] = {
      {"headerless.fds", 0,
       "headerless.fds is a faithful expansion of game.fds.\n"
       "Files that grew (numbers are hexadecimal):\n"
       "  side 1, file 1 FILE1   : from 100 (256) to 180 (384)\n"},
      {"edited.fds", 1,
       "edited.fds is not an expansion of game.fds as the expander writes one:\n"
       "  a byte of file 1 of side 1's data differs (game.fds offset ac (172), edited.fds offset "
       "ac "
       "(172))\n"
       "  a byte of file 2 of side 2's data differs (game.fds offset 10199 (65945), edited.fds "
       "offset 10199 (65945))\n"
       "Files that grew (numbers are hexadecimal):\n"
       "  side 1, file 1 FILE1   : from 100 (256) to 180 (384)\n"
       "  side 2, file 2 FILE2   : from 20 (32) to 30 (48)\n"
       "In all: 2 differences; 2 files differ.\n"},
      {"swapped.fds", 1,
       "swapped.fds is not an expansion of game.fds as the expander writes one:\n"
       "  file 1 of side 2 holds the header block of file 2 (FILE2   ): the files are not in the "
       "original's order (game.fds offset 10078 (65656), swapped.fds offset 10078 (65656))\n"
       "  file 1 of side 2's size 20 (32) is below its stored size 100 (256) (game.fds offset "
       "10084 (65668), swapped.fds offset 10084 (65668))\n"
       "  a byte of file 1 of side 2's data differs (game.fds offset 10088 (65672), swapped.fds "
       "offset 10088 (65672))\n"
       "  file 2 of side 2 holds the header block of file 1 (FILE1   ): the files are not in the "
       "original's order (game.fds offset 10189 (65929), swapped.fds offset 100a9 (65705))\n"
       "  a byte of file 2 of side 2's data differs (game.fds offset 10199 (65945), swapped.fds "
       "offset 100b9 (65721))\n"
       "Files that grew (numbers are hexadecimal):\n"
       "  side 2, file 2 FILE2   : from 20 (32) to 100 (256)\n"
       "In all: 5 differences; 2 files differ.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copy);
    const outcome r = fdsinfo(std::string("--verify game.fds ") + c.copy);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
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
       "  files use 379c (14236) bytes of the side's ffdc (65500); room left: c840 (51264) "
       "bytes\n"
       "  room left on real hardware (a gap before each block, a CRC after it):\n"
       "    a real disk by the format's typical gaps: b420 (46112) bytes\n"
       "    FDSKey: b845 (47173) bytes\n"
       "    FDSStick: c09c (49308) bytes\n"
       "  a short side: the image holds 4000 (16384) bytes of it; the expander pads it with zero "
       "bytes to ffdc (65500)\n",
       ";1\r\n0,1452\r\n1,1C0\r\n2,A\r\n3,1000\r\n4,1000\r\n5,E0\r\n;9\r\n"},
      {"famistudio-fds-patched.fds",
       "  files use 3a8a (14986) bytes of the side's ffdc (65500); room left: c552 (50514) "
       "bytes\n"
       "  room left on real hardware (a gap before each block, a CRC after it):\n"
       "    a real disk by the format's typical gaps: ae4a (44618) bytes\n"
       "    FDSKey: b26f (45679) bytes\n"
       "    FDSStick: bac6 (47814) bytes\n"
       "  a short side: the image holds ffcc (65484) bytes of it; the expander pads it with zero "
       "bytes to ffdc (65500)\n"
       "  not counted: file SONG0... at side offset 3787 (14215), size 246 (582), stands behind "
       "the last "
       "counted file: the expander carries it along unchanged, moved up with the files before "
       "it\n"
       "  not counted: file SONG1... at side offset 39de (14814), size 9b (155), stands behind the "
       "last "
       "counted file: the expander carries it along unchanged, moved up with the files before "
       "it\n",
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

// The two images whose file count names a file in free space: a list that
// grows a real file is clean, one that names the phantom file is not, and
// says what to do.
TEST_F(Fdsinfo, ChecksListsAgainstRealImages) {
  SHARED_IMAGES_OR_SKIP(images);
  write_file(dir_ / "real.txt", ";1\r\n0,500\r\n;9\r\n");
  write_file(dir_ / "phantom.txt", ";1\r\n4,10\r\n;9\r\n");
  write_file(dir_ / "phantom5.txt", ";1\r\n5,10\r\n;9\r\n");
  const std::string kept =
      "lies in free space: the file count is above the real number of files; the copy keeps it "
      "there, where a drive finds no file, whatever size it is given: delete the line\n";
  write_file(dir_ / "comment.txt", ";1\r\n; the code\r\n0,500\r\n;9\r\n");
  struct {
    const char* image;
    const char* list;
    int status;
    std::string says;
  } cases[] = {
      {"ca65-example.fds", "real.txt", 0,
       "The list is clean: the expander grows 1 file with it.\n"},
      {"audio-test-db.fds", "real.txt", 0,
       "The list is clean: the expander grows 1 file with it.\n"},
      {"audio-test-db.fds", "phantom.txt", 1,
       "line 2 names counted file 4 of side 1, which " + kept},
      {"ca65-example.fds", "phantom5.txt", 1,
       "line 2 names counted file 5 of side 1, which " + kept},
      {"ca65-example.fds", "comment.txt", 1,
       "line 3: file 0, size 500 (1280): not used: it stands behind line 2 \"; the code\", "
       "which starts with ';' and so ended the section of side 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.list);
    const outcome r =
        fdsinfo(std::string("--check ") + c.list + " '" + (images / c.image).string() + "'");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// The translator's loop on a real image: check the list, expand, verify.
TEST_F(Fdsinfo, ChecksAListThenVerifiesTheCopy) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string image = "'" + (images / "famistudio-fds-template.fds").string() + "'";
  write_file(dir_ / "good.txt", ";1\r\n0,1600\r\n5,100\r\n;9\r\n");
  write_file(dir_ / "bad.txt", "; 1\r\n0,1600\r\n;9\r\n");
  const outcome good = fdsinfo("--check good.txt " + image);
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("  Side 1: file 0 grows from 1452 (5202) to 1600 (5632); file 5 grows "
                          "from e0 (224) to 100 (256)\n"),
            std::string::npos)
      << good.out;
  // CODE, loaded at 6000, now reaches TOC at 7500, which loads at boot with it.
  EXPECT_TRUE(good.out.ends_with(
      "    warning: side 1, file 0 (CODE...., PRG at 6000) grows to 1600 (5632) bytes: its load "
      "range 6000-75ff now reaches into file 1 (TOC....., PRG at 7500), 7500-76bf; both load at "
      "boot "
      "(IDs 0 and 1, at or below the boot file code 6)\n"
      "The list is clean, with 1 warning: the expander grows 2 files with it.\n"))
      << good.out;
  const outcome bad = fdsinfo("--check bad.txt " + image);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("names no side: the side's digit must follow ';' directly"),
            std::string::npos)
      << bad.out;

  const outcome expanded =
      expand((images / "famistudio-fds-template.fds").string() + " copy.fds good.txt 0");
  ASSERT_EQ(expanded.status, 0) << expanded.out;
  const outcome verified = fdsinfo("--verify " + image + " copy.fds");
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_TRUE(verified.out.starts_with("copy.fds is a faithful expansion of " +
                                       (images / "famistudio-fds-template.fds").string() + ".\n"))
      << verified.out;
  EXPECT_NE(verified.out.find("  side 1, file 5 KYODAKU-: from e0 (224) to 100 (256)\n"),
            std::string::npos)
      << verified.out;

  test_support::bytes copy = test_support::read_file(dir_ / "copy.fds");
  copy[0x100] ^= 1;  // inside the data of CODE, file 0
  write_file(dir_ / "broken.fds", copy);
  const outcome broken = fdsinfo("--verify " + image + " broken.fds");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("  a byte of file 0 of side 1's data differs (" +
                            (images / "famistudio-fds-template.fds").string() +
                            " offset 100 (256), broken.fds offset 100 (256))\n"),
            std::string::npos)
      << broken.out;
}

}  // namespace
