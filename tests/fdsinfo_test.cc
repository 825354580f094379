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

TEST_F(Fdsinfo, ShowsTheTableAndWritesTheList) {
  test_support::side_fixture side;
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
  EXPECT_EQ(in_usage.size(), 11u) << help.out;
  EXPECT_EQ(in_help, in_usage) << help.out;
  EXPECT_EQ(in_refusal, in_usage) << two.err;
}

// A wrong command line is refused before any file is looked at: a.fds and a.txt are never created,
// yet those cases expect status 2 and the usage text, not a failure to open. The case with
// missing.txt and short.fds has two bad names and expects the list to be the one reported.
TEST_F(Fdsinfo, RefusesWhatItCannotShow) {
  // At 100 bytes this is below the 65500 of one side, so the refusal speaks of its length and not
  // of how the side starts.
  write_file(dir_ / "short.fds", std::string(100, '\0'));
  // This image, the list and the folder below all exist, so the cases with names in the wrong
  // order can fail only for that order, not for a name that cannot be opened.
  write_file(dir_ / "game.fds",
             test_support::build_image({test_support::small_three_files()}, false));
  write_file(dir_ / "list.txt", ";1\r\n0,80\r\n;9\r\n");
  fs::create_directory(dir_ / "folder");
  const std::string usage = test_support::kFdsinfoUsage;
  struct {
    const char* args;
    int status;
    // The whole of standard error: one line, followed by the usage text when the status is 2.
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
  // Help that was asked for is a success and goes to standard output, whereas the same usage text
  // after a mistake goes to standard error.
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
  // 50000000 bytes hold 763 whole sides of 65500 (49976500 bytes) with 23500 left over, which is
  // where the 2fb (763) in the expected sentence comes from.
  std::string noise(50'000'000, '\0');
  std::uint32_t state = 12345;
  for (char& c : noise) {
    // The arithmetic wraps at 32 bits, and the fixed start value gives the same noise on every
    // run. The top byte is taken because the low bits of such a generator repeat after a few
    // steps.
    state = state * 1664525 + 1013904223;
    c = static_cast<char>(state >> 24);
  }
  noise[0] = 'G';  // no image header, by its first byte
  write_file(dir_ / "noise.bin", noise);
  // The list is well formed, so that --check gets past it and the image is what it refuses.
  write_file(dir_ / "expand.txt", ";1\r\n0,10\r\n;9\r\n");
  const std::string said =
      "fdsinfo: Not a disk image: noise.bin holds no disk side: none of its 2fb (763) sides "
      "starts with a disk information block (block code 01 and *NINTENDO-HVC*)\n";
  // The last case compares the file with itself: equal bytes are not enough for a faithful
  // expansion when the original holds no side.
  for (const char* args : {"noise.bin", "--list noise.bin", "--check expand.txt noise.bin",
                           "--verify noise.bin noise.bin"}) {
    const outcome r = fdsinfo(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, said) << args;
  }
  // 70000 bytes are one side of 65500 and 4500 more, too few for a second, hence "its one side" in
  // the sentence.
  write_file(dir_ / "notes.txt", std::string(70'000, 'x'));
  EXPECT_EQ(fdsinfo("notes.txt").err,
            "fdsinfo: Not a disk image: notes.txt holds no disk side: its one side does not start "
            "with a disk information block (block code 01 and *NINTENDO-HVC*)\n");
  // A copy that is no image, beside a real original: the same sentences,
  // not a verdict on its length.
  write_file(dir_ / "game.fds",
             test_support::build_image({test_support::small_three_files()}, false));
  // Both this file and the next are shorter than a side but get different sentences: 95 bytes hold
  // no side, while 5 bytes are neither whole sides nor a header and sides.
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
  side_fixture side = test_support::small_three_files();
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
  // The file is created through a char8_t path, which the library converts to the system's own
  // form of names; the command line below spells the same two characters as raw UTF-8 bytes, and
  // the output must repeat those bytes unchanged.
  write_file(dir_ / fs::path(u8"\u65e5\u672c.fds"),
             test_support::build_image({test_support::small_three_files()}, false));
  const outcome r = fdsinfo("\xe6\x97\xa5\xe6\x9c\xac.fds");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("\xe6\x97\xa5\xe6\x9c\xac.fds: ffdc (65500) bytes")) << r.out;
}

// ulimit -v counts in KiB, so the program gets about 30 MB of address space, and reading /dev/zero
// must reach that limit. The message has to come out after an allocation has failed, and nothing
// of a table may have been printed by then.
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

}  // namespace
