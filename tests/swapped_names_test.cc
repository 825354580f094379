// Names given the wrong way round, through the built programs on a real
// game: an expansion where the original goes and the original dump where
// the copy goes, a patch already applied, an image where the patch goes, a
// text where the image goes, a list forgotten. Each refusal leaves every
// file as it was and nothing new; what is allowed still writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/command_test.h"
#include "tests/support/console_text.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

constexpr char kUsage[] =
    "usage: expander [--header | --no-header] SOURCE COPY LIST\n"
    "       expander [--header | --no-header] --files DIR SOURCE COPY\n"
    "       expander --header | --no-header SOURCE COPY\n"
    "       expander              (asks its four questions)\n";

class SwappedNames : public test_support::program_test {
 protected:
  // game.fds, the real image; l.txt, which grows its file 0;
  // game_exp.fds, the expansion; g.bps and g.ips, the patches from the
  // first to the second; files/, its files extracted.
  void SetUp() override {
    program_test::SetUp();
    SHARED_IMAGES_OR_SKIP(images);
    fs::copy_file(images / "ca65-example.fds", dir_ / "game.fds");
    original_ = read_file(dir_ / "game.fds");
    write_file(dir_ / "l.txt", ";1\r\n0,500\r\n;9\r\n");
    ASSERT_EQ(expand_command("game.fds game_exp.fds l.txt").status, 0);
    ASSERT_EQ(fdsinfo("--patch game.fds game_exp.fds g.bps").status, 0);
    ASSERT_EQ(fdsinfo("--patch game.fds game_exp.fds g.ips").status, 0);
    ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  }

  // Every file directly in dir_ with its bytes.
  std::map<std::string, bytes> files_in_dir() {
    std::map<std::string, bytes> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.is_regular_file()) files[entry.path().filename()] = read_file(entry.path());
    }
    return files;
  }

  bytes original_;  // the real image's bytes
};

