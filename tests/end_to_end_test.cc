// The built expander run as a user runs it: in a folder of its own, answers
// piped in or typed at a terminal, console bytes, exit status and files
// compared.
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
using test_support::side_spec;
using test_support::write_file;

using test_support::kPrompts;

// The environment variable EXPANDER_COMMAND, when set, is the command that
// runs the expander instead of the one built here: the Windows build under
// Wine, for one. Its console lines may end with CR LF, and its pause, the
// command interpreter's own, prints a prompt even when nobody is there to
// answer it; both are taken off before the output is compared.
const char* other_expander() { return std::getenv("EXPANDER_COMMAND"); }

#define SKIP_FOR_OTHER_EXPANDERS(why) \
  if (other_expander()) GTEST_SKIP() << "not for EXPANDER_COMMAND: " << why

// strace makes a system call of the expander fail at a chosen moment; it
// traces no other expander, and the sanitizers do not run under ptrace.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_STRACE_CANNOT_RUN() GTEST_SKIP() << "the sanitizers do not run under ptrace"
#else
#define SKIP_WHERE_STRACE_CANNOT_RUN() SKIP_FOR_OTHER_EXPANDERS("strace")
#endif

class EndToEnd : public test_support::command_test {
 protected:
  // Runs the expander in the work folder with `input` on its standard input;
  // `prefix` goes in front of the command: a ulimit, or a change of user.
  outcome expand(std::string_view input, const std::string& prefix = "") {
    if (!other_expander()) return run(prefix + " '" + exe_.string() + "'", input);
    outcome r = run(prefix + " " + other_expander(), input);
    for (std::size_t at; (at = r.out.find("\r\n")) != std::string::npos;) r.out.erase(at, 1);
    for (std::size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
    const std::size_t last_line = r.out.rfind('\n') + 1;  // 0 when there is none
    if (r.out.compare(last_line, 13, "Press any key") == 0) r.out.resize(last_line);
    return r;
  }

  fs::path exe_ = EXPANDER_PATH;
};

constexpr char kList[] = ";1\r\n2,1A00\r\n;9\r\n";

TEST_F(EndToEnd, TypicalRunWritesTheExpandedCopy) {
  const bytes source =
      build_image({test_support::large_three_files(), test_support::large_three_files()}, false);
  write_file(dir_ / "game.fds", source);
  write_file(dir_ / "expand.txt", kList);
  const outcome r = expand("game.fds\ngame_exp.fds\nexpand.txt\n1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kPrompts) +
                       "1ffb8\nNo header found.\nDisks left:2\n"
                       "ID FOUND:2 Size:1a00\n"
                       "DONE ALL FILES ON ONE SIDE.\nDONE ALL FILES ON ONE SIDE.\n"
                       "Original game expanded.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test_support::check_expansion(source, true, {{{1, 2}, 0x1A00}},
                                          read_file(dir_ / "game_exp.fds")),
            "");
  EXPECT_EQ(read_file(dir_ / "game.fds"), source);
  const std::set<std::string> names = {"game.fds", "expand.txt", "game_exp.fds"};
  EXPECT_EQ(names_in(dir_), names);  // nothing temporary is left behind
}

