#include "expander/run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "expander/messages.h"
#include "testing/console_text.h"
#include "testing/image_builder.h"
#include "testing/memory_files.h"

namespace expander {
namespace {

using testing_images::build_image;
using testing_images::make_file;
using testing_images::side_spec;

using fake_files = testing_images::memory_files;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

using testing_images::kPrompts;

struct outcome {
  int status;
  std::string console;
};

outcome run_with(const std::string& input, fake_files& files) {
  std::istringstream in(input);
  std::ostringstream out;
  const int status = run(in, out, files);
  return {status, out.str()};
}

side_spec sample_side() {
  side_spec side;
  side.files = {make_file(0, 0x40), make_file(1, 0x80), make_file(2, 0x100)};
  return side;
}

TEST(Run, TypicalRunPrintsTheWholeDialogueAndWritesTheCopy) {
  fake_files files;
  files.readable["game.fds"] = build_image({sample_side(), sample_side()}, false);
  files.readable["grow.txt"] = bytes_of(";1\r\n2,1A00\r\n;9\r\n");
  const outcome r = run_with("game.fds\nbig.fds\ngrow.txt\n1\n", files);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, std::string(kPrompts) +
                           "1ffb8\n"
                           "No header found.\n"
                           "Disks left:2\n"
                           "ID FOUND:2 Size:1a00\n"
                           "DONE ALL FILES ON ONE SIDE.\n"
                           "DONE ALL FILES ON ONE SIDE.\n"
                           "Original game expanded.\n");
  const std::vector<std::string> calls = {"source game.fds", "copy big.fds", "list grow.txt",
                                          "finish"};
  EXPECT_EQ(files.calls, calls);
  side_spec grown = sample_side();
  grown.files[2].size_field = 0x1A00;
  grown.files[2].data.resize(0x1A00, 0);
  ASSERT_TRUE(files.copy);
  EXPECT_EQ(*files.copy, build_image({grown, sample_side()}, true));
}

TEST(Run, OnlyAReplyReadAsTheNumberOneAddsAHeader) {
  struct {
    const char* reply;
    bool header;
  } cases[] = {
      {"1", true},      {"01", true}, {"+1", true}, {"1abc", true},
      {"\n\n 1", true}, {"0", false}, {"2", false}, {"-1", false},
      {"0x1", false},   {"y", false}, {"", false},  {"4294967297", false},
  };
  for (const auto& c : cases) {
    fake_files files;
    files.readable["a"] = build_image({side_spec{}}, false);
    run_with(std::string("a b c ") + c.reply, files);
    ASSERT_TRUE(files.copy) << c.reply;
    EXPECT_EQ(files.copy->size(), c.header ? 65516u : 65500u) << c.reply;
  }
}

TEST(Run, SourceWithAHeaderAlwaysGivesACopyWithOne) {
  fake_files files;
  auto image = build_image({side_spec{}}, false);
  image[0] = 'F';  // header by its first byte only: the side is read from 16
  files.readable["a"] = image;
  run_with("a b c 0", files);
  ASSERT_TRUE(files.copy);
  EXPECT_EQ(files.copy->size(), 65516u);
  EXPECT_EQ(std::vector<std::uint8_t>(files.copy->begin(), files.copy->begin() + 16),
            testing_images::image_header(1));
}

TEST(Run, RepliesAreWordsAndInputEndingEarlyLeavesTheDefaults) {
  struct {
    const char* comment;
    const char* input;
    std::vector<std::string> calls;
  } cases[] = {
      {"two words answer two questions",
       "one.fds two.fds\nlist.txt\n1\n",
       {"source one.fds", "copy two.fds"}},
      {"empty lines and blanks are no reply",
       "\n\n  \t one.fds\r\n\n two.fds \n",
       {"source one.fds", "copy two.fds"}},
      {"input ends at once", "", {"source braskj.fds"}},
      {"input ends after one name", "one.fds", {"source one.fds", "copy brask_exp.fds"}},
  };
  for (const auto& c : cases) {
    fake_files files;
    files.readable["one.fds"] = {};
    run_with(c.input, files);
    files.calls.resize(std::min<std::size_t>(files.calls.size(), 2));
    EXPECT_EQ(files.calls, c.calls) << c.comment;
  }
}

TEST(Run, InputEndingAtOnceRunsThePromptsTogetherOnOneLine) {
  fake_files files;
  const outcome r = run_with("", files);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, std::string(kPrompts) + "Can't open file braskj.fds\n");
}

TEST(Run, NamesOfAnyLengthAreKept) {
  const std::string name(1000, 'n');
  fake_files files;
  run_with(name, files);
  EXPECT_EQ(files.calls.front(), "source " + name);
}

TEST(Run, EmptyImageIsZeroSidesAndNeedsNoList) {
  for (const bool header : {false, true}) {
    fake_files files;
    files.readable["a"] = {};
    const outcome r = run_with(header ? "a b missing.txt 1" : "a b missing.txt 0", files);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, std::string(kPrompts) +
                             "0\nNo header found.\nDisks left:0\nOriginal game expanded.\n");
    ASSERT_TRUE(files.copy);
    EXPECT_EQ(*files.copy, header ? testing_images::image_header(0) : std::vector<std::uint8_t>{});
  }
}

TEST(Run, SidesWithoutFilesNeverOpenTheList) {
  fake_files files;
  files.readable["a"] = build_image({side_spec{}, side_spec{}}, true);
  const outcome r = run_with("a b missing.txt", files);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, std::string(kPrompts) +
                           "1ffc8\nHeader found.\nDisks left:2\n"
                           "DONE ALL FILES ON ONE SIDE.\nDONE ALL FILES ON ONE SIDE.\n"
                           "Original game expanded.\n");
}

TEST(Run, FailuresEndWithTheirMessageAndNoCopy) {
  const auto image = build_image({side_spec{}, sample_side()}, false);
  struct {
    const char* comment;
    const char* input;
    const char* last_line;
    std::vector<std::string> calls;
  } cases[] = {
      {"source missing",
       "nothing.fds b c",
       "Can't open file nothing.fds\n",
       {"source nothing.fds"}},
      {"copy cannot be written",
       "a unwritable c",
       "Can't open file unwritable\n",
       {"source a", "copy unwritable"}},
      {"copy is the source", "a a c", "same file\n", {"source a", "copy a"}},
      {"list missing",
       "a b c",
       "Disks left:2\nDONE ALL FILES ON ONE SIDE.\nCan't open file c\n",
       {"source a", "copy b", "list c"}},
      {"too short for an image",
       "short b c",
       "Add .fds header if not on original (1=yes, anything else=no)?f\n"
       "Not a disk image: short is f bytes long, neither whole sides nor a header and sides\n",
       {"source short", "copy b"}},
  };
  for (const auto& c : cases) {
    fake_files files;
    files.readable["a"] = image;
    files.readable["short"] = std::vector<std::uint8_t>(15, 'F');
    const outcome r = run_with(c.input, files);
    EXPECT_EQ(r.status, 1) << c.comment;
    EXPECT_TRUE(r.console.ends_with(c.last_line)) << c.comment << ":\n" << r.console;
    EXPECT_EQ(files.calls, c.calls) << c.comment;
    EXPECT_FALSE(files.copy) << c.comment;
  }
}

}  // namespace
}  // namespace expander
