// The folder of a translator's files through the built programs: fdsinfo
// --extract writes it, expander --files reads it back, taking only what
// belongs to the image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "tests/support/command_test.h"
#include "tests/support/expansion_check.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::outcome;
using test_support::side_fixture;
using test_support::write_file;

class Folders : public test_support::program_test {};

// The translator's loop: the files out, edited, and back in. A folder from
// --extract with nothing changed gives the copy an empty list gives, on every
// real image.
TEST_F(Folders, ExtractedFilesGoBackUnchangedOnRealImages) {
  SHARED_IMAGES_OR_SKIP(images);
  write_file(dir_ / "empty.txt", ";9\r\n");
  for (const auto& entry : fs::directory_iterator(images)) {
    if (entry.path().extension() != ".fds") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string image = "'" + entry.path().string() + "'";
    fs::remove_all(dir_ / "files");
    const outcome extracted = fdsinfo("--extract " + image + " files");
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_TRUE(extracted.out.starts_with("Wrote ")) << extracted.out;
    const outcome by_files = expand_command("--files files " + image + " by_files.fds");
    ASSERT_EQ(by_files.status, 0) << by_files.out;
    const outcome by_list = expand_command(image + " by_list.fds empty.txt");
    ASSERT_EQ(by_list.status, 0) << by_list.out;
    EXPECT_EQ(by_files.out, by_list.out);
    EXPECT_EQ(by_files.err, "");
    EXPECT_EQ(test_support::read_file(dir_ / "by_files.fds"),
              test_support::read_file(dir_ / "by_list.fds"));
  }
  // The patched image's songs come out too, to be read.
  fs::remove_all(dir_ / "files");
  ASSERT_EQ(
      fdsinfo("--extract '" + (images / "famistudio-fds-patched.fds").string() + "' files").status,
      0);
  EXPECT_EQ(fs::file_size(dir_ / "files/side1/behind-00-SONG0___.bin"), 582u);
  EXPECT_EQ(fs::file_size(dir_ / "files/side1/06-DPCM____.bin"), 546u);
}

