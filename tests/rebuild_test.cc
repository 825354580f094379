// A side rebuilt from its manifest through the built programs: fdsinfo
// --extract writes the folder and its files.txt, the test edits them as a
// translator would, expander --files rebuilds the side, and the test's own
// reader finds every file of the copy with its line's fields and its .bin's
// data; fdsinfo --check DIR and --verify --files say the same.
#include "tests/rebuild_test.h"

namespace {

namespace fs = std::filesystem;
using namespace rebuild_tests;
using test_support::outcome;
using test_support::write_file;

// Each edit a translator makes, on every real image: the copy holds what the
// manifest says.
TEST_F(Rebuild, AddedRemovedMovedAndRetaggedFilesGoInOnRealImages) {
  SHARED_IMAGES_OR_SKIP(images);
  struct edit {
    const char* what;
    bool renumbered;
    std::function<void(manifest&, const fs::path&)> make;
    const char* said;  // by the run, of the side
  };
  const std::vector<edit> edits = {
      {"a file added", true,
       [](manifest& m, const fs::path& side) {
         m.files.push_back({0x40, 0x40, 0, 0x6800, std::string("FONT2\0\0\0", 8)});
         write_file(side / bin_name(m.files.back()), std::string(300, 'F'));
       },
       "1 file added"},
      {"the last file removed", true,
       [](manifest& m, const fs::path& side) {
         fs::remove(side / bin_name(m.files.back()));
         m.files.pop_back();
       },
       "1 file removed"},
      {"the last file moved first", true,
       [](manifest& m, const fs::path&) {
         m.files.insert(m.files.begin(), m.files.back());
         m.files.pop_back();
       },
       "1 file moved"},
      {"the first file retagged", false,
       [](manifest& m, const fs::path& side) {
         line& file = m.files.front();
         const fs::path old_bin = side / bin_name(file);
         file.id = 0x33;
         file.kind = 0x07;
         file.load = 0x1234;
         file.name = "RENAMED1";
         fs::rename(old_bin, side / bin_name(file));
       },
       "1 file retagged"},
  };
  for (const fs::path& path : real_images(images)) {
    const std::string image = "'" + path.string() + "'";
    for (const edit& each : edits) {
      SCOPED_TRACE(path.filename().string() + ": " + each.what);
      manifest m = extract(image);
      each.make(m, side1());
      write_manifest(side1() / "files.txt", m);
      expect_rebuilt(image, m, each.renumbered, each.said);
    }
  }
}

// The count follows the files while its line is as extracted, keeping a
// surplus; one written anew is written as it is, and warned of.
TEST_F(Rebuild, TheCountFollowsTheFilesOrIsWarnedOf) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string image = "'" + (images / "ca65-example.fds").string() + "'";
  manifest m = extract(image);
  m.files.push_back({0x40, 0x40, 0, 0x6800, "FONT2___"});
  write_file(side1() / bin_name(m.files.back()), "abc");
  write_manifest(side1() / "files.txt", m);
  const outcome added = expand_command("--files files " + image + " out.fds");
  ASSERT_EQ(added.status, 0) << added.out;
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(read_file(dir_ / "out.fds")[16 + 57], 7);  // 6 files, counted 7 as the image did
  struct count_case {
    const char* count;
    std::string warning;
  };
  const std::vector<count_case> cases = {
      {"count 03",
       "expander: warning: side 1: count 3 (files/side1/files.txt, line 3) is below the 6 files "
       "listed: the disk's own loader reads the first 3 and never those from line 7 on (FILE3..., "
       "CHR at 1000)\n"},
      {"count 09",
       "expander: warning: side 1: count 9 (files/side1/files.txt, line 3) is above the 6 files "
       "listed: the disk's own loader looks for 3 files more, which are not there\n"},
      {"count 07", ""},  // the surplus the image had
  };
  for (const count_case& each : cases) {
    SCOPED_TRACE(each.count);
    m.head[1] = each.count;
    write_manifest(side1() / "files.txt", m);
    const outcome r = expand_command("--files files " + image + " out.fds");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, each.warning.empty()
                         ? ""
                         : each.warning + "expander: warning: fdsinfo --check files " +
                               image.substr(1, image.size() - 2) + " says more\n");
    EXPECT_EQ(read_file(dir_ / "out.fds")[16 + 57], hex(std::string(each.count).substr(6)));
  }
}

