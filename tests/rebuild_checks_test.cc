// What a folder and its manifest may not do, and what a rebuilt side gets
// warned of, through the built programs: each refusal leaves nothing behind,
// each warning names the manifest's line.
#include "tests/rebuild_test.h"

namespace {

namespace fs = std::filesystem;
using namespace rebuild_tests;
using test_support::outcome;
using test_support::write_file;

// What a folder and its manifest may not do is refused by name before
// anything is written, by the run and by fdsinfo --check DIR alike.
TEST_F(Rebuild, MismatchesAndOverflowsAreRefusedLeavingNothing) {
  // This has to come first, as it introduces `images`, the folder the test's source image is read
  // from.
  SHARED_IMAGES_OR_SKIP(images);
  // Two sides: the first gets too much, the second has the room.
  const std::string one = read_file(images / "famistudio-fds-template.fds");
  // Each half drops the image's 16-byte header and is filled with zeros up to 65500 bytes, so
  // two.fds is 131000 bytes without a header and both sides hold the same files. The subtractions
  // are unsigned: they need an image of at least 16 bytes with no more than 65500 after the
  // header.
  write_file(dir_ / "two.fds", one.substr(16) + std::string(65500 - (one.size() - 16), '\0') +
                                   one.substr(16) + std::string(65500 - (one.size() - 16), '\0'));
  struct refusal {
    const char* what;
    // Gets the manifest in memory and the side's folder on disk. A change to the manifest reaches
    // files.txt through write_manifest() later, while a change to a .bin takes effect at once, so
    // a case can put the two at odds by touching just one.
    std::function<void(manifest&, const fs::path&)> make;
    std::string message;
  };
  const std::vector<refusal> cases = {
      {"a .bin without a line", [](manifest& m, const fs::path&) { m.files.pop_back(); },
       "side1/05-KYODAKU-.bin has no line in files/side1/files.txt: restore its line to keep the "
       "file, or remove the .bin too to remove the file"},
      {"a line without its .bin",
       [](manifest&, const fs::path& side) { fs::remove(side / "02-VECTORS_.bin"); },
       "Line 6 of files/side1/files.txt names file 02 VECTORS_, whose .bin "
       "side1/02-VECTORS_.bin is missing: restore the .bin, or remove the line too to remove the "
       "file"},
      {"an added line without its .bin",
       [](manifest& m, const fs::path&) {
         // Only the line is added; writing the .bin as well would make this a valid edit.
         m.files.push_back({0x40, 0x40, 0, 0x6800, "FONT2___"});
       },
       "Line 10 of files/side1/files.txt names file 40 FONT2___, whose .bin "
       "side1/40-FONT2___.bin is missing: write its .bin side1/40-FONT2___.bin to add the file, "
       "or remove the line"},
      {"a .bin named for another line",
       [](manifest& m, const fs::path&) { m.files[1].name = "INDEX..."; },
       "side1/01-TOC_____.bin does not match line 5 of files/side1/files.txt, which names file 01 "
       "INDEX___: its .bin is 01-INDEX___.bin"},
      {"a side over its length",
       [](manifest& m, const fs::path& side) {
         m.files.push_back({0x40, 0x40, 0, 0x6000, "HUGE...."});
         // A file takes a 16-byte header block and one byte ahead of its data, so this one needs
         // 65535 + 17 = 65552 bytes. The blocks already there take 14236, which makes 79788, or
         // 14288 more than 65500. Side 2, with 51264 bytes free, could hold that excess, hence the
         // hint that ends the message. The dots of the name become underscores in the .bin's name.
         write_file(side / "40-HUGE____.bin", std::string(0xFFFF, 'H'));
       },
       "Side 1 does not fit: the files files/side1/files.txt lists need 37d0 (14288) bytes more "
       "than a side holds, ffdc (65500) bytes, from line 10 on (HUGE...., PRG at 6000); side 2 "
       "has that much room"},
  };
  for (const refusal& each : cases) {
    SCOPED_TRACE(each.what);
    manifest m = extract("two.fds");
    each.make(m, side1());
    write_manifest(side1() / "files.txt", m);
    const outcome r = expand_command("--files files two.fds out.fds");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(each.message + "\n")) << r.out;
    // No case of this test may write out.fds, so a copy left by any one of them would also fail
    // those after it.
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
    const outcome checked = fdsinfo("--check files two.fds");
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("  " + each.message + "\n"), std::string::npos) << checked.out;
  }
  // The manifest itself: the reader's own refusals pass through with their
  // line; one too large is not read, one that is a link not followed.
  const std::vector<std::pair<std::function<void()>, std::string>> manifests = {
      {[&] { write_file(side1() / "files.txt", "boot 0g\ncount 06\n"); },
       "Bad line in manifest files/side1/files.txt, line 1: \"boot 0g\" (character 7 is \"g\", "
       "not a hexadecimal digit)"},
      {[&] {
         std::string text = "boot 06\ncount 06\n";
         for (int i = 0; i < 0x100; ++i) {
           text += two_hex(i) + " " + two_hex(i) + " N" + two_hex(i) + " PRG 6000 0\n";
         }
         write_file(side1() / "files.txt", text);
       },
       "Bad line in manifest files/side1/files.txt, line 258: \"FF FF NFF PRG 6000 0\" (a 256th "
       "file line: a side counts at most ff (255) files, its file count being one byte)"},
      {[&] { write_file(side1() / "files.txt", std::string(0x100001, ';')); },
       "files/side1/files.txt is 100001 (1048577) bytes long, above 100000 (1048576), more than a "
       "manifest of a side's files takes"},
      {[&] {
         // The manifest keeps its extracted contents and only its place changes, so being a link
         // is the one thing left to refuse.
         fs::rename(side1() / "files.txt", dir_ / "elsewhere.txt");
         fs::create_symlink(dir_ / "elsewhere.txt", side1() / "files.txt");
       },
       "side1/files.txt is a symbolic link, not a file: only plain files are read"},
  };
  for (const auto& [edit, message] : manifests) {
    SCOPED_TRACE(message);
    // The returned manifest is not needed: these edits replace files.txt itself, and so must run
    // after the extraction that writes it.
    extract("two.fds");
    edit();
    const outcome bad = expand_command("--files files two.fds out.fds");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.ends_with(message + "\n")) << bad.out;
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
    EXPECT_EQ(fdsinfo("--check files two.fds").status, 1);
  }
}