// New contents go in: a longer file grows to its .bin's length, one of its
// length takes its bytes, one left as it was changes nothing and gets no line.
// Every mistake is refused by name, with nothing written: what does not
// belong to this image, what would lose data, what is no plain file (never
// followed or waited on).
TEST_F(Folders, EditedFilesGoInAndMistakesAreRefused) {
  side_fixture side = test_support::small_three_files();  // 40, 100 and 20 bytes
  side.after_files = {
      0x03, 0x01, 0x01, 'S', 'O', 'N',  'G',  ' ',  ' ', ' ', ' ',
      0,    0,    3,    0,   0,   0x04, 0xA1, 0xA2, 0xA3};  // a file of 3 bytes behind the counted
                                                            // ones
  const side_fixture no_files;
  write_file(dir_ / "game.fds", test_support::build_image({side, no_files}, false));
  ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  EXPECT_EQ(fdsinfo("--extract game.fds files").err,
            "fdsinfo: Folder files is not empty: the files go into a new or empty folder\n");
  const fs::path files = dir_ / "files";
  ASSERT_TRUE(fs::exists(files / "side1/behind-00-SONG____.bin"));
  write_file(files / "side1/01-FILE1___.bin", std::string(0x180, 'T'));  // a new text, longer
  write_file(files / "side1/02-FILE2___.bin", std::string(0x20, 'U'));   // as long as its 20
  const outcome r = expand_command("--files files game.fds out.fds");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "1ffb8\nNo header found.\nDisks left:2\nID FOUND:1 Size:180\nID FOUND:2 Size:20\n"
            "DONE ALL FILES ON ONE SIDE.\nDONE ALL FILES ON ONE SIDE.\nOriginal game expanded.\n");
  EXPECT_EQ(r.err, "");
  side_fixture grown = test_support::small_three_files();
  grown.files[1].data.assign(0x180, 'T');
  grown.files[2].data.assign(0x20, 'U');
  grown.after_files = side.after_files;
  EXPECT_EQ(test_support::read_file(dir_ / "out.fds"),
            test_support::build_image({grown, no_files}, false));

  const bool posix = !std::getenv("EXPANDER_COMMAND");
  const auto put = [&files](const char* name, const std::string& bytes) {
    fs::create_directories((files / name).parent_path());
    write_file(files / name, bytes);
  };
  const auto rename = [&files](const char* from, const char* to) {
    fs::rename(files / from, files / to);
  };
  struct {
    const char* comment;
    bool posix_only;  // Unix links and pipes, or names told apart by case
    std::function<void()> edit;
    std::string message;
    std::string before = "";  // the run's lines before it
    std::string err = "";     // why, on standard error
  } mistakes[] = {
      {"no folder", false, [&] { fs::remove_all(files); }, "Can't open file files", "",
       "expander: the folder: No such file or directory\n"},
      {"a .bin over ffff bytes", false,
       [&] { put("side1/01-FILE1___.bin", std::string(0x10000, 'T')); },
       "side1/01-FILE1___.bin is 10000 (65536) bytes long, above ffff (65535), the largest size "
       "a file can have"},
      {"a .bin shorter than its file", false,
       [&] { put("side1/02-FILE2___.bin", std::string(0x10, 'U')); },
       "side1/02-FILE2___.bin is 10 (16) bytes long, shorter than the 20 (32) bytes file 2 of "
       "side 1 holds: the copy would lose its last 10 (16) bytes; write zero bytes there if that "
       "is meant"},
      {"an empty .bin, as a failed extraction leaves one", false,
       [&] { put("side1/01-FILE1___.bin", ""); },
       "side1/01-FILE1___.bin is empty, but file 1 of side 1 holds 100 (256) bytes: the copy "
       "would lose them all; write zero bytes there if that is meant"},
      {"another image's file", false,
       [&] { rename("side1/00-FILE0___.bin", "side1/00-BOOT____.bin"); },
       "side1/00-BOOT____.bin is not file 0 of side 1, which is FILE0___ (its .bin is "
       "00-FILE0___.bin): does the folder come from another image?"},
      {"another image's file behind the counted ones", false,
       [&] { rename("side1/behind-00-SONG____.bin", "side1/behind-00-TUNE____.bin"); },
       "side1/behind-00-TUNE____.bin is not file 0 behind the counted files of side 1, which is "
       "SONG____ (its .bin is behind-00-SONG____.bin): does the folder come from another "
       "image?"},
      // Without a manifest, as a folder from before manifests were written.
      {"no such counted file", false,
       [&] {
         fs::remove(files / "side1/files.txt");
         put("side1/ff-NOSUCH.bin", "x");
       },
       "side1/ff-NOSUCH.bin names no counted file: side 1 has 3 counted files"},
      {"no such file behind the counted ones", false,
       [&] { put("side1/behind-01-SONG____.bin", "x"); },
       "side1/behind-01-SONG____.bin names no file behind the counted files: side 1 has 1 file "
       "behind them"},
      {"a counted file on a side without any", false,
       [&] {
         fs::remove(files / "side2/files.txt");
         put("side2/00-FILE0___.bin", "x");
       },
       "side2/00-FILE0___.bin names a counted file, but side 2 has no counted files",
       "DONE ALL FILES ON ONE SIDE.\n"},
      {"a side the image lacks", false, [&] { put("side3/00-FILE0___.bin", "x"); },
       "side3 is a folder for side 3, but the image has 2 sides"},
      {"a changed file behind the counted ones", false,
       [&] { put("side1/behind-00-SONG____.bin", "abc"); },
       "side1/behind-00-SONG____.bin is not the file it was: the files behind the counted files "
       "are carried as they are, and cannot be changed"},
      {"the side no longer fits", false,
       [&] { put("side1/00-FILE0___.bin", std::string(0xFF80, 'B')); },
       "Side 1 does not fit: its files, with the file behind them it carries (SONG), need 145 "
       "(325) bytes more than a side holds, ffdc (65500) bytes",
       "ID FOUND:0 Size:ff80\n"},
      {"a folder named as a .bin", false,
       [&] {
         fs::remove(files / "side1/02-FILE2___.bin");
         fs::create_directory(files / "side1/02-FILE2___.bin");
       },
       "side1/02-FILE2___.bin is a folder, not a file: only plain files are read"},
      {"a file named as a side folder", false,
       [&] {
         fs::remove_all(files / "side2");
         put("side2", "x");
       },
       "side2 is a file, not a folder: only plain folders are read"},
      {"two files for one index", true,
       [&] { fs::copy_file(files / "side1/00-FILE0___.bin", files / "side1/00-file0___.bin"); },
       "Two files for file 0 of side 1: side1/00-FILE0___.bin and side1/00-file0___.bin"},
      {"two folders for one side", true, [&] { put("Side1/00-FILE0___.bin", "x"); },
       "Two folders for side 1: Side1 and side1"},
      {"a link to a file", true,
       [&] {
         rename("side1/02-FILE2___.bin", "../same.bin");
         fs::create_symlink("../../same.bin", files / "side1/02-FILE2___.bin");
       },
       "side1/02-FILE2___.bin is a symbolic link, not a file: only plain files are read"},
      {"a link as a side folder", true,
       [&] {
         rename("side1", "../elsewhere");
         fs::create_directory_symlink("../elsewhere", files / "side1");
       },
       "side1 is a symbolic link, not a folder: only plain folders are read"},
      {"a pipe, which would block a reader", true,
       [&] {
         fs::remove(files / "side1/02-FILE2___.bin");
         ASSERT_EQ(mkfifo((files / "side1/02-FILE2___.bin").c_str(), 0600), 0);
       },
       "side1/02-FILE2___.bin is a pipe, not a file: only plain files are read"},
  };
  for (const auto& m : mistakes) {
    SCOPED_TRACE(m.comment);
    if (m.posix_only && !posix) continue;
    fs::remove_all(files);
    fs::remove_all(dir_ / "elsewhere");
    fs::remove(dir_ / "same.bin");
    ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
    m.edit();
    // A run that waited on a pipe would be ended here, and fail.
    const outcome refused = expand_command("--files files game.fds refused.fds", "timeout 60 ");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "1ffb8\nNo header found.\nDisks left:2\n" + m.before + m.message + "\n");
    EXPECT_EQ(refused.err, m.err);
    EXPECT_FALSE(fs::exists(dir_ / "refused.fds"));
  }
}

