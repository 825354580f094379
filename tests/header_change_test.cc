// expander --header and --no-header with two names as a user runs them: the
// image header alone added or dropped, every other byte as it is, on the
// real images and on images built in code; and the refusals, which leave no
// copy and an older file untouched, as every copy's do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/command_test.h"
#include "tests/support/expander_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::build_image;
using test_support::bytes;
using test_support::other_expander;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

class HeaderChanges : public test_support::program_test {};

constexpr char kCutShort[] =
    "The last side is cut short, and stays so in the copy: a run with an empty list pads every "
    "side to its ffdc (65500) bytes.\n";

bytes without_header(const bytes& image) { return bytes(image.begin() + 16, image.end()); }
bytes with_header(int sides, const bytes& image) {
  bytes headed = test_support::image_header(sides);
  headed.insert(headed.end(), image.begin(), image.end());
  return headed;
}

// Each way there and back on the real images: dropping the header gives the
// bytes behind it, adding one to that gives the image again, and an image
// that already is as asked is copied as it is.
TEST_F(HeaderChanges, RealImagesByteForByte) {
  SHARED_IMAGES_OR_SKIP(images);
  struct {
    const char* name;
    std::string size;       // of the image with its header
    std::string bare_size;  // without it
    bool cut_short;
  } cases[] = {
      {"ca65-example.fds", "ffec (65516)", "ffdc (65500)", false},
      {"audio-test-db.fds", "ffec (65516)", "ffdc (65500)", false},
      {"famistudio-fds-template.fds", "4010 (16400)", "4000 (16384)", true},
      {"famistudio-fds-patched.fds", "ffdc (65500)", "ffcc (65484)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path real = images / c.name;
    const bytes image = read_file(real);
    const std::string cut = c.cut_short ? kCutShort : "";
    const std::string path = "'" + real.string() + "'";

    outcome r = expand_command("--no-header " + path + " bare.fds");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Dropped the image header: the copy is " + c.bare_size + " bytes.\n" + cut);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir_ / "bare.fds"), without_header(image));

    r = expand_command("--header bare.fds again.fds");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Added an image header for 1 side: the copy is " + c.size + " bytes.\n" + cut);
    EXPECT_EQ(read_file(dir_ / "again.fds"), image);

    r = expand_command("--header " + path + " same.fds");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "The source image has an image header already: the copy is the same " +
                         c.size + " bytes.\n" + cut);
    EXPECT_EQ(read_file(dir_ / "same.fds"), image);

    r = expand_command("--no-header bare.fds bare-again.fds");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "The source image has no image header: the copy is the same " + c.bare_size +
                         " bytes.\n" + cut);
    EXPECT_EQ(read_file(dir_ / "bare-again.fds"), without_header(image));
  }
}

// The header carries the side count, a short last side counted; bytes behind
// the sides and sides that are no disk sides pass as they are; a copy many
// windows long goes out whole. The copy replaces an older one.
TEST_F(HeaderChanges, OnlyTheHeaderChanges) {
  const test_support::side_fixture side = test_support::large_three_files();
  bytes three_and_short = build_image({side, side, side, test_support::small_three_files()}, false);
  three_and_short.resize(3 * 65500 + 300);
  bytes stray = build_image({side, side}, false);
  stray.insert(stray.end(), {9, 8, 7});
  bytes other_side = build_image({side}, false);
  const bytes picture = test_support::other_file("\x89PNG\r\n\x1a\n", 65500);
  other_side.insert(other_side.end(), picture.begin(), picture.end());
  const bytes many = build_image(std::vector(70, side), false);  // 4.4 MiB
  struct {
    const char* comment;
    bytes source;
    int sides;
    std::string sides_text;  // as the line says it
    std::string size;        // with the header
    std::string cut = "";
  } cases[] = {
      {"three sides and a short one", three_and_short, 4, "4 sides", "300d0 (196816)", kCutShort},
      {"two sides and stray bytes", stray, 2, "2 sides", "1ffcb (131019)"},
      {"a side and one that is no disk side", other_side, 2, "2 sides", "1ffc8 (131016)"},
      {"70 sides", many, 70, "46 (70) sides", "45f638 (4585016)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    write_file(dir_ / "game.fds", c.source);
    write_file(dir_ / "copy.fds", build_image({side}, true));  // an older copy
    outcome r = expand_command("--header game.fds copy.fds");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Added an image header for " + c.sides_text + ": the copy is " + c.size +
                         " bytes.\n" + c.cut);
    EXPECT_EQ(read_file(dir_ / "copy.fds"), with_header(c.sides, c.source));
    r = expand_command("--no-header copy.fds bare.fds");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir_ / "bare.fds"), c.source);
    EXPECT_FALSE(test_support::holds_temporary(dir_));
  }
}

