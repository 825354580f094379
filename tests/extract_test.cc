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
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::build_image;
using test_support::bytes;
using test_support::names_in;
using test_support::outcome;
using test_support::read_file;
using test_support::side_spec;
using test_support::write_file;

const char* other_fdsinfo() { return std::getenv("FDSINFO_COMMAND"); }

#define SKIP_FOR_OTHER_FDSINFO(why) \
  if (other_fdsinfo()) GTEST_SKIP() << "not for FDSINFO_COMMAND: " << why

// strace widens a window or makes a system call fail; it traces no other
// fdsinfo, and the sanitizers do not run under ptrace.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_STRACE_CANNOT_RUN() GTEST_SKIP() << "the sanitizers do not run under ptrace"
#else
#define SKIP_WHERE_STRACE_CANNOT_RUN() SKIP_FOR_OTHER_FDSINFO("strace")
#endif

constexpr uid_t kNobody = 65534;

// Every name under `folder`, links not followed, each a folder's with "/"
// behind it; hidden ones (a temporary folder) included.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().lexically_relative(folder).string();
    if (!entry.is_symlink() && entry.is_directory()) name += "/";
    names.insert(name);
  }
  return names;
}

// The files under `folder` with their bytes, by their names in it.
std::map<std::string, bytes> contents(const fs::path& folder) {
  std::map<std::string, bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_symlink() && entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder).string()] = read_file(entry.path());
    }
  }
  return files;
}

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Two sides: side 1's files 40, 100 and 20 bytes, side 2's 400, 2000 and 1000.
bytes two_sides() {
  return build_image({test_support::small_three_files(), test_support::large_three_files()}, false);
}

// What --extract writes of two_sides(), by name.
std::map<std::string, bytes> two_sides_files() {
  std::map<std::string, bytes> files;
  const side_spec sides[] = {test_support::small_three_files(), test_support::large_three_files()};
  for (int side = 1; side <= 2; ++side) {
    for (const auto& file : sides[side - 1].files) {
      files["side" + std::to_string(side) + "/0" + std::to_string(file.number) + "-FILE" +
            std::to_string(file.number) + "___.bin"] = file.data;
    }
  }
  return files;
}

class Extract : public test_support::command_test {
 protected:
  // fdsinfo with `args`, `prefix` in front of it (a umask, a ulimit, strace).
  outcome fdsinfo(const std::string& args, const std::string& prefix = "") {
    const char* other = other_fdsinfo();
    outcome r = run(prefix + " " + (other ? other : "'" FDSINFO_PATH "'") + " " + args, "");
    if (other) {
      for (std::string* text : {&r.out, &r.err}) {
        for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
      }
    }
    return r;
  }

  // Starts `argv` in dir_ without waiting for it, its standard output and
  // error into root_/TAG.out and root_/TAG.err; no core file.
  pid_t start(const std::vector<std::string>& argv, const std::string& tag) {
    const pid_t child = fork();
    if (child == 0) {
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open((root_ / (tag + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((root_ / (tag + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return child;
  }

  // fdsinfo --extract IMAGE DIR under strace, which does `inject` to it.
  pid_t start_traced(const std::string& inject, const std::string& image, const std::string& folder,
                     const std::string& tag) {
    return start({"strace", "-f", "-o", "/dev/null", "-e", "inject=" + inject, FDSINFO_PATH,
                  "--extract", image, folder},
                 tag);
  }

  int wait_for(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  std::string text_of(const std::string& file) {
    const bytes text = read_file(root_ / file);
    return std::string(text.begin(), text.end());
  }

  // True when a temporary folder in dir_ holds a side folder with a file.
  bool filling() {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (!entry.path().filename().string().ends_with(".tmp")) continue;
      std::error_code ec;
      const fs::path side = entry.path() / "side1";
      if (fs::exists(side, ec) && !fs::is_empty(side, ec)) return true;
    }
    return false;
  }
};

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
      {"a file-size limit", "ulimit -f 2 &&", "game.fds",  // 1 KiB: side 2's 2000 bytes fail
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

// Ctrl-C, a hang-up, a termination or Ctrl-\ while the files are written:
// the temporary folder goes, and the shell sees the signal. strace holds the
// second file's write back until the signal is there.
TEST_F(Extract, ASignalRemovesTheTemporaryFolderAndEndsTheRun) {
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
TEST_F(Extract, TwoExtractionsCannotMixInOneFolder) {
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
TEST_F(Extract, NothingPlantedAfterTheCheckIsWrittenThrough) {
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
