// The built expander ended in every way but a clean finish: signals at any
// moment, an output nobody reads, inputs too large or endless, memory that
// runs out; and the names and modes of the copy it leaves. Unix only: signals,
// pipes, limits, links and owners.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/command_test.h"
#include "tests/support/expansion_check.h"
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

constexpr char kList[] = ";2\r\n1,3000\r\n;9\r\n";
constexpr char kOlder[] = "an older copy";

class BadEndings : public test_support::command_test {
 protected:
  void SetUp() override {
    command_test::SetUp();
    // Side 1 has no files, so the copy is under way when side 2 opens the list.
    write_file(dir_ / "game.fds",
               build_image({side_fixture{}, test_support::large_three_files()}, false));
    write_file(dir_ / "out.fds", kOlder);
  }

  // The folder holds what it held before the run, and the older copy its bytes.
  void expect_untouched(const std::set<std::string>& before) {
    EXPECT_EQ(names_in(dir_), before);
    EXPECT_EQ(read_file(dir_ / "out.fds"), bytes(kOlder, kOlder + sizeof kOlder - 1));
  }

  // Starts the expander in dir_ with the given descriptors as its standard
  // input and output (-1: closed), standard error to root_/stderr.
  pid_t start(int in, int out) {
    const pid_t child = fork();
    if (child == 0) {
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave a core file
      const int err = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      if (in >= 0) dup2(in, 0);
      if (out >= 0) {
        dup2(out, 1);
      } else {
        close(1);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execl(EXPANDER_PATH, EXPANDER_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    return child;
  }

  // Starts a run, lets it get to the dialogue or, its answers given, to
  // writing its copy while it waits on the list (a pipe nobody writes to),
  // ends it with `signal`, and checks that it ended so and left the folder
  // as it was.
  void end_by_signal(int signal, bool in_dialogue, const std::set<std::string>& before) {
    int answers[2];
    ASSERT_EQ(pipe(answers), 0);
    const int out = open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t child = start(answers[0], out);
    close(answers[0]);
    close(out);
    if (in_dialogue) {
      EXPECT_TRUE(test_support::eventually([&] {
        const bytes shown = read_file(root_ / "stdout");
        return std::string(shown.begin(), shown.end()).ends_with("Original game file:");
      }));
    } else {
      const std::string reply = "game.fds out.fds list.fifo 0\n";
      EXPECT_EQ(write(answers[1], reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      EXPECT_TRUE(test_support::eventually([&] { return test_support::writes_copy(child, dir_); }));
    }
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    close(answers[1]);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    expect_untouched(before);
  }
};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// And those it cannot catch, or does not: they end it where it stands.
constexpr int kUncaught[] = {SIGKILL, SIGALRM, SIGXCPU};

// Waiting for an answer, or in the middle of the run waiting for a list that
// is a pipe: the temporary copy goes, and the shell sees the signal.
TEST_F(BadEndings, SignalsRemoveTheTemporaryCopyAndEndTheRunAsTheyWould) {
  ASSERT_EQ(mkfifo((dir_ / "list.fifo").c_str(), 0600), 0);
  const auto before = names_in(dir_);
  for (const int signal : kSignals) {
    for (const bool in_dialogue : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(signal)) +
                   (in_dialogue ? " in the dialogue" : " mid-run"));
      end_by_signal(signal, in_dialogue, before);
    }
  }
}

// A signal no handler sees leaves nothing either: the copy has no name
// until the run is complete.
TEST_F(BadEndings, SignalsTheRunCannotCatchLeaveNothingBehind) {
  ASSERT_EQ(mkfifo((dir_ / "list.fifo").c_str(), 0600), 0);
  const auto before = names_in(dir_);
  for (const int signal : kUncaught) {
    SCOPED_TRACE(strsignal(signal));
    end_by_signal(signal, false, before);
  }
}

// At the pause the terminal is in a mode of its own; however the pause ends,
// the terminal gets its mode back.
TEST_F(BadEndings, SignalsAtThePauseGiveTheTerminalItsModeBack) {
  write_file(dir_ / "expand.txt", kList);
  struct {
    const char* comment;
    const char* key;  // typed at the pause; none: the signal is sent
    int signal;
  } cases[] = {
      {"Ctrl-C", "\x03", SIGINT},
      {"Ctrl-\\", "\x1c", SIGQUIT},
      {"kill", nullptr, SIGTERM},
      {"hang-up", nullptr, SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    test_support::terminal_session terminal(EXPANDER_PATH, dir_);
    terminal.type("game.fds out.fds expand.txt 0\n");
    ASSERT_TRUE(terminal.read_until("Press any key to continue . . . ")) << terminal.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the pause sets its mode
    EXPECT_FALSE(terminal.mode().c_lflag & ICANON);
    if (c.key) {
      terminal.type(c.key);
    } else {
      kill(terminal.pid(), c.signal);
    }
    const int status = terminal.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_TRUE(terminal.mode().c_lflag & ICANON);
    EXPECT_TRUE(terminal.mode().c_lflag & ECHO);
    EXPECT_TRUE(fs::exists(dir_ / "out.fds"));
  }
}

// Standard output that fails (its reader gone, a full disk, closed) fails the
// run: status 1, one line on standard error, and no copy.
TEST_F(BadEndings, FailedStandardOutputFailsTheRunWithoutACopy) {
  write_file(dir_ / "expand.txt", kList);
  write_file(root_ / "answers", "game.fds out.fds expand.txt 1\n");
  const auto before = names_in(dir_);
  for (const char* output : {"a pipe nobody reads", "/dev/full", "closed"}) {
    SCOPED_TRACE(output);
    const int in = open((root_ / "answers").c_str(), O_RDONLY);
    int out = -1;
    int unread[2] = {-1, -1};
    if (output[0] == '/') {
      out = open(output, O_WRONLY);
    } else if (output[0] == 'a') {
      ASSERT_EQ(pipe(unread), 0);
      close(unread[0]);
      out = unread[1];
    }
    const pid_t child = start(in, out);
    close(in);
    if (out >= 0) close(out);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const bytes err = read_file(root_ / "stderr");
    EXPECT_EQ(std::string(err.begin(), err.end()), "expander: Can't write to standard output\n");
    expect_untouched(before);
  }
}

// Inputs too large are refused from their size before any byte is read;
// endless ones once they pass what is held of them.
TEST_F(BadEndings, LargeAndEndlessInputsAreRefusedInOneLine) {
  write_file(dir_ / "expand.txt", kList);
  {
    std::ofstream(dir_ / "huge.fds").close();
    fs::resize_file(dir_ / "huge.fds", std::uintmax_t{5} << 30);  // sparse
    std::ofstream(dir_ / "huge.txt").close();
    fs::resize_file(dir_ / "huge.txt", (std::uintmax_t{64} << 20) + 1);
  }
  const auto before = names_in(dir_);
  struct {
    const char* answers;
    const char* last_line;
  } cases[] = {
      {"huge.fds out.fds expand.txt", "File huge.fds is too large: over 4 GiB"},
      {"game.fds out.fds huge.txt", "File huge.txt is too large: over 64 MiB"},
      {"/dev/zero out.fds expand.txt", "File /dev/zero is too large: over 256 MiB"},
      {"game.fds out.fds /dev/zero", "File /dev/zero is too large: over 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    const outcome r = run("'" EXPANDER_PATH "'", c.answers);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(std::string(c.last_line) + "\n")) << r.out;
    expect_untouched(before);
  }
}

TEST_F(BadEndings, RunningOutOfMemoryIsOneLineAndNoCopy) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  std::string list = ";2\r\n";
  while (list.size() < (std::size_t{40} << 20)) list += "1,3000\r\n";
  write_file(dir_ / "expand.txt", list);
  const auto before = names_in(dir_);
  const outcome r = run("ulimit -v 30000 && '" EXPANDER_PATH "'", "game.fds out.fds expand.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Out of memory: the run needs more than it may have\n")) << r.out;
  EXPECT_EQ(r.err, "");
  expect_untouched(before);
}

// Every name the file system takes works as the copy's name; a link is
// written through to the file it names, whether that exists yet or not.
TEST_F(BadEndings, CopyNamesLongOrLinked) {
  write_file(dir_ / "expand.txt", kList);
  const std::string longest(255, 'n');
  fs::create_directory(dir_ / "real");
  fs::create_symlink("real/new.fds", dir_ / "dangling.fds");
  fs::create_symlink("missing/new.fds", dir_ / "nowhere.fds");
  const outcome long_name = run("'" EXPANDER_PATH "'", "game.fds " + longest + " expand.txt");
  EXPECT_EQ(long_name.status, 0) << long_name.out;
  EXPECT_EQ(fs::file_size(dir_ / longest), 2u * 65500);

  const outcome dangling = run("'" EXPANDER_PATH "'", "game.fds dangling.fds expand.txt");
  EXPECT_EQ(dangling.status, 0) << dangling.out;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "dangling.fds")));
  EXPECT_EQ(fs::file_size(dir_ / "real" / "new.fds"), 2u * 65500);
  EXPECT_EQ(names_in(dir_ / "real"), std::set<std::string>{"new.fds"});