// Names in the folder's form but for their letter case are taken as that
// form's; every other entry is left alone, unopened, and named once on
// standard error, where standard output stays the run's own.
TEST_F(Folders, OtherEntriesAreLeftAloneAndLetterCaseDoesNotMatter) {
  const side_fixture side = test_support::small_three_files();
  write_file(dir_ / "game.fds", test_support::build_image({side}, false));
  ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  const fs::path files = dir_ / "files";
  fs::rename(files / "side1", files / "Side1");
  fs::rename(files / "Side1/01-FILE1___.bin", files / "Side1/01-file1___.BIN");
  write_file(files / "Side1/01-file1___.BIN", std::string(0x180, 'T'));
  write_file(files / "notes.txt", "what I changed");
  fs::create_directory(files / "side01");
  write_file(files / "Side1/notes.bin", "x");
  write_file(files / "Side1/02-FILE2___.bin.orig", std::string(0x20, 'U'));
  fs::create_directory(files / "Side1/old");
  std::string pipe;
  if (!std::getenv("EXPANDER_COMMAND")) {
    ASSERT_EQ(mkfifo((files / "Side1/pipe").c_str(), 0600), 0);
    pipe = "expander: ignored: files/Side1/pipe is not a side folder or a .bin file of one\n";
  }
  const outcome r = expand_command("--files files game.fds out.fds", "timeout 60 ");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "ffdc\nNo header found.\nDisks left:1\nID FOUND:1 Size:180\n"
            "DONE ALL FILES ON ONE SIDE.\nOriginal game expanded.\n");
  EXPECT_EQ(r.err,
            "expander: ignored: files/notes.txt is not a side folder or a .bin file of one\n"
            "expander: ignored: files/side01 is not a side folder or a .bin file of one\n"
            "expander: ignored: files/Side1/02-FILE2___.bin.orig is not a side folder or a .bin "
            "file of one\n"
            "expander: ignored: files/Side1/notes.bin is not a side folder or a .bin file of one\n"
            "expander: ignored: files/Side1/old is not a side folder or a .bin file of one\n" +
                pipe);
  side_fixture grown = side;
  grown.files[1].data.assign(0x180, 'T');
  EXPECT_EQ(test_support::read_file(dir_ / "out.fds"), test_support::build_image({grown}, false));
}

