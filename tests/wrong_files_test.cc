// The built expander given the wrong files: a file that is no image, in the
// dialogue and on a command line; names in the wrong places on a command
// line; and files that cannot be opened, said why on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/command_test.h"
#include "tests/support/console_text.h"
#include "tests/support/expansion_check.h"
#include "tests/support/image_builder.h"

namespace {

namespace fs = std::filesystem;
using test_support::build_image;
using test_support::bytes;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

// The command that runs the expander instead of the one built here, as in
// the other end-to-end tests (the Windows build under Wine).
const char* other_expander() { return std::getenv("EXPANDER_COMMAND"); }

constexpr char kList[] = ";1\r\n1,300\r\n;9\r\n";
constexpr char kNotes[] = "my notes\n";

class WrongFiles : public test_support::command_test {
 protected:
  // Every file in dir_ with its bytes, a folder as an empty entry.
  std::map<std::string, bytes> files_in_dir() {
    std::map<std::string, bytes> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      files[entry.path().filename()] = entry.is_regular_file() ? read_file(entry.path()) : bytes{};
    }
    return files;
  }

  // A fresh dir_: the image game.fds, its list expand.txt, notes.txt, an
  // empty folder files/.
  void fresh(const bytes& image) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::create_directory(dir_ / "files");
    write_file(dir_ / "game.fds", image);
    write_file(dir_ / "expand.txt", kList);
    write_file(dir_ / "notes.txt", kNotes);
  }

  // The expander in dir_ with `args`, or with none and `answers` piped in;
  // line ends and another expander's pause prompt taken off.
  outcome expander(const std::string& args, std::string_view answers = "") {
    const std::string program = other_expander() ? other_expander() : "'" EXPANDER_PATH "'";
    outcome r = run(args.empty() ? program : program + " " + args, answers);
    if (other_expander()) {
      std::erase(r.out, '\r');
      std::erase(r.err, '\r');
      const std::size_t last_line = r.out.rfind('\n') + 1;  // 0 when there is none
      if (r.out.compare(last_line, 13, "Press any key") == 0) r.out.resize(last_line);
    }
    return r;
  }
};

// A picture or a ROM longer than a side, or a side whose disk mark is spoilt,
// is refused right after "Disks left:", in the sentence fdsinfo says it in,
// with no copy, whichever way the expander is run.
TEST_F(WrongFiles, AFileThatIsNoImageIsRefusedInEveryMode) {
  bytes spoilt = build_image({test_support::small_three_files()}, false);
  spoilt[1] = '#';  // "#NINTENDO-HVC*"
  const std::string no_block =
      " with a disk information block (block code 01 and *NINTENDO-HVC*)\n";
  struct {
    const char* comment;
    bytes file;
    std::string lines;
  } files[] = {
      {"a picture longer than a side", test_support::other_file("\x89PNG\r\n\x1a\n", 70000),
       "11170\nHeader found.\nDisks left:1\nNot a disk image: game.fds holds no disk side: its one "
       "side does not start" +
           no_block},
      {"a ROM of two sides' length", test_support::other_file("NES\x1a", 16 + 8 * 16384),
       "20010\nHeader found.\nDisks left:2\nNot a disk image: game.fds holds no disk side: none of "
       "its 2 sides starts" +
           no_block},
      {"one side without the disk mark", spoilt,
       "ffdc\nNo header found.\nDisks left:1\nNot a disk image: game.fds holds no disk side: its "
       "one side does not start" +
           no_block},
  };
  struct {
    const char* mode;
    std::string args;
    std::string answers;
    std::string prompts;
  } modes[] = {
      {"the dialogue", "", "game.fds out.fds expand.txt 0\n", test_support::kPrompts},
      {"the plain command", "game.fds out.fds expand.txt", "", ""},
      {"--files", "--files files game.fds out.fds", "", ""},
  };
  for (const auto& file : files) {
    for (const auto& mode : modes) {
      SCOPED_TRACE(std::string(file.comment) + ", " + mode.mode);
      fresh(file.file);
      const auto before = files_in_dir();
      const outcome r = expander(mode.args, mode.answers);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, mode.prompts + file.lines);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(files_in_dir(), before);
    }
  }
}