  const outcome nowhere = run("'" EXPANDER_PATH "'", "game.fds nowhere.fds expand.txt");
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_TRUE(nowhere.out.ends_with("Can't open file nowhere.fds\n")) << nowhere.out;
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

// The copy is never readable by more users than the file it replaces, and
// keeps that file's owner where the run may give it.
TEST_F(BadEndings, CopyTakesTheModeAndOwnerOfTheFileItReplaces) {
  write_file(dir_ / "expand.txt", kList);
  const auto mode_of = [this](const char* name) {
    struct stat st {};
    stat((dir_ / name).c_str(), &st);
    return st.st_mode & 07777;
  };
  fs::remove(dir_ / "out.fds");
  EXPECT_EQ(run("umask 077 && '" EXPANDER_PATH "'", "game.fds new.fds expand.txt").status, 0);
  EXPECT_EQ(mode_of("new.fds"), 0600u);
  EXPECT_EQ(run("umask 022 && '" EXPANDER_PATH "'", "game.fds other.fds expand.txt").status, 0);
  EXPECT_EQ(mode_of("other.fds"), 0644u);

  write_file(dir_ / "older.fds", kOlder);
  chmod((dir_ / "older.fds").c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir_ / "older.fds").c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(run("umask 000 && '" EXPANDER_PATH "'", "game.fds older.fds expand.txt").status, 0);
  EXPECT_EQ(mode_of("older.fds"), 0640u);
  EXPECT_EQ(fs::file_size(dir_ / "older.fds"), 2u * 65500);
  if (root) {
    struct stat st {};
    stat((dir_ / "older.fds").c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

// Run by root with a copy name in a folder anyone may write to and that is
// sticky (as /tmp is), a link there that another user planted is not
// followed: the kernel would not follow it either. One of root's own is.
TEST_F(BadEndings, LinksPlantedByAnotherUserAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as another user";
  const fs::path open_folder = dir_ / "shared";
  fs::create_directory(open_folder);
  ASSERT_EQ(chmod(open_folder.c_str(), 01777), 0);
  write_file(dir_ / "secret", "root's own");
  write_file(dir_ / "expand.txt", ";2\r\n1,2200\r\n;9\r\n");
  const uid_t other = 65534;  // nobody
  struct {
    const char* link;
    fs::path target;
  } planted[] = {
      {"game_exp.fds", dir_ / "secret"},
      {"dangling.fds", dir_ / "created-by-root"},
  };
  for (const auto& p : planted) {
    SCOPED_TRACE(p.link);
    const fs::path link = open_folder / p.link;
    fs::create_symlink(p.target, link);
    ASSERT_EQ(lchown(link.c_str(), other, other), 0);
    const outcome r =
        run("'" EXPANDER_PATH "'", "game.fds shared/" + std::string(p.link) + " expand.txt 0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Can't write the copy through the link shared/" +
                                std::string(p.link) +
                                ": it belongs to another user, in a folder anyone may write "
                                "to\n"))
        << r.out;
  }
  EXPECT_EQ(read_file(dir_ / "secret"), test_support::bytes_of("root's own"));
  EXPECT_FALSE(fs::exists(dir_ / "created-by-root"));
  // Root's own link in the same folder is followed.
  fs::create_symlink(dir_ / "mine.fds", open_folder / "mine.fds");
  const outcome mine = run("'" EXPANDER_PATH "'", "game.fds shared/mine.fds expand.txt 0\n");
  EXPECT_EQ(mine.status, 0) << mine.out;
  EXPECT_TRUE(fs::exists(dir_ / "mine.fds"));
}

}  // namespace
