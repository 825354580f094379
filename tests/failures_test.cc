// Runs of the built expander that fail late or are cut short: a source
// changed under it, a reader gone at the last line, a full disk, an input that
// fails, a Ctrl-C; each leaves no copy and an older one as it was.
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

using test_support::other_expander;

class Failures : public test_support::expander_test {};

constexpr char kList[] = ";1\r\n2,1A00\r\n;9\r\n";

// Someone writes to the source while the run waits on its list (a pipe): the
// copy would be an expansion of neither file, so there is none. The source is
// longer than the run reads at first, so a cut one is found cut as it is read.
TEST_F(Failures, ASourceChangedDuringTheRunGivesNoCopy) {
  SKIP_FOR_OTHER_EXPANDERS("a named pipe");
  write_file(dir_ / "list.src", ";1\r\n1,2200\r\n;9\r\n");
  struct {
    const char* comment;
    const char* change;  // a command run on game.fds
    std::string said;
  } cases[] = {
      {"a newer time", "touch -d 2001-01-01 game.fds",
       "Source image game.fds changed during the run (its size or modification time); no copy "
       "is written\n"},
      {"cut short", "truncate -s 300000 game.fds", "File game.fds shrank while it was read\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    write_file(dir_ / "game.fds", build_image(std::vector<test_support::side_fixture>(
                                                  8, test_support::large_three_files()),
                                              false));
    write_file(dir_ / "out.fds", "older");
    fs::remove(dir_ / "expand.txt");
    ASSERT_EQ(mkfifo((dir_ / "expand.txt").c_str(), 0600), 0);
    // The writer opens the pipe once the run reads it, that is once the run
    // has opened the source; then it changes the source and gives the list.
    const outcome r = expand("game.fds out.fds expand.txt 0",
                             std::string("{ timeout 10 sh -c 'exec 3> expand.txt; ") + c.change +
                                 "; cat list.src >&3' > /dev/null 2>&1 & } && ");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(c.said)) << r.out;
    EXPECT_EQ(read_file(dir_ / "out.fds"), test_support::bytes_of("older"));
    EXPECT_EQ(names_in(dir_),
              (std::set<std::string>{"game.fds", "out.fds", "expand.txt", "list.src"}));
  }
}

// The last moments of a run: the console text, its closing line included, goes
// out before the copy takes its name, so a reader that has gone away by then
// leaves the older copy as it was, and a rename that fails says so. Status 1
// always means the older file is untouched. strace makes the one system call
// fail.
TEST_F(Failures, LateFailuresLeaveTheOlderCopyAndSaySo) {
  SKIP_WHERE_STRACE_CANNOT_RUN();
  write_file(dir_ / "game.fds", build_image({test_support::large_three_files()}, false));
  write_file(dir_ / "expand.txt", kList);
  struct {
    const char* comment;
    const char* inject;  // for strace
    std::string out_ends;
    std::string err;
  } cases[] = {
      // The prompts are four writes to standard output; the rest is the fifth.
      {"standard output fails at the closing line", "write:error=EPIPE:when=5",
       "Add .fds header if not on original (1=yes, anything else=no)?",
       "expander: Can't write to standard output\n"},
      {"the rename over the older copy fails", "rename,renameat,renameat2:error=EACCES",
       "Original game expanded.\nCan't write file out.fds: Permission denied\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    write_file(dir_ / "out.fds", "older");
    const outcome r = expand("game.fds out.fds expand.txt 0",
                             std::string("strace -o /dev/null -e inject=") + c.inject);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(c.out_ends)) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir_ / "out.fds"), test_support::bytes_of("older"));
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"game.fds", "expand.txt", "out.fds"}));
  }
}