// What the loader and the BIOS make of a rebuilt side is warned of, naming
// the line; the copy is written all the same, and --check DIR says so with
// status 0.
TEST_F(Rebuild, LoadRangesBootIdsAndTheLicenceFileAreWarnedOf) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string template_image = "'" + (images / "famistudio-fds-template.fds").string() + "'";
  struct warning_case {
    const char* what;
    std::string image;
    std::function<void(manifest&, const fs::path&)> make;
    std::string warning;  // "" for none
  };
  // The ranges follow from load address and length. TOC is 1c0 bytes long, so from dff0 it ends at
  // dff0 + 1c0 - 1 = e1af, past e000. CHR1 is 1000 long, so from 0800 it ends at 17ff and shares
  // 0800-0fff with CHR0.
  const std::vector<warning_case> cases = {
      {"the licence file removed", template_image,
       [](manifest& m, const fs::path& side) {
         // The .bin goes first because its name is worked out from the last entry, which the next
         // step drops.
         fs::remove(side / bin_name(m.files.back()));
         m.files.pop_back();
       },
       "side 1: files/side1/files.txt has no line for the side's licence file 05 (KYODAKU-, VRAM "
       "at 2800), which the BIOS checks at boot: the game then stops with a disk error"},
      {"the licence file changed", template_image,
       [](manifest& m, const fs::path& side) {
         std::swap(m.files[0], m.files[1]);
         write_file(side / "05-KYODAKU-.bin", std::string(0xE0, 'K'));
       },
       "side 1: files/side1/files.txt, line 9 (KYODAKU-, VRAM at 2800): the side's licence file, "
       "which the BIOS checks at boot, has new contents: the game then stops with a disk error"},
      {"a boot file into the BIOS's range", template_image,
       [](manifest& m, const fs::path&) { m.files[1].load = 0xDFF0; },
       "side 1: files/side1/files.txt, line 5 (TOC....., PRG at dff0): its load range dff0-e1af "
       "now reaches e000-ffff, the BIOS's own range, which a load cannot write"},
      {"two boot files with one ID", template_image,
       [](manifest& m, const fs::path&) { m.files[4].id = 3; },
       "side 1: files/side1/files.txt, line 8 (CHR1...., CHR at 1000) has ID 3, as line 7 "
       "(CHR0...., CHR at 0000) has: two files loaded at boot (at or below the boot file code 6) "
       "with one ID"},
      {"a boot file into another", template_image,
       [](manifest& m, const fs::path&) { m.files[4].load = 0x0800; },
       "side 1: files/side1/files.txt, line 8 (CHR1...., CHR at 0800): its load range 0800-17ff "
       "now reaches into that of line 7 (CHR0...., CHR at 0000), 0000-0fff; both load at boot "
       "(IDs 4 and 3, at or below the boot file code 6)"},
      {"new contents in free space on a rebuilt side",
       "'" + (images / "ca65-example.fds").string() + "'",
       [](manifest& m, const fs::path& side) {
         write_file(side / "05-________.bin", "xyz");
         // The retagged line makes this a rebuilt side, which is what the warning depends on. File
         // 05 is one the image counts beyond those its manifest lists, so its .bin has no line to
         // go with it.
         m.files[1].id = 7;
       },
       "side 1: the new contents of counted file 05, which lies in free space, are not written: a "
       "side rebuilt from files/side1/files.txt keeps its free space as it is"},
      // A side that boots without a licence file, past the check by a
      // 1-byte boot file at 2000.
      {"a side without a licence file", "'" + (images / "ca65-example.fds").string() + "'",
       [](manifest& m, const fs::path& side) {
         // The same edit as in the first case, on another image and with no warning expected:
         // removing the last file must not be enough to set off the licence warning.
         fs::remove(side / bin_name(m.files.back()));
         m.files.pop_back();
       },
       ""},
  };
  for (const warning_case& each : cases) {
    SCOPED_TRACE(each.what);
    manifest m = extract(each.image);
    each.make(m, side1());
    write_manifest(side1() / "files.txt", m);
    const outcome r = expand_command("--files files " + each.image + " out.fds");
    ASSERT_EQ(r.status, 0) << r.out;
    const outcome checked = fdsinfo("--check files " + each.image);
    EXPECT_EQ(checked.status, 0) << checked.out;
    // An empty warning needs its own branch, since the searches below would otherwise look for a
    // warning line without text. Here nothing at all may be said.
    if (each.warning.empty()) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(checked.out.find("warning"), std::string::npos) << checked.out;
    } else {
      // Only the start is compared, as the expander may print further lines after its first
      // warning.
      EXPECT_TRUE(r.err.starts_with("expander: warning: " + each.warning + "\n")) << r.err;
      EXPECT_NE(checked.out.find("    warning: " + each.warning + "\n"), std::string::npos)
          << checked.out;
    }
    // A warning does not make the copy wrong: it must still verify against the image and the
    // folder.
    EXPECT_EQ(fdsinfo("--verify " + each.image + " out.fds --files files").status, 0);
  }
}

}  // namespace