// A folder that cannot be listed is a message and status 1, wherever it is.
TEST_F(Folders, AFolderThatCannotBeListedIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers do not run under ptrace";
#endif
  if (std::getenv("EXPANDER_COMMAND")) GTEST_SKIP() << "strace traces the expander built here";
  write_file(dir_ / "game.fds",
             test_support::build_image({test_support::small_three_files()}, false));
  ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  struct {
    const char* inject;
    const char* message;
  } cases[] = {
      // The top is listed in two calls, the second finding its end.
      {"getdents64:error=EIO:when=1", "Can't read folder files: Input/output error"},
      {"getdents64:error=EIO:when=3", "Can't read folder files/side1: Input/output error"},
      // Opened before them: the source and the copy.
      {"openat:error=EACCES:when=4", "Can't read folder files/side1: Permission denied"},
      // The side's manifest is read first, then its .bin files.
      {"openat:error=EACCES:when=5", "Can't open file files/side1/files.txt"},
      {"read:error=EIO:when=1", "Can't read file files/side1/files.txt: Input/output error"},
      {"openat:error=EACCES:when=6", "Can't open file files/side1/00-FILE0___.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inject);
    const outcome r =
        expand_command("--files files game.fds out.fds",
                       std::string("strace -o /dev/null -e inject=") + c.inject + " ");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(std::string("Disks left:1\n") + c.message + "\n")) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  }
}

// New contents for the counted file of ca65-example.fds that lies in free
// space are a warning that says what to do: the copy would hold them where a
// drive finds no file.
TEST_F(Folders, ContentsForAFileInFreeSpaceAreAWarning) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string image = "'" + (images / "ca65-example.fds").string() + "'";
  ASSERT_EQ(fdsinfo("--extract " + image + " files").status, 0);
  write_file(dir_ / "files" / "side1" / "05-________.bin", "abc");
  const outcome r = fdsinfo("--check files " + image);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  side1/05-________.bin: new contents, 3 (3) bytes; the file grows from 0 "
                       "(0) to 3 (3); warning: it lies in free space: the file count is above "
                       "the real number of files; the copy keeps it there, where a drive finds "
                       "no file, whatever size it is given: empty the .bin\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(
      r.out.ends_with("The folder is clean, with 1 warning: the expander changes 1 file "
                      "with it.\n"))
      << r.out;
}

