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

// Every file of a full side listed: the lookups' lines, some 5 KB of them,
// come out whole and in order, and every file grows.
TEST_F(EndToEnd, AFullSideListedFileByFileShowsEveryLookup) {
  side_fixture side;
  for (int i = 0; i < 255; ++i) side.files.push_back(make_file(static_cast<std::uint8_t>(i), 16));
  const bytes source = build_image({side}, false);
  write_file(dir_ / "game.fds", source);
  std::ostringstream list, found;
  list << ";1\r\n";
  test_support::listed_sizes sizes;
  for (int i = 0; i < 255; ++i) {
    list << std::hex << i << ",20\r\n";
    found << "ID FOUND:" << std::hex << i << " Size:20\n";
    sizes[{1, i}] = 0x20;
  }
  write_file(dir_ / "expand.txt", list.str() + ";9\r\n");
  const outcome r = expand("game.fds\ngame_exp.fds\nexpand.txt\n1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kPrompts) + "ffdc\nNo header found.\nDisks left:1\n" + found.str() +
                       "DONE ALL FILES ON ONE SIDE.\nOriginal game expanded.\n");
  EXPECT_EQ(test_support::check_expansion(source, true, sizes, read_file(dir_ / "game_exp.fds")),
            "");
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
      {"an entry repeated", ";1\r\n2,1A00\r\n2,10\r\n;9\r\n",
       "line 3: side 1, file 2, size 10 (16): not used: it repeats file 2 of line 2; the first "
       "entry counts\n"},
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

// --help and --version answer and end.
TEST_F(EndToEnd, HelpAndVersion) {
  const std::string program = other_expander() ? other_expander() : "'" + exe_.string() + "'";
  for (const char* option : {"--help", "-h"}) {
    const outcome help = run(program + " " + option, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: expander"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("fdsinfo --check LIST IMAGE"), std::string::npos) << help.out;
    // --files does more than new contents: its manifests restructure a side.
    // (Under Windows a line ends in CR LF.)
    std::string lines = help.out;
    std::erase(lines, '\r');
    EXPECT_NE(lines.find("a side's files.txt can\nalso add, remove, move and retag its files"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("man expander"), std::string::npos) << help.out;
    // The page as a build writes it (CMakeLists.txt), before it is installed.
    EXPECT_NE(help.out.find("man -l build/doc/expander.1"), std::string::npos) << help.out;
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
  for (const char* wrong :
       {"game.fds out.fds expand.txt extra", "--header --no-header game.fds out.fds expand.txt",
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
