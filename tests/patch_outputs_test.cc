// Where fdsinfo's and the expander's outputs go: standard output that holds
// the written bytes alone, a file no one may read that is not replaced, a
// file-size limit that fails the write, older outputs replaced and links
// followed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/patch_files_test.h"
#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"
#include "tests/support/reference_patch.h"

namespace {

namespace fs = std::filesystem;
using patch_files_tests::PatchFiles;
using test_support::bytes;
using test_support::bytes_of;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

// An output that is standard output, a pipe behind it, holds the written
// bytes alone: what the mode says of it goes to standard error, for fdsinfo's
// writing modes and for the expander's command lines alike.
TEST_F(PatchFiles, StandardOutputAsTheOutputHoldsItsBytesAlone) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "/dev/stdout is Unix's";
  write_edited_game();
  ASSERT_EQ(fdsinfo("--to-qd game.fds game.qd").status, 0);
  ASSERT_EQ(expand_command("--no-header game.fds bare.fds").status, 0);
  ASSERT_EQ(expand_command("game.fds listed.fds expand.txt").status, 0);
  const struct {
    std::string program;
    std::string args;
    const char* expected;  // the file the bytes must be
    std::string said;      // the end of what standard error says
  } cases[] = {
      {FDSINFO_PATH, "--apply p.bps game.fds", "edited.fds", ": p.bps applied to game.fds\n"},
      {FDSINFO_PATH, "--to-qd game.fds", "game.qd", ", each block followed by its CRC\n"},
      {EXPANDER_PATH, "--no-header game.fds", "bare.fds", " bytes.\n"},
      {EXPANDER_PATH, "game.fds /dev/stdout expand.txt", "listed.fds", "Original game expanded.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string names =
        c.args.find("/dev/stdout") == std::string::npos ? c.args + " /dev/stdout" : c.args;
    const outcome r = run("{ '" + c.program + "' " + names + " | cat; }", "");
    const bytes expected = read_file(dir_ / c.expected);
    EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()));
    EXPECT_TRUE(r.err.ends_with(c.said)) << r.err;
  }
}

// A file that holds bytes no one may read where the output goes cannot show
// what it is, so nothing replaces it: fdsinfo's outputs and the expander's
// command lines alike.
TEST_F(PatchFiles, AnOutputNoOneMayReadIsNotReplaced) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "Unix users and permissions";
  // Root may read anything, so as root the programs run as nobody.
  const auto [as_user, fdsinfo_exe, expander_exe] = as_unprivileged();
  write_edited_game();
  write_file(dir_ / "notes.txt", "my notes");
  fs::permissions(dir_ / "notes.txt", fs::perms::owner_write);
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir_ / "notes.txt").c_str(), 65534, 65534), 0);
  }
  const std::string unread = " exists and cannot be read (Permission denied), so it may be no ";
  const struct {
    fs::path program;
    const char* args;
    std::string err;
    std::string out;
  } cases[] = {
      {fdsinfo_exe, "--apply p.bps game.fds notes.txt",
       "fdsinfo: COPY notes.txt" + unread + "disk image: not replacing it\n", ""},
      {fdsinfo_exe, "--to-qd game.fds notes.txt",
       "fdsinfo: OUT.qd notes.txt" + unread + ".qd: not replacing it\n", ""},
      {expander_exe, "--no-header game.fds notes.txt", "",
       "COPY notes.txt" + unread + "disk image: not replacing it\n"},
      {expander_exe, "game.fds notes.txt expand.txt", "",
       "COPY notes.txt" + unread + "disk image: not replacing it\n"},
  };
  const std::set<std::string> before = test_support::names_in(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const outcome r = run(as_user + "'" + c.program.string() + "' " + c.args, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(test_support::names_in(dir_), before);
  }
  fs::permissions(dir_ / "notes.txt", fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(read_file(dir_ / "notes.txt"), bytes_of("my notes"));
}

// A copy the file-size limit cuts short is a failure with its reason, and
// leaves nothing.
TEST_F(PatchFiles, AFileSizeLimitFailsTheWrite) {
  if (std::getenv("FDSINFO_COMMAND"))
    GTEST_SKIP() << "a file-size limit for Wine is another matter";
  const bytes game = test_support::build_image({test_support::small_three_files()}, false);
  bytes edited = game;
  edited[200] = 0x99;
  write_file(dir_ / "game.fds", game);
  write_file(dir_ / "edited.fds", edited);
  ASSERT_EQ(fdsinfo("--patch game.fds edited.fds p.bps").status, 0);
  const outcome r = run("ulimit -f 20 && '" FDSINFO_PATH "' --apply p.bps game.fds out.fds", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fdsinfo: Can't write file out.fds: File too large\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

// An older patch is replaced; a name that is a link is written through to
// the file it names (Unix links, which Wine does not take as links).
TEST_F(PatchFiles, OlderOutputsAreReplacedAndLinksFollowed) {
  const bytes game = test_support::build_image({test_support::small_three_files()}, false);
  bytes edited = game;
  edited[200] = 0x99;
  write_file(dir_ / "game.fds", game);
  write_file(dir_ / "edited.fds", edited);
  write_file(dir_ / "old.bps", bytes_of("BPS1 an older patch"));
  ASSERT_EQ(fdsinfo("--patch game.fds edited.fds old.bps").status, 0);
  EXPECT_EQ(test_support::reference_apply_bps(read_file(dir_ / "old.bps"), game), edited);
  if (std::getenv("FDSINFO_COMMAND")) return;
  fs::create_symlink("real.fds", dir_ / "link.fds");
  ASSERT_EQ(fdsinfo("--apply old.bps game.fds link.fds").status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.fds"));
  EXPECT_EQ(read_file(dir_ / "real.fds"), edited);
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

}  // namespace
