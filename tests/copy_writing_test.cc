// How the built expander writes its copy: a large image exact across the
// reads and writes, an older copy replaced, a link written through, a device
// written directly, and the refusals and write failures that leave no copy.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/end_to_end_test.h"
#include "tests/support/command_test.h"
#include "tests/support/console_text.h"
#include "tests/support/expander_test.h"
#include "tests/support/expansion_check.h"
#include "tests/support/expected_copy.h"
#include "tests/support/image_builder.h"
#include "tests/support/terminal.h"

namespace {

namespace fs = std::filesystem;
using test_support::build_image;
using test_support::bytes;
using test_support::make_file;
using test_support::names_in;
using test_support::outcome;
using test_support::read_file;
using test_support::side_fixture;
using test_support::write_file;

using test_support::kPrompts;

using end_to_end_tests::EndToEnd;
using end_to_end_tests::kList;
using test_support::other_expander;

// An image of many megabytes goes through the windows the source is read in
// and the writes the copy goes out in: sides kept as they are, sides that
// change, a stray block code, a header the copy gets; each copy must be the
// one the builder's description gives.
TEST_F(EndToEnd, LargeImagesAreCopiedExactlyAcrossReadsAndWrites) {
  std::vector<side_fixture> sides;
  test_support::listed_sizes sizes;
  std::string list;
  for (int side = 1; side <= 70; ++side) {
    side_fixture built;
    for (int i = 0; i < side % 5; ++i) {
      built.files.push_back(make_file(static_cast<std::uint8_t>(i), 0x1000 + 0x333 * i,
                                      static_cast<std::uint8_t>(side)));
    }
    if (side % 7 == 0 && !built.files.empty()) built.files[0].data_block_code = 0x09;
    sides.push_back(built);
    if (side % 3 == 0 && side != 9 && !built.files.empty()) {
      // Side digits run from "1" on ("v" for side 70); "9" is the end marker.
      list += ";" + std::string(1, static_cast<char>('0' + side)) + "\r\n0,2345\r\n";
      sizes[{side, 0}] = 0x2345;
    }
  }
  list += ";9\r\n";
  write_file(dir_ / "big.fds", build_image(sides, false));
  write_file(dir_ / "expand.txt", list);
  for (const bool header : {false, true}) {
    const outcome r = expand(std::string("big.fds big_exp.fds expand.txt ") + (header ? "1" : "0"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir_ / "big_exp.fds"), test_support::expected_copy(sides, header, sizes))
        << "header " << header;
  }
}

TEST_F(EndToEnd, ReplacesAnOlderCopyAndWritesThroughALink) {
  SKIP_FOR_OTHER_EXPANDERS("Unix symbolic links");
  const bytes source = build_image({test_support::large_three_files()}, false);
  write_file(dir_ / "game.fds", source);
  write_file(dir_ / "expand.txt", kList);
  fs::create_directory(dir_ / "real");
  write_file(dir_ / "real" / "copy.fds", "an older copy");
  fs::create_symlink("real/copy.fds", dir_ / "link.fds");
  const outcome r = expand("game.fds link.fds expand.txt 0");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.fds"));
  EXPECT_EQ(test_support::check_expansion(source, false, {{{1, 2}, 0x1A00}},
                                          read_file(dir_ / "real" / "copy.fds")),
            "");
  const std::set<std::string> names = {"copy.fds"};
  EXPECT_EQ(names_in(dir_ / "real"), names);
}

TEST_F(EndToEnd, CopyToADeviceIsWrittenDirectly) {
  write_file(dir_ / "game.fds", build_image({test_support::large_three_files()}, false));
  write_file(dir_ / "expand.txt", kList);
  const char* device = other_expander() ? "NUL" : "/dev/null";
  const outcome r = expand(std::string("game.fds ") + device + " expand.txt 0");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("Original game expanded.\n")) << r.out;
  const std::set<std::string> names = {"game.fds", "expand.txt"};
  EXPECT_EQ(names_in(dir_), names);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Every refusal ends with status 1 and its one line, and leaves no copy: an
// older file under the copy's name keeps its bytes. A file that cannot be
// opened is said why on standard error.
TEST_F(EndToEnd, RefusalsLeaveNoCopyAndTheOlderFileUntouched) {
  side_fixture overfull;
  overfull.files = {make_file(0, 0x8000), make_file(1, 0x7000)};
  const bytes good =
      build_image({test_support::large_three_files(), test_support::large_three_files()}, false);
  side_fixture full;  // one file that fills the side to its last byte
  full.files = {make_file(0, 65500 - 58 - 17)};
  bytes truncated = build_image({full}, true);
  truncated.resize(truncated.size() - 16);  // a whole side by length, but it starts at 16
  struct {
    const char* comment;
    bytes source;
    std::string list;
    std::string input;
    std::string last_line;
    std::string err = "";  // standard error
  } cases[] = {
      {"list missing", good, "", "game.fds out.fds nolist.txt 1", "Can't open file nolist.txt",
       "expander: the list: No such file or directory\n"},
      {"source missing", good, kList, "none.fds out.fds expand.txt", "Can't open file none.fds",
       "expander: the source image: No such file or directory\n"},
      {"source is a folder", good, kList, "sub out.fds expand.txt", "Can't open file sub",
       "expander: the source image: Is a directory\n"},
      {"list is a folder", good, kList, "game.fds out.fds sub", "Can't open file sub",
       "expander: the list: Is a directory\n"},
      {"copy is a folder", good, kList, "game.fds sub expand.txt", "Can't open file sub",
       "expander: the copy: Is a directory\n"},
      {"copy in a missing folder", good, kList, "game.fds no/out.fds expand.txt",
       "Can't open file no/out.fds", "expander: the copy: No such file or directory\n"},
      {"copy is the source", good, kList, "game.fds ./game.fds expand.txt",
       "Can't write the copy over the source image: ./game.fds is the source image itself"},
      {"copy is a link to the source", good, kList, "game.fds same.fds expand.txt",
       "Can't write the copy over the source image: same.fds is the source image itself"},
      {"copy is the list", good, kList, "game.fds ./expand.txt expand.txt",
       "Can't write the copy over the expansion list: ./expand.txt is the expansion list itself"},
      {"copy is a link to the list", good, kList, "game.fds list-link.txt expand.txt",
       "Can't write the copy over the expansion list: list-link.txt is the expansion list "
       "itself"},
      {"NUL in a typed name", good, kList, std::string("game.fds out\0.fds expand.txt", 28),
       "Bad file name \"out\\x00.fds\": a file name cannot hold a NUL byte"},
      {"escape sequence in a bad entry", good, ";1\r\n\x1b[2K\x1b[GOriginal game expanded.\r\n",
       "game.fds out.fds expand.txt",
       "Bad entry in list expand.txt, line 2: \"\\x1b[2K\\x1b[GOriginal game expanded.\" "
       "(character 1 is \"\\x1b\", not a hexadecimal digit; an entry is index,size in "
       "hexadecimal, 1 to 8 digits each)"},
      {"listed size below stored", good, ";2\r\n1,1FFF\r\n;9\r\n", "game.fds out.fds expand.txt",
       "Side 2, file 1: listed size 1fff (8191) is below the stored size 2000 (8192); files can "
       "only grow"},
      {"listed size above ffff", good, ";1\r\n0,10000\r\n;9\r\n", "game.fds out.fds expand.txt",
       "Side 1, file 0: listed size 10000 (65536) is above ffff (65535), the largest size a file "
       "can have "
       "(stored size 400 (1024))"},
      {"bad entry", good, ";1\r\n2,1A00\r\n3 = 200\r\n;9\r\n", "game.fds out.fds expand.txt",
       "Bad entry in list expand.txt, line 3: \"3 = 200\" (character 2 is a blank, not a "
       "hexadecimal digit; an entry is index,size in hexadecimal, 1 to 8 digits each)"},
      {"side overflows", build_image({overfull}, false), ";1\r\n0,C000\r\n;9\r\n",
       "game.fds out.fds expand.txt",
       "Side 1 does not fit: its files need 3080 (12416) bytes more than a side holds, ffdc "
       "(65500) bytes"},
      {"source ends inside a side", truncated, ";9", "game.fds out.fds expand.txt",
       "Side 1 runs past the end of the source image: file 0's data block at byte 5a (90) "
       "needs ff92 (65426) bytes, the image ends at byte ffdc (65500)"},
      {"a picture given as the image",
       test_support::bytes_of("\x89PNG\r\n\x1a\n" + std::string(3000, 'p')), kList,
       "game.fds out.fds expand.txt",
       "Not a disk image: game.fds holds no disk side: it is bc0 (3008) bytes long, and a side "
       "takes ffdc (65500)"},
      {"source too short", bytes(5, 0), kList, "game.fds out.fds expand.txt",
       "Not a disk image: game.fds is 5 (5) bytes long, neither whole sides nor a header and "
       "sides"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::create_directory(dir_ / "sub");
    write_file(dir_ / "game.fds", c.source);
    if (!c.list.empty()) write_file(dir_ / "expand.txt", c.list);
    write_file(dir_ / "out.fds", "an older copy");
    fs::create_symlink("game.fds", dir_ / "same.fds");
    fs::create_symlink("expand.txt", dir_ / "list-link.txt");
    const auto before = names_in(dir_);
    const outcome r = expand(c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(c.last_line + "\n")) << r.out;
    EXPECT_EQ(r.out.find("\nOriginal game expanded.\n"), std::string::npos);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(names_in(dir_), before);
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    EXPECT_EQ(read_file(dir_ / "out.fds"),
              bytes(std::begin("an older copy"), std::end("an older copy") - 1));
    EXPECT_EQ(read_file(dir_ / "game.fds"), c.source);
    if (!c.list.empty()) {
      EXPECT_EQ(read_file(dir_ / "expand.txt"), test_support::bytes_of(c.list));
    }
  }
}

TEST_F(EndToEnd, WriteFailureIsReportedAndLeavesNoCopy) {
  SKIP_FOR_OTHER_EXPANDERS("a Unix file-size limit");
  write_file(
      dir_ / "game.fds",
      build_image({test_support::large_three_files(), test_support::large_three_files()}, false));
  write_file(dir_ / "expand.txt", kList);
  write_file(dir_ / "out.fds", "an older copy");
  const outcome r = expand("game.fds out.fds expand.txt", "ulimit -f 64 &&");  // 32 KiB
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.ends_with("DONE ALL FILES ON ONE SIDE.\nCan't write file out.fds: File too large\n"))
      << r.out;
  const std::set<std::string> names = {"game.fds", "expand.txt", "out.fds"};
  EXPECT_EQ(names_in(dir_), names);
  EXPECT_EQ(read_file(dir_ / "out.fds").size(), 13u);
}

TEST_F(EndToEnd, UnwritableCopyIsRefusedAtOnce) {
  SKIP_FOR_OTHER_EXPANDERS("Unix users and permissions");
  // Root may write anything, so as root the expander runs as nobody.
  std::string as_user;
  if (geteuid() == 0) {
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    fs::permissions(root_, fs::perms::all);
    fs::permissions(dir_, fs::perms::all);
    exe_ = root_ / "expander";  // the build folder may be closed to others
    fs::copy_file(EXPANDER_PATH, exe_);
  }
  write_file(dir_ / "game.fds", build_image({test_support::large_three_files()}, false));
  write_file(dir_ / "expand.txt", kList);
  write_file(dir_ / "locked.fds", "read only");
  fs::permissions(dir_ / "locked.fds",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const outcome r = expand("game.fds locked.fds expand.txt", as_user);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kPrompts) + "Can't open file locked.fds\n");
  EXPECT_EQ(r.err, "expander: the copy: Permission denied\n");
  EXPECT_EQ(read_file(dir_ / "locked.fds").size(), 9u);
  const std::set<std::string> names = {"game.fds", "expand.txt", "locked.fds"};
  EXPECT_EQ(names_in(dir_), names);
}

}  // namespace