// A full disk is a failure to write, with its reason, whether the copy finds
// no room for its data or for the file itself, and it leaves the older copy
// as it was and nothing else behind. The disk is a small file system mounted
// for the run alone, in a namespace of its own.
TEST_F(Failures, AFullDiskSaysSoAndLeavesTheOlderCopy) {
  SKIP_FOR_OTHER_EXPANDERS("Linux mount namespaces");
  if (std::system("unshare -rm true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace for this user";
  }
  write_file(dir_ / "game.fds", build_image({test_support::large_three_files()}, false));
  write_file(dir_ / "expand.txt", kList);
  // Mounts the disk on full/, puts an older copy there, runs the rest of its
  // arguments, and says what the disk holds afterwards.
  write_file(root_ / "full_disk.sh",
             "mount -t tmpfs -o \"$1\" tmpfs full || exit 99\n"
             "shift\n"
             "echo older > full/out.fds\n"
             "\"$@\"\n"
             "status=$?\n"
             "ls -A full > listing\n"
             "cat full/out.fds > kept\n"
             "exit $status\n");
  for (const char* options : {"size=32k", "size=1m,nr_inodes=2"}) {
    SCOPED_TRACE(options);
    fs::create_directory(dir_ / "full");
    const outcome r =
        expand("game.fds full/out.fds expand.txt 0",
               "unshare -rm sh '" + (root_ / "full_disk.sh").string() + "' " + options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Can't write file full/out.fds: No space left on device\n"))
        << r.out;
    EXPECT_EQ(read_file(dir_ / "listing"), test_support::bytes_of("out.fds\n"));
    EXPECT_EQ(read_file(dir_ / "kept"), test_support::bytes_of("older\n"));
  }
}

// Only a true end of the input leaves the default names: a standard input
// that cannot be read, or an answer longer than any path, ends the run in one
// line, and the default copy is never replaced.
TEST_F(Failures, AnInputThatFailsIsNoEndOfInput) {
  SKIP_FOR_OTHER_EXPANDERS("Unix devices and folders");
  write_file(dir_ / "braskj.fds", build_image({test_support::large_three_files()}, false));
  write_file(dir_ / "expand.txt", kList);
  write_file(dir_ / "brask_exp.fds", "older");
  struct {
    const char* comment;
    std::string command;  // the expander with its standard input
    std::string last_line;
  } cases[] = {
      {"standard input is a folder", "'" EXPANDER_PATH "' < .",
       "Original game file:Can't read standard input: the answers cannot be read\n"},
      {"a read error", "strace -o /dev/null -e inject=read:error=EIO:when=1 '" EXPANDER_PATH "'",
       "Original game file:Can't read standard input: the answers cannot be read\n"},
      {"an endless answer", "'" EXPANDER_PATH "' < /dev/zero",
       "Original game file:An answer is longer than 4096 bytes, the longest path the system "
       "accepts\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
#if defined(__SANITIZE_ADDRESS__)
    if (c.command.starts_with("strace")) continue;  // the sanitizers do not run under ptrace
#endif
    const outcome r = run("{ " + c.command + "; }", "game.fds out.fds expand.txt 0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(c.last_line)) << r.out;
    EXPECT_EQ(read_file(dir_ / "brask_exp.fds"), test_support::bytes_of("older"));
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  }
  const outcome longest = expand(std::string(4096, 'n') + " out.fds expand.txt 0\n");
  EXPECT_TRUE(longest.out.ends_with("Can't open file " + std::string(80, 'n') + "...\n"))
      << longest.out;
  const outcome longer = expand(std::string(4097, 'n') + " out.fds expand.txt 0\n");
  EXPECT_TRUE(
      longer.out.ends_with("An answer is longer than 4096 bytes, the longest path the "
                           "system accepts\n"));
}

// Names are UTF-8 on every system: the Windows build takes them so too,
// whatever its code page.
TEST_F(Failures, NamesAreTakenAsUtf8) {
  write_file(dir_ / fs::path(u8"\u00e9.fds"),
             build_image({test_support::large_three_files()}, false));
  write_file(dir_ / fs::path(u8"l\u00efste.txt"), kList);
  const outcome r = expand("\xc3\xa9.fds \xe6\x97\xa5\xe6\x9c\xac_exp.fds l\xc3\xafste.txt 0\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / fs::path(u8"\u65e5\u672c_exp.fds")));
  const outcome missing = expand("\xc3\xa9t\xc3\xa9.fds out.fds expand.txt 0\n");
  EXPECT_TRUE(missing.out.ends_with("Can't open file \\xc3\\xa9t\\xc3\\xa9.fds\n")) << missing.out;
}

// Ctrl-C in the middle of a run, here while the run waits on a standard
// output nobody reads, leaves nothing behind: no copy, no temporary file, not
// even under Windows, where a file still open cannot simply be removed.
TEST_F(Failures, InterruptedMidRunLeavesNothing) {
  // 16 sides of 255 empty files, every one listed: some 80 KiB of console
  // lines, more than a pipe holds, so the run stops in its middle.
  side_fixture side;
  for (int i = 0; i < 255; ++i) side.files.push_back(make_file(static_cast<std::uint8_t>(i), 0));
  write_file(dir_ / "many.fds", build_image(std::vector<side_fixture>(16, side), false));
  std::string list;
  for (int s = 1; s <= 16; ++s) {
    if (s == 9) continue;  // ";9" heads side 9 and ends the search: it goes last
    list += ';';
    list += static_cast<char>('0' + s);
    list += "\r\n";
    for (int i = 0; i < 255; ++i) {
      char entry[16];
      std::snprintf(entry, sizeof entry, "%x,1\r\n", i);  // every file grows by a byte
      list += entry;
    }
  }
  write_file(dir_ / "expand.txt", list + ";9\r\n");
  write_file(root_ / "answers", "many.fds many_exp.fds expand.txt 0\n");
  const std::string command =
      std::string("exec ") + (other_expander() ? other_expander() : "'" + exe_.string() + "'");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, as a console's foreground job is
    const int in = open((root_ / "answers").c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(out[1], 1);
    close(out[0]);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  EXPECT_TRUE(test_support::eventually([&] { return test_support::writes_copy(child, dir_); }));
  kill(-child, SIGINT);
  char drain[4096];
  while (read(out[0], drain, sizeof drain) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!other_expander()) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  }
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"many.fds", "expand.txt"}));
}

}  // namespace