// --help and --version answer and end; any other argument is ignored.
// An image of many megabytes goes through the windows the source is read in
// and the writes the copy goes out in: sides kept as they are, sides that
// change, a stray block code, a header the copy gets; each copy must be the
// one the builder's description gives.
TEST_F(EndToEnd, LargeImagesAreCopiedExactlyAcrossReadsAndWrites) {
  std::vector<side_spec> sides;
  test_support::listed_sizes sizes;
  std::string list;
  for (int side = 1; side <= 70; ++side) {
    side_spec built;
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

// A list that does less than it seems to mean still expands, with status 0
// and standard output the dialogue's own; each of its problems, as fdsinfo
// --check names them, is a warning on standard error. A clean list gives none.
TEST_F(EndToEnd, ListsThatDoNothingAreNamedOnStandardError) {
  write_file(
      dir_ / "game.fds",
      build_image({test_support::large_three_files(), test_support::large_three_files()}, false));
  std::string utf16 = "\xff\xfe";
  for (const char c : std::string(kList)) utf16 += std::string(1, c) + '\0';
  struct {
    const char* comment;
    std::string list;
    std::string warnings;  // each behind "expander: warning: "
  } cases[] = {
      {"a clean list", kList, ""},
      {"a section for a side the image lacks", ";1\r\n2,1A00\r\n;3\r\n0,10\r\n;9\r\n",
       "line 4: file 0, size 10 (16): not used: its section (line 3 \";3\") is for side 3, which "
       "the image lacks (it has 2 sides)\n"},
      {"an entry before the first header", "0,10\r\n;1\r\n2,1A00\r\n;9\r\n",
       "line 1 \"0,10\" is read as a section header, not an entry: the list must start with a "
       "section header such as ;1\n"},
      {"a blank between ';' and the side", "; 1\r\n2,1A00\r\n;9\r\n",
       "line 2: file 2, size 1a00 (6656): not used: its section header, line 1 \"; 1\", names no "
       "side: the side's digit must follow ';' directly, as in ;1\n"
       "the list names no file of this image\n"},
      {"an index beyond the file count", ";1\r\n9,1A00\r\n;9\r\n",
       "line 2: side 1, file 9, size 1a00 (6656): not used: side 1 has 3 counted files (indexes 0 "
       "to 2)\nthe list grows no file\n"},
      {"a list saved as UTF-16", utf16,
       "the list is UTF-16 text: the expander reads it byte by byte and finds no entry in it; "
       "save it as plain ASCII text\nthe list names no file of this image\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    write_file(dir_ / "expand.txt", c.list);
    const outcome r = expand("game.fds out.fds expand.txt 0");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("DONE ALL FILES ON ONE SIDE.\nOriginal game expanded.\n"));
    std::string want;
    for (std::size_t start = 0; start < c.warnings.size();) {
      const std::size_t end = c.warnings.find('\n', start) + 1;
      want += "expander: warning: " + c.warnings.substr(start, end - start);
      start = end;
    }
    if (!want.empty()) want += "expander: warning: fdsinfo --check expand.txt game.fds says more\n";
    EXPECT_EQ(r.err, want);
  }
}

// Someone writes to the source while the run waits on its list (a pipe): the
// copy would be an expansion of neither file, so there is none. The source is
// longer than the run reads at first, so a cut one is found cut as it is read.
TEST_F(EndToEnd, ASourceChangedDuringTheRunGivesNoCopy) {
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
    write_file(dir_ / "game.fds", build_image(std::vector<test_support::side_spec>(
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
TEST_F(EndToEnd, LateFailuresLeaveTheOlderCopyAndSaySo) {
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
TEST_F(EndToEnd, AFullDiskSaysSoAndLeavesTheOlderCopy) {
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
TEST_F(EndToEnd, AnInputThatFailsIsNoEndOfInput) {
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
TEST_F(EndToEnd, NamesAreTakenAsUtf8) {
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
TEST_F(EndToEnd, InterruptedMidRunLeavesNothing) {
  // 16 sides of 255 empty files, every one listed: some 80 KiB of console
  // lines, more than a pipe holds, so the run stops in its middle.
  side_spec side;
  for (int i = 0; i < 255; ++i) side.files.push_back(make_file(static_cast<std::uint8_t>(i), 0));
  write_file(dir_ / "many.fds", build_image(std::vector<side_spec>(16, side), false));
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

// A name is shown as a line of a list is: an escape sequence in it never
// reaches the terminal. And a failure says what it is: a read error of the
// source is no "can't open".
TEST_F(EndToEnd, NamesAreShownSafelyAndFailuresByTheirReason) {
  const outcome escaped = expand("\x1b[2J\x1b[31mnone.fds out.fds expand.txt 0\n");
  EXPECT_EQ(escaped.status, 1);
  EXPECT_TRUE(escaped.out.ends_with("Can't open file \\x1b[2J\\x1b[31mnone.fds\n")) << escaped.out;
  SKIP_WHERE_STRACE_CANNOT_RUN();
  write_file(dir_ / "game.fds", build_image({test_support::large_three_files()}, false));
  write_file(dir_ / "expand.txt", kList);
  const outcome failed =
      expand("game.fds out.fds expand.txt 0", "strace -o /dev/null -e inject=pread64:error=EIO");
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.out.ends_with("Can't read file game.fds: Input/output error\n")) << failed.out;
  EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
}

TEST_F(EndToEnd, HelpAndVersion) {
  const std::string program = other_expander() ? other_expander() : "'" + exe_.string() + "'";
  for (const char* option : {"--help", "-h"}) {
    const outcome help = run(program + " " + option, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: expander"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("fdsinfo --check LIST IMAGE"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("man expander"), std::string::npos) << help.out;
  }
  const outcome version = run(program + " --version", "");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("expander ")) << version.out;
}

// The expander as a plain command: the same expansion, without prompts or a
// pause; standard output is what the dialogue prints after its prompts.
TEST_F(EndToEnd, ThePlainCommandLineExpandsAsTheDialogueDoes) {
  const std::string program = other_expander() ? other_expander() : "'" + exe_.string() + "'";
  const bytes source = build_image({test_support::large_three_files()}, true);
  write_file(dir_ / "game.fds", source);
  write_file(dir_ / "expand.txt", kList);
  struct {
    const char* options;
    const char* answer;  // the dialogue's fourth answer that gives the same copy
  } cases[] = {{"", "0"}, {"--header ", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const outcome dialogue = expand(std::string("game.fds by_dialogue.fds expand.txt ") + c.answer);
    outcome plain = run(program + " " + c.options + "game.fds plain.fds expand.txt", "");
    std::erase(plain.out, '\r');
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(std::string(kPrompts) + plain.out, dialogue.out);
    EXPECT_EQ(read_file(dir_ / "plain.fds"), read_file(dir_ / "by_dialogue.fds"));
  }
  // --no-header leaves the header out even when the source has one.
  const outcome bare = run(program + " --no-header game.fds bare.fds expand.txt", "");
  EXPECT_EQ(bare.status, 0);
  const bytes with_header = read_file(dir_ / "plain.fds");
  EXPECT_EQ(read_file(dir_ / "bare.fds"), bytes(with_header.begin() + 16, with_header.end()));
  // A refusal is the dialogue's, status and line.
  const outcome refused = run(program + " game.fds out.fds missing.txt", "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("Can't open file missing.txt"), std::string::npos) << refused.out;
  // Usage mistakes: the usage on standard error, status 2, nothing written.
  for (const char* wrong : {"game.fds out.fds", "game.fds out.fds expand.txt extra",
                            "--header --no-header game.fds out.fds expand.txt",
                            "--frobnicate game.fds out.fds expand.txt"}) {
    SCOPED_TRACE(wrong);
    outcome r = run(program + " " + wrong, "");
    std::erase(r.err, '\r');
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("usage: expander [--header | --no-header] SOURCE COPY LIST\n"))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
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
  side_spec overfull;
  overfull.files = {make_file(0, 0x8000), make_file(1, 0x7000)};
  const bytes good =
      build_image({test_support::large_three_files(), test_support::large_three_files()}, false);
  side_spec full;  // one file that fills the side to its last byte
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
      {"source too short", bytes(5, 'F'), kList, "game.fds out.fds expand.txt",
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

// The real homebrew images beside the project: two whole headered sides with a
// file count one above their real files, a side that stops after its last
// file, with and without its header, and a side 16 bytes short whose header
// only the first byte shows.
TEST_F(EndToEnd, RealImagesExpand) {
  SHARED_IMAGES_OR_SKIP(images);
  const bytes template_image = read_file(images / "famistudio-fds-template.fds");
  ASSERT_EQ(template_image.size(), 16400u);
  write_file(dir_ / "headerless.fds", bytes(template_image.begin() + 16, template_image.end()));
  const std::string grow_six =
      ";1\r\n0,1500\r\n1,200\r\n2,10\r\n3,1000\r\n4,1000\r\n5,100\r\n;9\r\n";
  const std::string six_found =
      "ID FOUND:0 Size:1500\nID FOUND:1 Size:200\nID FOUND:2 Size:10\nID FOUND:3 Size:1000\n"
      "ID FOUND:4 Size:1000\nID FOUND:5 Size:100\n";
  const test_support::listed_sizes six = {{{1, 0}, 0x1500}, {{1, 1}, 0x200},  {{1, 2}, 0x10},
                                          {{1, 3}, 0x1000}, {{1, 4}, 0x1000}, {{1, 5}, 0x100}};
  struct {
    std::string path;
    std::string list;
    test_support::listed_sizes sizes;
    std::string lines;  // from the length line on
    std::size_t copy_size;
  } cases[] = {
      {(images / "ca65-example.fds").string(),
       ";1\r\n0,1000\r\n1,200\r\n;9\r\n",
       {{{1, 0}, 0x1000}, {{1, 1}, 0x200}},
       "ffec\nHeader found.\nDisks left:1\nID FOUND:0 Size:1000\nID FOUND:1 Size:200\n",
       65516},
      {(images / "audio-test-db.fds").string(),
       ";1\r\n0,1000\r\n1,200\r\n;9\r\n",
       {{{1, 0}, 0x1000}, {{1, 1}, 0x200}},
       "ffec\nHeader found.\nDisks left:1\nID FOUND:0 Size:1000\nID FOUND:1 Size:200\n",
       65516},
      {(images / "famistudio-fds-template.fds").string(), grow_six, six,
       "4010\nHeader found.\nDisks left:1\n" + six_found, 16 + 65500},
      {"headerless.fds", grow_six, six, "4000\nHeader found.\nDisks left:1\n" + six_found, 65500},
      {(images / "famistudio-fds-patched.fds").string(),
       ";1\r\n6,300\r\n;9\r\n",
       {{{1, 6}, 0x300}},
       "ffdc\nNo header found.\nDisks left:1\nID FOUND:6 Size:300\n",
       16 + 65500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    write_file(dir_ / "expand.txt", c.list);
    const outcome r = expand(c.path + " out.fds expand.txt 0");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, std::string(kPrompts) + c.lines +
                         "DONE ALL FILES ON ONE SIDE.\nOriginal game expanded.\n");
    const bytes copy = read_file(dir_ / "out.fds");
    EXPECT_EQ(copy.size(), c.copy_size);
    const fs::path source = c.path.starts_with("/") ? fs::path(c.path) : dir_ / c.path;
    EXPECT_EQ(test_support::check_expansion(read_file(source), false, c.sizes, copy), "");
  }
}

// A last side that stops after its files is expanded and padded like every
// other; bytes behind the sides that do not begin a side stay ignored.
// A sound driver's songs stand behind the counted files as whole file
// blocks: the copy carries them along, moved up by the growth before them.
TEST_F(EndToEnd, FilesBehindTheCountedFilesAreCarriedAlong) {
  SHARED_IMAGES_OR_SKIP(images);
  const fs::path patched = images / "famistudio-fds-patched.fds";
  const bytes source = read_file(patched);
  // The side starts at 16 (its first byte is "F"); SONG0 and SONG1 lie from
  // side offset 3787 to 3a8a, behind file 6 (DPCM, 222 bytes).
  const std::size_t songs = 16 + 0x3787;
  const std::size_t songs_end = 16 + 0x3a8a;
  write_file(dir_ / "expand.txt", ";1\r\n6,300\r\n;9\r\n");
  const outcome r = expand(patched.string() + " out.fds expand.txt 0");
  ASSERT_EQ(r.status, 0) << r.out;
  const bytes copy = read_file(dir_ / "out.fds");
  ASSERT_EQ(copy.size(), 16u + 65500);
  const std::size_t moved = songs + (0x300 - 0x222);
  EXPECT_TRUE(std::equal(source.begin() + songs, source.begin() + songs_end, copy.begin() + moved));
  EXPECT_TRUE(std::all_of(copy.begin() + moved + (songs_end - songs), copy.end(),
                          [](std::uint8_t b) { return b == 0; }));

  // Growing a file by the room the counted files leave, less what the songs
  // take, is refused, naming them.
  write_file(dir_ / "expand.txt", ";1\r\n3,D5A8\r\n;9\r\n");
  const outcome refused = expand(patched.string() + " out2.fds expand.txt 0");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.ends_with(
      "ID FOUND:3 Size:d5a8\nSide 1 does not fit: its files, with the 2 files behind them it "
      "carries (SONG0..., SONG1...), need 56 (86) bytes more than a side holds, ffdc (65500) "
      "bytes\n"))
      << refused.out;
  EXPECT_FALSE(fs::exists(dir_ / "out2.fds"));
}

TEST_F(EndToEnd, ShortLastSidesArePaddedExcessBytesIgnored) {
  side_spec second;
  second.files = {make_file(0, 0x300), make_file(1, 0x80)};
  const std::size_t second_used = test_support::file_offset(second, 2);
  bytes whole_and_short = build_image({test_support::large_three_files(), second}, false);
  whole_and_short.resize(65500 + second_used);
  bytes two_and_stray = build_image({test_support::large_three_files(), second}, false);
  two_and_stray.insert(two_and_stray.end(), {1, 2, 3, 4, 5});
  bytes one_and_garbage = build_image({test_support::large_three_files()}, false);
  one_and_garbage.insert(one_and_garbage.end(), 100, 0x55);
  const std::string list = ";1\r\n0,500\r\n;2\r\n1,100\r\n;9\r\n";
  struct {
    const char* comment;
    bytes source;
    std::string lines;
    test_support::listed_sizes sizes;
  } cases[] = {
      {"a whole side, then a short one",
       whole_and_short,
       "103b8\nHeader found.\nDisks left:2\nID FOUND:0 Size:500\nDONE ALL FILES ON ONE SIDE.\n"
       "ID FOUND:1 Size:100\nDONE ALL FILES ON ONE SIDE.\n",
       {{{1, 0}, 0x500}, {{2, 1}, 0x100}}},
      {"two sides and 5 stray bytes",
       two_and_stray,
       "1ffbd\nHeader found.\nDisks left:2\nID FOUND:0 Size:500\nDONE ALL FILES ON ONE SIDE.\n"
       "ID FOUND:1 Size:100\nDONE ALL FILES ON ONE SIDE.\n",
       {{{1, 0}, 0x500}, {{2, 1}, 0x100}}},
      {"excess bytes that are not a side",
       one_and_garbage,
       "10040\nHeader found.\nDisks left:1\nID FOUND:0 Size:500\nDONE ALL FILES ON ONE SIDE.\n",
       {{{1, 0}, 0x500}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    write_file(dir_ / "game.fds", c.source);
    write_file(dir_ / "expand.txt", list);
    const outcome r = expand("game.fds out.fds expand.txt 1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, std::string(kPrompts) + c.lines + "Original game expanded.\n");
    const bytes copy = read_file(dir_ / "out.fds");
    EXPECT_EQ(test_support::check_expansion(c.source, true, c.sizes, copy), "");
    ASSERT_GE(copy.size(), 16u);
    EXPECT_EQ(bytes(copy.begin(), copy.begin() + 16),
              test_support::image_header(static_cast<int>(copy.size() / 65500)));
  }
}

// At a terminal the run ends with a prompt and waits for one key; what was
// typed ahead during the dialogue does not count, and the terminal gets its
// mode back.
TEST_F(EndToEnd, PausesForAKeyAtATerminal) {
  SKIP_FOR_OTHER_EXPANDERS("a Unix terminal");
  write_file(dir_ / "game.fds", build_image({test_support::large_three_files()}, false));
  write_file(dir_ / "expand.txt", kList);
  test_support::terminal_session terminal(EXPANDER_PATH, dir_);
  terminal.type("game.fds out.fds expand.txt 1 typed ahead\n");
  EXPECT_TRUE(terminal.read_until("Press any key to continue . . . ")) << terminal.screen();
  EXPECT_NE(terminal.screen().find("Original game expanded.\r\nPress any key"), std::string::npos)
      << terminal.screen();
  EXPECT_EQ(terminal.wait(std::chrono::milliseconds(300)), -1) << "did not wait for a key";
  terminal.type("x");
  const int status = terminal.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "no exit after the key";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(terminal.mode().c_lflag & ICANON);
  EXPECT_TRUE(terminal.mode().c_lflag & ECHO);
  EXPECT_TRUE(fs::exists(dir_ / "out.fds"));

  // A key that sends several bytes (an arrow) is one key: nothing of it is
  // left for the shell to read.
  test_support::terminal_session again(EXPANDER_PATH, dir_);
  again.type("game.fds out.fds expand.txt 1\n");
  ASSERT_TRUE(again.read_until("Press any key to continue . . . ")) << again.screen();
  again.type("\x1b[A");
  const int arrow = again.wait();
  ASSERT_TRUE(WIFEXITED(arrow)) << "no exit after the arrow key";
  EXPECT_EQ(again.unread_input(), 0);
}

}  // namespace