// On a command line a name goes by its place: a list that is a disk image,
// or a copy that would replace a file that is neither empty nor a disk
// image, is refused before anything is read or written. An empty file, an
// older copy and a device are written as before, and the dialogue takes the
// names as they are answered.
TEST_F(WrongFiles, NamesInTheWrongPlacesOnACommandLineAreRefused) {
  const bytes image = build_image({test_support::small_three_files()}, false);
  const bytes older = build_image({test_support::large_three_files()}, true);
  bytes cut = build_image({test_support::small_three_files()}, true);
  cut.resize(16 + 100);  // a header and a side cut short: fdsinfo shows it
  const std::string list_first = "LIST ";
  const std::string list_last = " is a disk image, not a list: the order is SOURCE COPY LIST\n";
  const std::string no_image = " exists and is no disk image: not replacing it\n";
  const std::string device = other_expander() ? "NUL" : "/dev/null";
  struct {
    const char* comment;
    std::string args;       // empty: the dialogue, answering `answers`
    std::string out;        // the whole of standard output; for a run that expands, its end
    std::string copy = "";  // the file a run that expands writes
    std::string answers = "";
  } rows[] = {
      {"an image where the list goes", "game.fds out.fds older.fds",
       list_first + "older.fds" + list_last},
      {"the copy and the list swapped", "game.fds expand.txt older.fds",
       list_first + "older.fds" + list_last},
      {"a cut-short image behind a header where the list goes", "game.fds out.fds cut.fds",
       list_first + "cut.fds" + list_last},
      {"a text where the copy goes", "game.fds notes.txt expand.txt", "COPY notes.txt" + no_image},
      {"the list where the copy goes too: told as the list", "game.fds expand.txt expand.txt",
       "Can't write the copy over the expansion list: expand.txt is the expansion list itself\n"},
      {"a picture longer than a side where the copy goes", "game.fds picture.png expand.txt",
       "COPY picture.png" + no_image},
      {"a text where the copy goes, with --files", "--files files game.fds notes.txt",
       "COPY notes.txt" + no_image},
      {"an empty file where the copy goes", "game.fds empty.fds expand.txt",
       "Original game expanded.\n", "empty.fds"},
      {"an older copy where the copy goes", "game.fds older.fds expand.txt",
       "Original game expanded.\n", "older.fds"},
      {"an older copy where the copy goes, with --files", "--files files game.fds older.fds",
       "Original game expanded.\n", "older.fds"},
      {"a device where the copy goes", "game.fds " + device + " expand.txt",
       "Original game expanded.\n", ""},
      {"a text answered as the copy in the dialogue", "", "Original game expanded.\n", "notes.txt",
       "game.fds notes.txt expand.txt 0\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.comment);
    fresh(image);
    write_file(dir_ / "older.fds", older);
    write_file(dir_ / "cut.fds", cut);
    write_file(dir_ / "empty.fds", "");
    write_file(dir_ / "picture.png", test_support::other_file("\x89PNG\r\n\x1a\n", 70000));
    auto before = files_in_dir();
    const outcome r = expander(row.args, row.answers);
    EXPECT_EQ(r.err, "");
    if (row.out.ends_with("Original game expanded.\n")) {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.out.ends_with(row.out)) << r.out;
      if (!row.copy.empty()) {
        const bool with_list = !row.args.starts_with("--files");
        EXPECT_EQ(
            test_support::check_expansion(image, false,
                                          with_list ? test_support::listed_sizes{{{1, 1}, 0x300}}
                                                    : test_support::listed_sizes{},
                                          read_file(dir_ / row.copy)),
            "");
        before.erase(row.copy);
      }
      auto after = files_in_dir();
      after.erase(row.copy);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, row.out);
      EXPECT_EQ(files_in_dir(), before);
    }
  }
}

// "Can't open file NAME" stays the run's last line; standard error says
// which of its files it was and why, as the system words it.
TEST_F(WrongFiles, AFileThatCannotBeOpenedIsSaidWhy) {
  const bytes image = build_image({test_support::small_three_files()}, false);
  const std::string lines = "ffdc\nNo header found.\nDisks left:1\n";
  struct {
    std::string args;
    std::string out;
    std::string err;
    std::string on_windows = "";  // where Windows words it otherwise
  } rows[] = {
      {"none.fds out.fds expand.txt", "Can't open file none.fds\n",
       "the source image: No such file or directory"},
      {"notes.txt/game.fds out.fds expand.txt", "Can't open file notes.txt/game.fds\n",
       "the source image: Not a directory", "the source image: No such file or directory"},
      {"game.fds no/out.fds expand.txt", "Can't open file no/out.fds\n",
       "the copy: No such file or directory"},
      {"game.fds notes.txt/out.fds expand.txt", "Can't open file notes.txt/out.fds\n",
       "the copy: Not a directory", "the copy: No such file or directory"},
      {"game.fds out.fds none.txt", lines + "Can't open file none.txt\n",
       "the list: No such file or directory"},
      {"game.fds out.fds files", lines + "Can't open file files\n", "the list: Is a directory"},
      {"--files none game.fds out.fds", lines + "Can't open file none\n",
       "the folder: No such file or directory"},
      {"--files notes.txt game.fds out.fds", lines + "Can't open file notes.txt\n",
       "the folder: Not a directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    fresh(image);
    const auto before = files_in_dir();
    const outcome r = expander(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, row.out);
    const bool windows = other_expander() && !row.on_windows.empty();
    EXPECT_EQ(r.err, "expander: " + (windows ? row.on_windows : row.err) + "\n");
    EXPECT_EQ(files_in_dir(), before);
  }
}

}  // namespace