TEST_F(SwappedNames, RefusalsNameTheOrderAndLeaveEveryFile) {
  write_file(dir_ / "notes.txt", "my notes\n");
  // The list saved as UTF-16, as some editors do.
  write_file(dir_ / "l16.txt", std::string("\xFF\xFE;\0"
                                           "1\0\r\0\n\0"
                                           "0\0,\0"
                                           "5\0",
                                           16));
  const std::string prompts = test_support::kPrompts;
  const std::string expanded_from =
      "COPY game.fds is the image game_exp.fds was expanded from: the order is ";
  const std::string remove = "; remove game.fds first if it is meant\n";
  const std::string applied_bps =
      "fdsinfo: Patch g.bps is already applied to ORIGINAL game_exp.fds (its CRC-32 de978ed0 "
      "and size ffec (65516) bytes are the patch's target's): ";
  struct {
    const char* comment;
    bool fdsinfo;
    std::string args;
    std::string answers;  // the dialogue's, where there are no arguments
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"expander SOURCE and COPY swapped", false, "game_exp.fds game.fds l.txt", "", 1,
       expanded_from + "SOURCE COPY LIST" + remove, ""},
      {"--files", false, "--files files game_exp.fds game.fds", "", 1,
       expanded_from + "--files DIR SOURCE COPY" + remove, ""},
      {"the header alone", false, "--no-header game_exp.fds game.fds", "", 1,
       expanded_from + "--no-header SOURCE COPY" + remove, ""},
      {"the dialogue", false, "", "game_exp.fds game.fds l.txt 0", 1,
       prompts +
           "Copy game.fds is the image game_exp.fds was expanded from: the original game file is "
           "asked for first" +
           remove,
       ""},
      {"the list forgotten", false, "game.fds game_exp.fds", "", 2, "",
       "expander: the LIST is missing: the order is SOURCE COPY LIST\n" + std::string(kUsage)},
      {"the list as the source", false, "l.txt game.fds new.fds", "", 1,
       "SOURCE l.txt is a text file, not a disk image: the order is SOURCE COPY LIST\n", ""},
      {"a UTF-16 list as the source", false, "l16.txt game.fds new.fds", "", 1,
       "SOURCE l16.txt is a text file, not a disk image: the order is SOURCE COPY LIST\n", ""},
      {"a text as the source of --files", false, "--files files notes.txt new.fds", "", 1,
       "SOURCE notes.txt is a text file, not a disk image: the order is --files DIR SOURCE "
       "COPY\n",
       ""},
      {"a text answered as the source", false, "", "l.txt new.fds l.txt 0", 1,
       prompts + "Original game file l.txt is a text file, not a disk image\n", ""},
      {"IPS patch already applied", true, "--apply g.ips game_exp.fds game.fds", "", 1, "",
       "fdsinfo: Patch g.ips is already applied to ORIGINAL game_exp.fds (applied again it "
       "changes no byte): COPY game.fds is not replaced\n"},
      {"BPS patch already applied", true, "--apply g.bps game_exp.fds game.fds", "", 1, "",
       applied_bps + "COPY game.fds is not replaced\n"},
      {"BPS patch already applied, no copy yet", true, "--apply g.bps game_exp.fds new.fds", "", 1,
       "", applied_bps + "nothing is written\n"},
      {"an image where the patch goes", true, "--apply game.fds g.bps new.fds", "", 1, "",
       "fdsinfo: PATCH game.fds is a disk image, not a patch: the order is --apply PATCH "
       "ORIGINAL COPY\n"},
      {"--verify COPY ORIGINAL", true, "--verify game_exp.fds game.fds", "", 1, "",
       "fdsinfo: ORIGINAL game_exp.fds is an expansion of COPY game.fds, not its original: the "
       "order is --verify ORIGINAL COPY\n"},
      {"--verify COPY ORIGINAL --files DIR", true, "--verify game_exp.fds game.fds --files files",
       "", 1, "",
       "fdsinfo: ORIGINAL game_exp.fds is an expansion of COPY game.fds, not its original: the "
       "order is --verify ORIGINAL COPY --files DIR\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const auto before = files_in_dir();
    const auto folder_before = test_support::names_in(dir_ / "files/side1");
    const outcome r = c.fdsinfo        ? fdsinfo(c.args)
                      : c.args.empty() ? expand(c.answers)
                                       : expand_command(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(files_in_dir(), before);
    EXPECT_EQ(test_support::names_in(dir_ / "files/side1"), folder_before);
    EXPECT_EQ(read_file(dir_ / "game.fds"), original_);
  }
}

// What is no swap still writes: a copy over an older copy, a patch already
// applied where the copy does not exist yet, a patch that changes nothing,
// and a patch the wrong way round, which is written with a warning.
TEST_F(SwappedNames, WhatIsNoSwapStillWrites) {
  const bytes& game = original_;
  const bytes expanded = read_file(dir_ / "game_exp.fds");
  fs::copy_file(dir_ / "game.fds", dir_ / "same.fds");
  ASSERT_EQ(fdsinfo("--patch game.fds same.fds none.bps").status, 0);

  // Again over the older copy, whose table is the new copy's.
  outcome r = expand_command("game.fds game_exp.fds l.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir_ / "game_exp.fds"), expanded);

  r = fdsinfo("--apply g.ips game_exp.fds new.fds");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "new.fds"), expanded);

  r = fdsinfo("--apply none.bps game.fds new2.fds");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "new2.fds"), game);
  // ... but it does not replace a file that is there.
  r = fdsinfo("--apply none.bps game.fds same.fds");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "fdsinfo: Patch none.bps is already applied to ORIGINAL game.fds (its CRC-32 c9f9b53e "
            "and size ffec (65516) bytes are the patch's target's): COPY same.fds is not "
            "replaced\n");

  for (const std::string patch : {"rev.bps", "rev.ips"}) {
    SCOPED_TRACE(patch);
    r = fdsinfo("--patch game_exp.fds game.fds " + patch);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Wrote ")) << r.out;
    EXPECT_EQ(r.err,
              "fdsinfo: warning: ORIGINAL game_exp.fds is an expansion of COPY game.fds: the "
              "patch shrinks its files; names swapped? The order is --patch ORIGINAL COPY "
              "PATCH\n");
    EXPECT_TRUE(fs::exists(dir_ / patch));
  }
  // The right way round, no warning; and --verify gives its verdict.
  r = fdsinfo("--patch game.fds game_exp.fds right.bps");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  r = fdsinfo("--verify game.fds game_exp.fds");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("game_exp.fds is a faithful expansion of game.fds.\n")) << r.out;
  EXPECT_EQ(read_file(dir_ / "game.fds"), game);
}

}  // namespace
