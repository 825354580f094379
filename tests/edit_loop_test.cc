// The translator's loop through the built programs: fdsinfo --extract, an
// edit, fdsinfo --check DIR, expander --files DIR, fdsinfo --verify --files
// DIR; and the loop's mistakes, refused alike by the check, the run and the
// verification.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::outcome;
using test_support::side_fixture;
using test_support::write_file;

class EditLoop : public test_support::program_test {
 protected:
  void SetUp() override {
    program_test::SetUp();
    // Side 1: files of 40, 100 and 20 bytes; side 2: 400, 2000 and 1000.
    write_file(dir_ / "game.fds",
               test_support::build_image(
                   {test_support::small_three_files(), test_support::large_three_files()}, false));
    ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  }
};

TEST_F(EditLoop, TheCheckSaysWhatTheRunDoesAndTheVerifyPassesItsCopy) {
  const outcome unedited = fdsinfo("--check files game.fds");
  EXPECT_EQ(unedited.status, 1);
  EXPECT_TRUE(unedited.out.ends_with(
      "The folder is not clean: it changes no file; the copy would be the image as an empty "
      "list expands it.\n"))
      << unedited.out;

  // A longer text for side 1's file 1; new bytes of the same length for side
  // 2's file 0.
  write_file(dir_ / "files/side1/01-FILE1___.bin", std::string(0x180, 'T'));
  write_file(dir_ / "files/side2/00-FILE0___.bin", std::string(0x400, 'U'));
  const outcome checked = fdsinfo("--check files game.fds");
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.err, "");
  // The rooms are the ones a list naming the same sizes leaves.
  write_file(dir_ / "sizes.txt", ";1\r\n1,180\r\n;2\r\n0,400\r\n;9\r\n");
  const std::string by_list = fdsinfo("--check sizes.txt game.fds").out;
  // Each side's rooms, as the list check words them: from the side's room to
  // the next side or the closing line.
  std::vector<std::string> rooms;
  constexpr std::string_view kRoom = "    room left in the side: ";
  for (std::size_t at = 0; (at = by_list.find(kRoom, at)) != std::string::npos;) {
    const std::size_t from = at + kRoom.size();
    at = std::min(by_list.find("  Side ", from), by_list.find("The list", from));
    rooms.push_back(by_list.substr(from, at - from));
  }
  ASSERT_EQ(rooms.size(), 2u) << by_list;
  EXPECT_EQ(checked.out,
            "Checking folder files against game.fds (numbers are hexadecimal, decimal in "
            "parentheses)\n"
            "Files:\n"
            "  side1/00-FILE0___.bin: unchanged\n"
            "  side1/01-FILE1___.bin: new contents, 180 (384) bytes; the file grows from 100 "
            "(256) to 180 (384)\n"
            "  side1/02-FILE2___.bin: unchanged\n"
            "  side2/00-FILE0___.bin: new contents, 400 (1024) bytes; the file keeps its size\n"
            "  side2/01-FILE1___.bin: unchanged\n"
            "  side2/02-FILE2___.bin: unchanged\n"
            "Sides after the expansion:\n"
            "  Side 1: room left in the side: " +
                rooms[0] + "  Side 2: room left in the side: " + rooms[1] +
                "The folder is clean: the expander changes 2 files with it.\n");

  // Whatever the header, the copy --files writes is the one the verification
  // passes with the folder; without it, the edits are differences.
  for (const char* header : {"", "--header ", "--no-header "}) {
    SCOPED_TRACE(header);
    const outcome run = expand_command(std::string(header) + "--files files game.fds out.fds");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("ID FOUND:1 Size:180\n"), std::string::npos) << run.out;
    const outcome verified = fdsinfo("--verify game.fds out.fds --files files");
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_TRUE(
        verified.out.starts_with("out.fds is a faithful expansion of game.fds with the "
                                 "new contents from the folder files.\n"))
        << verified.out;
    const outcome plain = fdsinfo("--verify game.fds out.fds");
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("file 1 of side 1's data differs"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("file 0 of side 2's data differs"), std::string::npos) << plain.out;
  }
  // --files DIR may stand anywhere, as for the verification; without its
  // folder it is a usage mistake.
  ASSERT_EQ(expand_command("game.fds late.fds --files files").status, 0);
  EXPECT_EQ(test_support::read_file(dir_ / "late.fds"), test_support::read_file(dir_ / "out.fds"));
  for (const char* wrong : {"game.fds nothing.fds --files", "--files files game.fds"}) {
    const outcome r = expand_command(wrong);
    EXPECT_EQ(r.status, 2) << wrong;
    EXPECT_TRUE(r.err.starts_with("usage: expander")) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "nothing.fds"));
  }

  // A copy made before the last edit is not the folder's.
  write_file(dir_ / "files/side2/00-FILE0___.bin", std::string(0x400, 'V'));
  const outcome stale = fdsinfo("--verify game.fds out.fds --files files");
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.out.find("file 0 of side 2's data differs from its new contents"),
            std::string::npos)
      << stale.out;
}

