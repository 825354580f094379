// The built fdsinfo run as a user runs it. FDSINFO_COMMAND, when set, is the
// command that runs it instead (the Windows build under Wine), with
// EXPANDER_COMMAND for the expander that writes the copies it verifies; their
// CR LF line ends are taken off, but not those of a list, which has them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/command_test.h"
#include "tests/support/expansion_check.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::outcome;
using test_support::side_spec;
using test_support::write_file;

class Fdsinfo : public test_support::program_test {};

TEST_F(Fdsinfo, ShowsTheTableAndWritesTheList) {
  test_support::side_spec side;
  side.files = {test_support::make_file(0, 0x10), test_support::make_file(1, 0x20)};
  write_file(dir_ / "game.fds", test_support::build_image({side}, false));
  const outcome table = fdsinfo("game.fds");
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  EXPECT_TRUE(table.out.starts_with("game.fds: ffdc (65500) bytes, 1 side, no image header\n"))
      << table.out;
  EXPECT_NE(table.out.find("  1      1     11  FILE1     6000  20 (32)         PRG\n"),
            std::string::npos)
      << table.out;
  const outcome list = fdsinfo("--list game.fds");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, ";1\r\n0,10\r\n1,20\r\n;9\r\n");
}

// Every mode is named alike wherever fdsinfo names its modes: in the usage
// lines, by an option line of --help, and in the refusal of two modes at once.
TEST_F(Fdsinfo, EveryModeIsInTheUsageTheHelpAndTheRefusalOfTwo) {
  const outcome help = fdsinfo("--help");
  ASSERT_EQ(help.status, 0);
  std::set<std::string> in_usage;
  std::set<std::string> in_help;
  std::istringstream lines(help.out);
  bool usage = true;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) usage = false;
    if (usage) {
      // "usage: fdsinfo [--list] IMAGE", "       fdsinfo --check LIST IMAGE"
      const std::size_t option = line.find_first_not_of("[", line.find("fdsinfo ") + 8);
      if (line.compare(option, 2, "--") == 0) {
        in_usage.insert(line.substr(option, line.find_first_of(" ]", option) - option));
      }
    } else if (line.starts_with("  --")) {
      in_help.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  EXPECT_EQ(in_help.erase("--help") + in_help.erase("--version"), 2u) << help.out;
  const outcome two = fdsinfo("--list --check a b");
  ASSERT_EQ(two.status, 2);
  const std::string start = "fdsinfo: one of ";
  ASSERT_TRUE(two.err.starts_with(start)) << two.err;
  std::set<std::string> in_refusal;
  std::istringstream named(two.err.substr(start.size(), two.err.find('\n') - start.size()));
  for (std::string option; std::getline(named, option, ',');) {
    in_refusal.insert(option.substr(option.find_first_not_of(' ')));
  }
  EXPECT_EQ(in_usage.size(), 9u) << help.out;
  EXPECT_EQ(in_help, in_usage) << help.out;
  EXPECT_EQ(in_refusal, in_usage) << two.err;
}