// What every copy refuses, this one refuses too, in the same words, before
// a byte is written: no copy, an older file untouched.
TEST_F(HeaderChanges, RefusalsLeaveNoCopy) {
  const bytes image = build_image({test_support::small_three_files()}, true);
  write_file(dir_ / "game.fds", image);
  write_file(dir_ / "notes.txt", "my notes\n");
  fs::create_directory(dir_ / "folder");
  struct {
    std::string args;
    int status;
    std::string out;
    std::string err = "";
  } cases[] = {
      {"--no-header missing.fds out.fds", 1, "Can't open file missing.fds\n",
       "expander: the source image: No such file or directory\n"},
      {"--no-header notes.txt out.fds", 1,
       "SOURCE notes.txt is a text file, not a disk image: the order is --no-header SOURCE "
       "COPY\n"},
      {"--header folder out.fds", 1, "Can't open file folder\n",
       "expander: the source image: Is a directory\n"},
      {"--no-header game.fds ./game.fds", 1,
       "Can't write the copy over the source image: ./game.fds is the source image itself\n"},
      {"--no-header game.fds notes.txt", 1,
       "COPY notes.txt exists and is no disk image: not replacing it\n"},
      {"--no-header game.fds folder", 1, "Can't open file folder\n",
       "expander: the copy: Is a directory\n"},
      {"--no-header game.fds no/out.fds", 1, "Can't open file no/out.fds\n",
       "expander: the copy: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const outcome r = expand_command(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
    EXPECT_EQ(read_file(dir_ / "game.fds"), image);
    EXPECT_EQ(read_file(dir_ / "notes.txt"), test_support::bytes_of("my notes\n"));
    EXPECT_FALSE(test_support::holds_temporary(dir_));
  }
  // Usage mistakes: the usage, status 2.
  for (const char* wrong : {"--header --no-header game.fds out.fds", "--header game.fds",
                            "--header --files folder game.fds", "game.fds out.fds"}) {
    SCOPED_TRACE(wrong);
    const outcome r = expand_command(wrong);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: expander"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("expander --header | --no-header SOURCE COPY\n"), std::string::npos);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  }
}

// A link of one's own is written through; a link to the source is the
// source.
TEST_F(HeaderChanges, LinksAreFollowedAsForEveryCopy) {
  SKIP_FOR_OTHER_EXPANDERS("Unix symbolic links");
  const bytes image = build_image({test_support::small_three_files()}, true);
  write_file(dir_ / "game.fds", image);
  fs::create_directory(dir_ / "real");
  fs::create_symlink("real/bare.fds", dir_ / "link.fds");
  fs::create_symlink("game.fds", dir_ / "same.fds");
  outcome r = expand_command("--no-header game.fds link.fds");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.fds"));
  EXPECT_EQ(read_file(dir_ / "real" / "bare.fds"), without_header(image));
  r = expand_command("--no-header game.fds same.fds");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Can't write the copy over the source image: same.fds is the source image itself\n");
  EXPECT_EQ(read_file(dir_ / "game.fds"), image);
}

}  // namespace