// What the run refuses, the check names as a refusal and the verification
// ends with, each with the run's own sentence.
TEST_F(EditLoop, TheCheckAndTheVerifyRefuseWhatTheRunRefuses) {
  ASSERT_EQ(expand_command("--files files game.fds out.fds").status, 0);
  struct {
    const char* comment;
    const char* file;  // in files/
    std::string bytes;
    std::string message;
  } mistakes[] = {
      {"a folder from another image", "side1/00-BOOT____.bin", std::string(0x40, 'x'),
       "side1/00-BOOT____.bin is not file 0 of side 1, which is FILE0___ (its .bin is "
       "00-FILE0___.bin): does the folder come from another image?"},
      {"a .bin cut short", "side2/01-FILE1___.bin", std::string(0x10, 'x'),
       "side2/01-FILE1___.bin is 10 (16) bytes long, shorter than the 2000 (8192) bytes file 1 "
       "of side 2 holds: the copy would lose its last 1ff0 (8176) bytes; write zero bytes there "
       "if that is meant"},
      {"a side the image lacks", "side3/00-FILE0___.bin", "x",
       "side3 is a folder for side 3, but the image has 2 sides"},
  };
  for (const auto& m : mistakes) {
    SCOPED_TRACE(m.comment);
    fs::remove_all(dir_ / "files");
    ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
    if (std::string(m.file) == "side1/00-BOOT____.bin")
      fs::remove(dir_ / "files/side1/00-FILE0___.bin");
    fs::create_directories((dir_ / "files" / m.file).parent_path());
    write_file(dir_ / "files" / m.file, m.bytes);

    const outcome refused = expand_command("--files files game.fds refused.fds");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.ends_with(m.message + "\n")) << refused.out;
    EXPECT_FALSE(fs::exists(dir_ / "refused.fds"));

    const outcome checked = fdsinfo("--check files game.fds");
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("The expander would refuse this folder:\n  " + m.message + "\n"),
              std::string::npos)
        << checked.out;
    EXPECT_TRUE(checked.out.ends_with("The folder is not clean: 1 refusal above.\n"))
        << checked.out;

    const outcome verified = fdsinfo("--verify game.fds out.fds --files files");
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.out, "");
    EXPECT_EQ(verified.err, "fdsinfo: " + m.message + "\n");
  }
}

// On every real image: the first file of side 1 grown by 100 bytes is
// checked clean, inserted, and the copy verified with the folder, with and
// without the image header.
TEST_F(EditLoop, TheLoopPassesOnRealImages) {
  SHARED_IMAGES_OR_SKIP(images);
  for (const auto& entry : fs::directory_iterator(images)) {
    if (entry.path().extension() != ".fds") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string image = "'" + entry.path().string() + "'";
    fs::remove_all(dir_ / "real");
    ASSERT_EQ(fdsinfo("--extract " + image + " real").status, 0);
    fs::path first;
    for (const auto& file : fs::directory_iterator(dir_ / "real/side1")) {
      if (file.path().filename().string().starts_with("00-")) first = file.path();
    }
    ASSERT_FALSE(first.empty());
    test_support::bytes edited = test_support::read_file(first);
    edited.insert(edited.end(), 100, 0x55);
    write_file(first, edited);
    const outcome checked = fdsinfo("--check real " + image);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_TRUE(
        checked.out.ends_with("The folder is clean: the expander changes 1 file with it.\n"))
        << checked.out;
    for (const char* header : {"--header ", "--no-header "}) {
      ASSERT_EQ(expand_command(std::string(header) + "--files real " + image + " out.fds").status,
                0);
      const outcome verified = fdsinfo("--verify " + image + " out.fds --files real");
      EXPECT_EQ(verified.status, 0) << header << verified.out;
    }
  }
}

TEST_F(EditLoop, FilesGoesWithVerifyAlone) {
  const std::string usage = "usage: fdsinfo [--list] IMAGE\n";
  for (const char* args : {"--check files game.fds --files files", "--verify a b --files",
                           "--verify a b --files ''", "--verify a b --files x --files y"}) {
    const outcome r = fdsinfo(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find(usage), std::string::npos) << args << ": " << r.err;
  }
}

}  // namespace