// A .bin no one may read is named with the system's reason on standard
// error by every mode that reads the folder, and nothing is written.
TEST_F(Folders, ABinNoOneMayReadIsSaidWhy) {
  if (std::getenv("FDSINFO_COMMAND") || std::getenv("EXPANDER_COMMAND")) {
    GTEST_SKIP() << "Unix users and permissions";
  }
  // Root may read anything, so as root the programs run as nobody.
  const auto [as_user, fdsinfo_exe, expander_exe] = as_unprivileged();
  write_file(dir_ / "game.fds",
             test_support::build_image({test_support::small_three_files()}, false));
  ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  const fs::path bin = dir_ / "files" / "side1" / "00-FILE0___.bin";
  fs::permissions(bin, fs::perms::none);
  const std::string line = "Can't open file files/side1/00-FILE0___.bin";
  const struct {
    fs::path program;
    const char* args;
    std::string out;
    std::string err;
  } cases[] = {
      {expander_exe, "--files files game.fds out.fds",
       "ffdc\nNo header found.\nDisks left:1\n" + line + "\n",
       "expander: the folder: Permission denied\n"},
      {fdsinfo_exe, "--check files game.fds", "", "fdsinfo: " + line + ": Permission denied\n"},
      {fdsinfo_exe, "--verify game.fds game.fds --files files", "",
       "fdsinfo: " + line + ": Permission denied\n"},
  };
  const std::set<std::string> before = test_support::names_in(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const outcome r = run(as_user + "'" + c.program.string() + "' " + c.args, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test_support::names_in(dir_), before);
  }
}

// Sides from 1000 on and files from 100 on behind the counted ones come out
// under names that go back in: an unedited folder gives an empty list's run.
TEST_F(Folders, ManySidesAndManyFilesBehindGoBack) {
  side_fixture first = test_support::small_three_files();
  for (int order = 0; order < 300; ++order) {  // 300 files of one byte behind the counted ones
    const std::string name = std::string("S").append(std::to_string(1000 + order));
    const std::uint8_t block[] = {0x03, 0, 0, 0, 0, 0, 0, 0,    0,
                                  0,    0, 0, 0, 1, 0, 0, 0x04, static_cast<std::uint8_t>(order)};
    first.after_files.insert(first.after_files.end(), block, block + 3);
    first.after_files.insert(first.after_files.end(), name.begin(), name.end());
    first.after_files.insert(first.after_files.end(), 8 - name.size(), ' ');
    first.after_files.insert(first.after_files.end(), block + 11, std::end(block));
  }
  std::vector<side_fixture> sides(1001);
  sides.front() = first;
  sides.back().files = {test_support::make_file(0, 0x30)};
  write_file(dir_ / "game.fds", test_support::build_image(sides, false));
  write_file(dir_ / "empty.txt", ";9\r\n");
  ASSERT_EQ(fdsinfo("--extract game.fds files").out, "Wrote 130 (304) files into files\n");
  EXPECT_TRUE(fs::exists(dir_ / "files/side1/behind-12b-S1299___.bin"));
  EXPECT_TRUE(fs::exists(dir_ / "files/side1001/00-FILE0___.bin"));
  const outcome by_files = expand_command("--files files game.fds by_files.fds");
  const outcome by_list = expand_command("game.fds by_list.fds empty.txt");
  ASSERT_EQ(by_files.status, 0) << by_files.out;
  EXPECT_EQ(by_files.out, by_list.out);
  // 300 files behind the counted ones take more than real hardware gives a
  // side: the one warning of the run.
  EXPECT_EQ(by_files.err,
            "expander: warning: side 1 would not fit on real hardware: too long for a real disk "
            "by the format's typical gaps (by 4ae1 (19169) bytes), for FDSKey (by 46bc (18108) "
            "bytes) and for FDSStick (by 3e65 (15973) bytes)\n"
            "expander: warning: fdsinfo --check files game.fds says more\n");
  EXPECT_TRUE(test_support::read_file(dir_ / "by_files.fds") ==
              test_support::read_file(dir_ / "by_list.fds"));
  // They are read: one changed is refused.
  write_file(dir_ / "files/side1/behind-100-S1256___.bin", "x");
  const outcome changed = expand_command("--files files game.fds changed.fds");
  EXPECT_EQ(changed.status, 1);
  EXPECT_TRUE(
      changed.out.ends_with("side1/behind-100-S1256___.bin is not the file it was: the "
                            "files behind the counted files are carried as they are, and "
                            "cannot be changed\n"))
      << changed.out;
}

}  // namespace
