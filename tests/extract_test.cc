// fdsinfo --extract run as a user runs it: the folder it fills appears whole
// or not at all, whatever stands at its name, whatever fails, whoever plants
// something there meanwhile, and however many extractions run at once.
// FDSINFO_COMMAND, when set, is the command that runs fdsinfo instead (the
// Windows build under Wine); what needs Unix links, users, modes, signals or
// strace is skipped then.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "tests/support/command_test.h"
#include "tests/support/extraction_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::build_image;
using test_support::bytes;
using test_support::names_in;
using test_support::outcome;
using test_support::read_file;
using test_support::side_fixture;
using test_support::write_file;

using namespace test_support::extraction;

class Extract : public test_support::extraction_test {};

TEST_F(Extract, TheFolderAppearsWholeWithTheModeOfANewFolder) {
  write_file(dir_ / "game.fds", two_sides());
  const outcome r = fdsinfo("--extract game.fds files");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote 6 files into files\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(contents(dir_ / "files"), two_sides_files());
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"game.fds", "files"}));
  if (other_fdsinfo()) return;  // Windows has no modes, links of its own or umask

  // The folder, its side folders and files get what mkdir and a new file get
  // under the umask; an empty folder of the user's keeps its mode; a link of
  // the user's own is written through.
  fs::create_directory(dir_ / "empty");
  ASSERT_EQ(chmod((dir_ / "empty").c_str(), 0750), 0);
  fs::create_directory(dir_ / "real");
  fs::create_symlink("real/files", dir_ / "link");
  struct {
    const char* umask;
    const char* folder;
    const char* written;  // where the files are then
    unsigned folder_mode;
    unsigned side_mode;
    unsigned file_mode;
  } cases[] = {
      {"022", "new", "new", 0755, 0755, 0644},
      {"077", "private", "private", 0700, 0700, 0600},
      {"022", "empty", "empty", 0750, 0755, 0644},
      {"027", "link", "real/files", 0750, 0750, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const outcome made = fdsinfo("--extract game.fds " + std::string(c.folder),
                                 "umask " + std::string(c.umask) + " &&");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "Wrote 6 files into " + std::string(c.folder) + "\n");
    const fs::path written = dir_ / c.written;
    EXPECT_EQ(contents(written), two_sides_files());
    EXPECT_EQ(mode_of(written), c.folder_mode);
    EXPECT_EQ(mode_of(written / "side2"), c.side_mode);
    EXPECT_EQ(mode_of(written / "side2/01-FILE1___.bin"), c.file_mode);
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

// Each refusal says why in one line and leaves everything as it was: no
// folder, no temporary folder, nothing written through a link.
TEST_F(Extract, RefusalsLeaveEverythingAsItWas) {
  const std::string usage = test_support::kFdsinfoUsage;
  const bool root = geteuid() == 0;
  struct {
    const char* comment;
    std::function<void()> setup;
    std::string folder;
    int status;
    std::string message;
    bool unix_only;
    bool root_only;  // to be another user
  } cases[] = {
      {"a folder that holds a file",
       [&] {
         fs::create_directory(dir_ / "files");
         write_file(dir_ / "files/notes.txt", "mine");
       },
       "files", 1, "fdsinfo: Folder files is not empty: the files go into a new or empty folder\n",
       false, false},
      {"a file", [&] { write_file(dir_ / "notes.txt", "mine"); }, "notes.txt", 1,
       "fdsinfo: Can't write the files into notes.txt: it is not a folder\n", false, false},
      {"an empty name", [] {}, "''", 2,
       "fdsinfo: --extract needs a folder's name, not an empty one\n" + usage, false, false},
      {"the working folder", [] {}, ".", 1,
       "fdsinfo: Can't write the files into .: name the folder itself, not . or .. or a root\n",
       false, false},
      {"a folder in a missing folder", [] {}, "missing/files", 1,
       "fdsinfo: Can't write the files into missing/files: No such file or directory\n", true,
       false},
      {"a loop of links",
       [&] {
         fs::create_symlink("loop2", dir_ / "loop1");
         fs::create_symlink("loop1", dir_ / "loop2");
       },
       "loop1", 1, "fdsinfo: Can't write the files into loop1: its links lead round in a loop\n",
       true, false},
      {"a link another user planted in a sticky folder anyone may write to",
       [&] {
         fs::create_directory(dir_ / "shared");
         ASSERT_EQ(chmod((dir_ / "shared").c_str(), 01777), 0);
         fs::create_directory(dir_ / "victim");
         fs::create_symlink(dir_ / "victim", dir_ / "shared/files");
         ASSERT_EQ(lchown((dir_ / "shared/files").c_str(), kNobody, kNobody), 0);
       },
       "shared/files", 1,
       "fdsinfo: Can't write the files through the link shared/files: it belongs to another "
       "user, in a folder anyone may write to\n",
       true, true},
      {"an empty folder of another user's",
       [&] {
         fs::create_directory(dir_ / "theirs");
         ASSERT_EQ(chown((dir_ / "theirs").c_str(), kNobody, kNobody), 0);
       },
       "theirs", 1,
       "fdsinfo: Can't write the files into theirs: the folder belongs to another user; the "
       "files go into a new folder or an empty one of your own\n",
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    if ((c.unix_only && other_fdsinfo()) || (c.root_only && !root)) continue;
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    write_file(dir_ / "game.fds", two_sides());
    c.setup();
    const auto before = tree(dir_);
    const outcome r = fdsinfo("--extract game.fds " + c.folder);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tree(dir_), before);
  }
}

// A run that fails once the files are being written, by a bad side after a
// good one, a file-size limit, a full disk or a move that fails, says so and
// leaves no folder and no temporary folder.
TEST_F(Extract, AFailedExtractionLeavesNoFolder) {
  bytes cut_short = two_sides();
  cut_short.resize(65500 + 58 + 17 + 0x100);  // side 2's first file, of 400 bytes, cut short
  write_file(dir_ / "cut.fds", cut_short);
  write_file(dir_ / "game.fds", two_sides());
  const std::string strace = "strace -o /dev/null -e inject=";
  struct {
    const char* comment;
    std::string prefix;
    const char* image;
    std::string message;
  } cases[] = {
      {"side 2 runs past the end of the image", "", "cut.fds",
       "Side 2 runs past the end of the source image: file 0's data block at byte 10026 (65574) "
       "needs 401 (1025) bytes, the image ends at byte 10127 (65831)"},
      {"a file-size limit", "ulimit -f 3 &&", "game.fds",  // 1.5 KiB: side 2's 2000 bytes fail
       "Can't write file files/side2/01-FILE1___.bin: File too large"},
      {"a full disk at a file's data", strace + "write:error=ENOSPC:when=2", "game.fds",
       "Can't write file files/side1/01-FILE1___.bin: No space left on device"},
      {"a full disk at a side's folder", strace + "mkdirat:error=ENOSPC:when=3", "game.fds",
       "Can't write file files/side2/00-FILE0___.bin: No space left on device"},
      {"the move into place fails", strace + "renameat:error=EACCES", "game.fds",
       "Can't write the files into files: Permission denied"},
  };
  const auto before = tree(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    if (!c.prefix.empty() && other_fdsinfo()) continue;
#if defined(__SANITIZE_ADDRESS__)
    if (c.prefix.starts_with("strace")) continue;  // the sanitizers do not run under ptrace
#endif
    const outcome r = fdsinfo("--extract " + std::string(c.image) + " files", c.prefix);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fdsinfo: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tree(dir_), before);
  }
}

}  // namespace