// An edit of the side's head or of a file's header alone is a change: the
// check names it, by its line and by the .bin the folder holds, and counts it
// as the expander makes it.
TEST_F(Rebuild, TheCheckCountsHeadAndHeaderChanges) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string image = "'" + (images / "famistudio-fds-template.fds").string() + "'";
  struct change_case {
    const char* what;
    std::function<void(manifest&, const fs::path&)> make;
    std::string line;     // of the check's Files block
    std::string closing;  // the check's closing words, from "changes "
    std::string said;     // by the run, of the side
  };
  const std::vector<change_case> cases = {
      {"the boot file code", [](manifest& m, const fs::path&) { m.head[0] = "boot 00"; },
       "  side1/files.txt, line 2: changes the boot file code from 6 to 0\n",
       "changes the boot file code of side 1 with it.\n", "the boot file code now 0"},
      {"the file count", [](manifest& m, const fs::path&) { m.head[1] = "count 00"; },
       "  side1/files.txt, line 3: changes the file count from 6 to 0\n",
       "changes the file count of side 1 with it.\n", "the file count now 0"},
      {"both, and a file's data",
       [](manifest& m, const fs::path& side) {
         m.head = {"boot 03", "count 05"};
         write_file(side / "01-TOC_____.bin", std::string(0x1C0, 'T'));
       },
       "  side1/files.txt, line 3: changes the file count from 6 to 5\n",
       "changes 1 file and the boot file code and the file count of side 1 with it.\n",
       "the boot file code now 3, the file count now 5"},
      {"a kind, to one of no memory", [](manifest& m, const fs::path&) { m.files[0].kind = 0xC7; },
       "  side1/00-CODE____.bin: unchanged data; its header block rebuilt from line 4 of "
       "files.txt\n",
       "changes 1 file with it.\n", "1 file retagged"},
      {"the licence file's kind", [](manifest& m, const fs::path&) { m.files[5].kind = 0; },
       "  side1/05-KYODAKU-.bin: unchanged data; its header block rebuilt from line 9 of "
       "files.txt\n",
       "changes 1 file with it.\n", "1 file retagged"},
      {"a name, and its .bin renamed to match",
       [](manifest& m, const fs::path& side) {
         fs::rename(side / "01-TOC_____.bin", side / "01-STORY___.bin");
         m.files[1].name = "STORY...";
       },
       "  side1/01-STORY___.bin: unchanged data; its header block rebuilt from line 5 of "
       "files.txt\n",
       "changes 1 file with it.\n", "1 file retagged"},
  };
  for (const change_case& each : cases) {
    SCOPED_TRACE(each.what);
    manifest m = extract(image);
    each.make(m, side1());
    write_manifest(side1() / "files.txt", m);
    const outcome checked = fdsinfo("--check files " + image);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find(each.line), std::string::npos) << checked.out;
    EXPECT_TRUE(checked.out.ends_with(each.closing)) << checked.out;
    const outcome r = expand_command("--files files " + image + " out.fds");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(
        r.out.find("DONE ALL FILES ON ONE SIDE.\nSide 1 rebuilt from files/side1/files.txt: " +
                   each.said + ".\n"),
        std::string::npos)
        << r.out;
  }
}

// --verify --files says what the folder did to the copy: new contents only
// where a file got some, sides rebuilt as such, and the files that grew on a
// rebuilt side named as on any other.
TEST_F(Rebuild, VerifySaysWhatTheFolderDid) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string one = read_file(images / "famistudio-fds-template.fds");
  const std::string side = one.substr(16) + std::string(65500 - (one.size() - 16), '\0');
  write_file(dir_ / "two.fds", side + side);
  const fs::path side2 = dir_ / "files/side2";
  struct verify_case {
    const char* what;
    std::function<void(manifest&)> make;
    std::string report;
  };
  const std::vector<verify_case> cases = {
      {"a file grown and moved",
       [&](manifest& m) {
         std::swap(m.files[0], m.files[1]);
         write_file(side2 / "00-CODE____.bin",
                    read_file(side2 / "00-CODE____.bin") + std::string(0xAE, '\0'));
       },
       "out.fds is a faithful expansion of two.fds with the new contents from the folder files.\n"
       "Files given new contents (numbers are hexadecimal):\n"
       "  side 2, file 0 CODE....: grew from 1452 (5202) to 1500 (5376), as expected\n"
       "Side 2 is rebuilt from its manifest, compared byte for byte.\n"},
      {"a file removed",
       [&](manifest& m) {
         fs::remove(side2 / "01-TOC_____.bin");
         m.files.erase(m.files.begin() + 1);
       },
       "out.fds is a faithful expansion of two.fds with side 2 rebuilt from the folder files.\n"
       "No file grew.\n"
       "Side 2 is rebuilt from its manifest, compared byte for byte.\n"},
      {"a file added",
       [&](manifest& m) {
         m.files.push_back({0x40, 0x40, 0, 0x6800, "FONT2___"});
         write_file(side2 / "40-FONT2___.bin", "abc");
       },
       "out.fds is a faithful expansion of two.fds with the new contents from the folder files.\n"
       "No file grew.\n"
       "Side 2 is rebuilt from its manifest, compared byte for byte.\n"},
      {"nothing", [](manifest&) {},
       "out.fds is a faithful expansion of two.fds with the folder files (it changes no file).\n"
       "No file grew.\n"},
  };
  for (const verify_case& each : cases) {
    SCOPED_TRACE(each.what);
    extract("two.fds");
    manifest m = read_manifest(side2 / "files.txt");
    each.make(m);
    write_manifest(side2 / "files.txt", m);
    ASSERT_EQ(expand_command("--files files two.fds out.fds").status, 0);
    const outcome verified = fdsinfo("--verify two.fds out.fds --files files");
    EXPECT_EQ(verified.status, 0);
    EXPECT_EQ(verified.out, each.report);
  }
}

}  // namespace