TEST_F(Fdsinfo, RefusesWhatItCannotShow) {
  write_file(dir_ / "short.fds", std::string(100, '\0'));
  write_file(dir_ / "game.fds",
             test_support::build_image({test_support::small_three_files()}, false));
  write_file(dir_ / "list.txt", ";1\r\n0,80\r\n;9\r\n");
  fs::create_directory(dir_ / "folder");
  const std::string usage = test_support::kFdsinfoUsage;
  struct {
    const char* args;
    int status;
    std::string message;
  } cases[] = {
      {"missing.fds", 1, "fdsinfo: Can't open file missing.fds: No such file or directory\n"},
      {"folder", 1, "fdsinfo: Can't open file folder: Is a directory\n"},
      {"short.fds", 1,
       "fdsinfo: Not a disk image: short.fds holds no disk side: it is 64 (100) bytes long, and a "
       "side takes ffdc (65500)\n"},
      {"--check missing.txt short.fds", 1,
       "fdsinfo: Can't open file missing.txt: No such file or directory\n"},
      {"", 2, "fdsinfo: no image named\n" + usage},
      {"a.fds b.fds", 2, "fdsinfo: one image at a time\n" + usage},
      {"--lsit a.fds", 2, "fdsinfo: unknown option --lsit\n" + usage},
      {"--check a.txt", 2, "fdsinfo: --check needs a list or a folder, and an image\n" + usage},
      {"--verify a.fds", 2, "fdsinfo: --verify needs an original and a copy\n" + usage},
      {"--check --verify a b", 2,
       "fdsinfo: " + std::string(test_support::kFdsinfoOneMode) + "\n" + usage},
      {"--extract a.fds", 2, "fdsinfo: --extract needs an image and a folder\n" + usage},
      // Names in the wrong order: the image where the list, the folder goes.
      {"--check game.fds list.txt", 1,
       "fdsinfo: LIST game.fds is a disk image, not a list or a folder: the order is --check "
       "LIST IMAGE or --check DIR IMAGE\n"},
      {"--check game.fds folder", 1,
       "fdsinfo: LIST game.fds is a disk image, not a list or a folder: the order is --check "
       "LIST IMAGE or --check DIR IMAGE\n"},
      {"--extract folder game.fds", 1,
       "fdsinfo: DIR game.fds is a disk image, not a folder: the order is --extract IMAGE DIR\n"},
  };
  for (const auto& c : cases) {
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  for (const char* asked : {"--help", "-h"}) {
    const outcome help = fdsinfo(asked);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(usage));
  }
  const outcome version = fdsinfo("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("fdsinfo ")) << version.out;
  EXPECT_EQ(version.err, "");
}

// A large file of other bytes holds no disk side: one line, status 1, from
// every mode, and --verify calls no copy of it an expansion.
TEST_F(Fdsinfo, AFileWithoutADiskSideIsSaidSoInOneLine) {
  std::string noise(50'000'000, '\0');
  std::uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1664525 + 1013904223;
    c = static_cast<char>(state >> 24);
  }
  noise[0] = 'G';  // no image header, by its first byte
  write_file(dir_ / "noise.bin", noise);
  write_file(dir_ / "expand.txt", ";1\r\n0,10\r\n;9\r\n");
  const std::string said =
      "fdsinfo: Not a disk image: noise.bin holds no disk side: none of its 2fb (763) sides "
      "starts with a disk information block (block code 01 and *NINTENDO-HVC*)\n";
  for (const char* args : {"noise.bin", "--list noise.bin", "--check expand.txt noise.bin",
                           "--verify noise.bin noise.bin"}) {
    const outcome r = fdsinfo(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, said) << args;
  }
  write_file(dir_ / "notes.txt", std::string(70'000, 'x'));
  EXPECT_EQ(fdsinfo("notes.txt").err,
            "fdsinfo: Not a disk image: notes.txt holds no disk side: its one side does not start "
            "with a disk information block (block code 01 and *NINTENDO-HVC*)\n");
  // A copy that is no image, beside a real original: the same sentences,
  // not a verdict on its length.
  write_file(dir_ / "game.fds",
             test_support::build_image({test_support::small_three_files()}, false));
  write_file(dir_ / "short.txt", std::string(95, 'x'));
  write_file(dir_ / "tiny.txt", std::string(5, 'x'));
  const struct {
    const char* args;
    const char* err;
  } copies[] = {
      {"--verify game.fds notes.txt",
       "fdsinfo: Not a disk image: notes.txt holds no disk side: its one side does not start "
       "with a disk information block (block code 01 and *NINTENDO-HVC*)\n"},
      {"--verify game.fds short.txt",
       "fdsinfo: Not a disk image: short.txt holds no disk side: it is 5f (95) bytes long, and a "
       "side takes ffdc (65500)\n"},
      {"--verify game.fds tiny.txt",
       "fdsinfo: Not a disk image: tiny.txt is 5 (5) bytes long, neither whole sides nor a header "
       "and sides\n"},
  };
  for (const auto& c : copies) {
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// Output nobody gets is no success: every mode of both programs checks what
// it wrote, and a full disk under standard output ends it with status 1.
TEST_F(Fdsinfo, StandardOutputThatFailsFailsTheRun) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "/dev/full is Linux's";
  side_spec side = test_support::small_three_files();
  const auto image = test_support::build_image({side}, false);
  write_file(dir_ / "game.fds", image);
  write_file(dir_ / "copy.fds", image);
  write_file(dir_ / "expand.txt", ";1\r\n1,200\r\n;9\r\n");
  struct {
    const char* program;
    const char* args;
  } cases[] = {
      {FDSINFO_PATH, "game.fds"},
      {FDSINFO_PATH, "--list game.fds"},
      {FDSINFO_PATH, "--check expand.txt game.fds"},
      {FDSINFO_PATH, "--verify game.fds copy.fds"},
      {FDSINFO_PATH, "--hash game.fds"},
      {FDSINFO_PATH, "--help"},
      {FDSINFO_PATH, "--version"},
      {EXPANDER_PATH, "--help"},
      {EXPANDER_PATH, "--version"},
  };
  for (const auto& c : cases) {
    const std::string program = fs::path(c.program).filename().string();
    const outcome r = run(std::string("{ '") + c.program + "' " + c.args + " > /dev/full; }", "");
    EXPECT_EQ(r.status, 1) << program << " " << c.args;
    EXPECT_EQ(r.err, program + ": Can't write to standard output\n") << program << " " << c.args;
  }
}

// An image named in UTF-8 on the command line is that file on every system.
TEST_F(Fdsinfo, NamesAreTakenAsUtf8) {
  write_file(dir_ / fs::path(u8"\u65e5\u672c.fds"),
             test_support::build_image({test_support::small_three_files()}, false));
  const outcome r = fdsinfo("\xe6\x97\xa5\xe6\x9c\xac.fds");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("\xe6\x97\xa5\xe6\x9c\xac.fds: ffdc (65500) bytes")) << r.out;
}

// What the expander writes passes, with or without the header whatever the
// original has; edited files, or files out of their order, are each named,
// on every side, with the closing lines counting what is listed.
TEST_F(Fdsinfo, VerifiesCopiesAndNamesEveryFileThatDiffers) {
  const side_spec side = test_support::small_three_files();  // 40, 100 and 20 bytes
  write_file(dir_ / "game.fds", test_support::build_image({side, side}, true));
  write_file(dir_ / "expand.txt", ";1\r\n1,180\r\n;9\r\n");
  ASSERT_EQ(expand_command("--no-header game.fds headerless.fds expand.txt").status, 0);
  ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  write_file(dir_ / "files/side1/01-FILE1___.bin", std::string(0x180, 'T'));
  write_file(dir_ / "files/side2/02-FILE2___.bin", std::string(0x30, 'U'));
  ASSERT_EQ(expand_command("--files files game.fds edited.fds").status, 0);
  side_spec swapped = side;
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

TEST_F(Fdsinfo, RunningOutOfMemoryEndsInOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "a memory limit for Wine is another matter";
  // A device that never ends is read whole, as a pipe is, until memory runs out.
  const outcome r = run("ulimit -v 30000 && '" FDSINFO_PATH "' /dev/zero", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fdsinfo: Out of memory: the run needs more than it may have\n");
  EXPECT_EQ(r.out, "");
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
