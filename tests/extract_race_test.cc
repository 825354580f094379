// fdsinfo --extract against what else runs meanwhile: a signal while the
// files are written, a second extraction into the same folder, and links
// planted at the folder's name between the check and the move.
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

class ExtractRaces : public test_support::extraction_test {};

// Ctrl-C, a hang-up, a termination or Ctrl-\ while the files are written:
// the temporary folder goes, and the shell sees the signal. strace holds the
// second file's write back until the signal is there.
TEST_F(ExtractRaces, ASignalRemovesTheTemporaryFolderAndEndsTheRun) {
  SKIP_WHERE_STRACE_CANNOT_RUN();
  write_file(dir_ / "game.fds", two_sides());
  const auto before = tree(dir_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t traced =
        start_traced("write:delay_enter=500000:when=2", "game.fds", "files", "run");
    ASSERT_TRUE(test_support::eventually([&] { return filling(); }));
    // The process strace runs, from the list of its children.
    const std::string pid = std::to_string(traced);
    const bytes children = read_file("/proc/" + pid + "/task/" + pid + "/children");
    const pid_t extracting = std::atoi(std::string(children.begin(), children.end()).c_str());
    ASSERT_GT(extracting, 0);
    ASSERT_EQ(kill(extracting, signal), 0);
    const int status = wait_for(traced);
    ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << text_of("run.err");
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(text_of("run.out"), "");
    EXPECT_EQ(tree(dir_), before);
  }
}

// A folder that holds an extraction takes no other, and two extractions
// into one new folder at once leave the files of one of them, whole: the
// other is refused.
TEST_F(ExtractRaces, TwoExtractionsCannotMixInOneFolder) {
  write_file(dir_ / "a.fds", two_sides());
  write_file(dir_ / "b.fds", build_image({test_support::large_three_files()}, false));
  ASSERT_EQ(fdsinfo("--extract a.fds files-a").status, 0);
  ASSERT_EQ(fdsinfo("--extract b.fds files-b").status, 0);
  const auto a_files = contents(dir_ / "files-a");
  const auto b_files = contents(dir_ / "files-b");
  ASSERT_NE(a_files, b_files);
  const outcome again = fdsinfo("--extract b.fds files-a");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "fdsinfo: Folder files-a is not empty: the files go into a new or empty folder\n");
  EXPECT_EQ(contents(dir_ / "files-a"), a_files);

  if (other_fdsinfo()) return;
#if defined(__SANITIZE_ADDRESS__)
  return;  // the sanitizers do not run under ptrace
#endif
  // Both find the folder missing, then wait before they make anything.
  const std::string hold = "mkdir,mkdirat:delay_enter=300000:when=1";
  const pid_t a = start_traced(hold, "a.fds", "files", "a");
  const pid_t b = start_traced(hold, "b.fds", "files", "b");
  const int a_status = wait_for(a);
  const int b_status = wait_for(b);
  ASSERT_TRUE(WIFEXITED(a_status) && WIFEXITED(b_status));
  const bool a_won = WEXITSTATUS(a_status) == 0;
  EXPECT_EQ(WEXITSTATUS(a_won ? b_status : a_status), 1);
  EXPECT_EQ(text_of(a_won ? "b.err" : "a.err"),
            "fdsinfo: Folder files is not empty: the files go into a new or empty folder\n");
  EXPECT_EQ(text_of(a_won ? "a.out" : "b.out"),
            a_won ? "Wrote 6 files into files\n" : "Wrote 3 files into files\n");
  EXPECT_EQ(contents(dir_ / "files"), a_won ? a_files : b_files);
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

// Whatever is planted at the folder's name between the check and the move,
// a folder holding a link where a file will go, or a link in place of the
// empty folder, nothing is written through it: the move is refused and the
// link's target untouched. strace holds the run back after the check.
TEST_F(ExtractRaces, NothingPlantedAfterTheCheckIsWrittenThrough) {
  SKIP_WHERE_STRACE_CANNOT_RUN();
  write_file(dir_ / "game.fds", two_sides());
  write_file(dir_ / "secret", "root's own");
  fs::create_directory(dir_ / "elsewhere");
  struct {
    const char* comment;
    bool empty_folder_first;  // an empty folder stands at the name at the check
    std::function<void()> plant;
    std::string message;
  } cases[] = {
      {"a folder with a link where a file goes", false,
       [&] {
         fs::create_directories(dir_ / "files/side1");
         fs::create_symlink(dir_ / "secret", dir_ / "files/side1/00-FILE0___.bin");
       },
       "fdsinfo: Folder files is not empty: the files go into a new or empty folder\n"},
      {"a link to another folder in place of the empty folder", true,
       [&] {
         fs::remove(dir_ / "files");
         fs::create_symlink("elsewhere", dir_ / "files");
       },
       "fdsinfo: Can't write the files into files: it is not a folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    fs::remove_all(dir_ / "files");
    if (c.empty_folder_first) fs::create_directory(dir_ / "files");
    // The second folder made is side 1's, in the temporary folder.
    const pid_t traced =
        start_traced("mkdirat:delay_enter=500000:when=2", "game.fds", "files", "run");
    ASSERT_TRUE(test_support::eventually([&] { return test_support::holds_temporary(dir_); }));
    c.plant();
    const auto planted = tree(dir_);
    const int status = wait_for(traced);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text_of("run.err"), c.message);
    EXPECT_EQ(read_file(dir_ / "secret"), test_support::bytes_of("root's own"));
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
    std::set<std::string> left = planted;
    std::erase_if(left, [](const std::string& name) { return name.starts_with(".fdsinfo-"); });
    EXPECT_EQ(tree(dir_), left);
  }
}

}  // namespace
