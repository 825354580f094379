// fdsinfo --patch and --apply through the built program: patches the test
// writes by hand, and the refusals, each leaving nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/patch_files_test.h"
#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"
#include "tests/support/reference_patch.h"

namespace {

namespace fs = std::filesystem;
using patch_files_tests::PatchFiles;
using test_support::bytes;
using test_support::bytes_of;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

// Patches the test writes by hand, applied by the built program: a BPS
// patch of every action, an IPS patch of a plain and a run record.
TEST_F(PatchFiles, PatchesWrittenByHandApply) {
  // Ten bytes that are all different, so a copy from a wrong offset shows up in the output.
  const bytes source = bytes_of("ABCDEFGHIJ");
  const bytes target = bytes_of("ABCxyHIJBCABCxxxxxx");
  using test_support::bps_action;
  using test_support::bps_move;
  bytes actions;
  // Action kinds are 0 source read, 1 target read, 2 source copy and 3 target copy. Source and
  // target copies each keep their own running offset, which a move shifts before the copy and the
  // copy then advances. Read ABC, then take the literal xy. Source 0+7 gives HIJ and leaves 10;
  // 10-9=1 gives BC. Target 0+0 gives ABCx and leaves 4; 4+9=13 is the x just written, the last of
  // 14 bytes, so the copy of 5 overlaps its own output and repeats x up to 19 bytes.
  for (const bytes& part : {bps_action(0, 3), bps_action(1, 2), bytes_of("xy"), bps_action(2, 3),
                            bps_move(7), bps_action(2, 2), bps_move(-9), bps_action(3, 4),
                            bps_move(0), bps_action(3, 5), bps_move(9)}) {
    // The order counts: a literal's bytes must follow their target read directly, and a move its
    // copy.
    actions.insert(actions.end(), part.begin(), part.end());
  }
  write_file(dir_ / "source.bin", source);
  // A BPS patch also carries the lengths and checksums of source and target, so the builder needs
  // both besides the actions.
  write_file(dir_ / "hand.bps", test_support::bps_patch(source, target, actions));
  outcome r = fdsinfo("--apply hand.bps source.bin out.bin");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "out.bin"), target);

  bytes ips = bytes_of("PATCH");
  // An IPS record is a 3-byte offset and a 2-byte size, high byte first. The first puts 2 bytes at
  // offset 2. The second has size 0, which marks a run: a 2-byte length of 6 and the byte z, from
  // offset 6 to 11, so the 10-byte source grows to 12.
  for (const bytes& part :
       {bytes{0, 0, 2, 0, 2}, bytes_of("ab"), bytes{0, 0, 6, 0, 0, 0, 6, 'z'}, bytes_of("EOF")}) {
    ips.insert(ips.end(), part.begin(), part.end());
  }
  // A record that writes nothing makes the image no longer; a cut only
  // ever shortens it.
  const struct {
    const char* what;
    // Patches holding zero bytes are built with an explicit length, since a plain literal would
    // end at the first zero. The empty run sits at offset 0x0186a0, or 100000. A cut is the 3-byte
    // length after EOF: ffffff exceeds the 10 bytes and changes nothing, 000004 keeps ABCD.
    bytes patch;
    bytes made;
  } records[] = {
      {"a plain and a run record", ips, bytes_of("ABabEFzzzzzz")},
      {"a run of no bytes far past the end",
       bytes_of(std::string("PATCH\x01\x86\xa0\0\0\0\0AEOF", 16)), source},
      {"a cut past the end", bytes_of("PATCHEOF\xff\xff\xff"), source},
      {"a cut", bytes_of(std::string("PATCHEOF\0\0\x04", 11)), bytes_of("ABCD")},
  };
  for (const auto& c : records) {
    SCOPED_TRACE(c.what);
    write_file(dir_ / "hand.ips", c.patch);
    r = fdsinfo("--apply hand.ips source.bin out2.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ / "out2.bin"), c.made);
    // The next round needs the name free: --apply does not replace a file that exists and is no
    // disk image, as these short outputs are.
    fs::remove(dir_ / "out2.bin");
  }
}

// Each refusal: its status and message, no output, and nothing left in the
// folder but what was there.
TEST_F(PatchFiles, RefusalsSayWhatIsWrongAndLeaveNothingBehind) {
  const bytes game = test_support::build_image({test_support::small_three_files()}, false);
  const bytes headered = test_support::build_image({test_support::small_three_files()}, true);
  const bytes other = test_support::build_image({test_support::large_three_files()}, false);
  bytes grown = game;
  // One flipped byte; despite its name the copy stays as long as the original, 65500 bytes.
  grown[100] ^= 0xFF;
  write_file(dir_ / "game.fds", game);
  write_file(dir_ / "headered.fds", headered);
  write_file(dir_ / "other.fds", other);
  write_file(dir_ / "grown.fds", grown);
  // Two existing files that are neither image nor patch: notes.txt stands where a copy would go,
  // notes.bps where a patch would go.
  write_file(dir_ / "notes.txt", "my notes");
  write_file(dir_ / "notes.bps", "my notes");
  // One byte more than the 16 MiB that the 3-byte offsets of IPS can reach.
  write_file(dir_ / "huge.fds", bytes((std::size_t{16} << 20) + 1, 0));
  // Asserted, because the --apply cases below depend on this patch.
  ASSERT_EQ(fdsinfo("--patch game.fds grown.fds game.bps").status, 0);
  // IPS patches from each kind of dump to another game of that kind.
  write_file(dir_ / "other_h.fds",
             test_support::build_image({test_support::large_three_files()}, true));
  // Offsets in bare.ips count from an image without a header, those in headered.ips from one with
  // it, so each lands 16 bytes off in the other kind of dump.
  ASSERT_EQ(fdsinfo("--patch game.fds other.fds bare.ips").status, 0);
  ASSERT_EQ(fdsinfo("--patch headered.fds other_h.fds headered.ips").status, 0);
  fs::create_directory(dir_ / "folder.fds");
  // Taken once all inputs and patches exist, so any further name comes from a refused command.
  const std::set<std::string> before = test_support::names_in(dir_);
  const std::string usage = test_support::kFdsinfoUsage;
  const std::string crc = [](const bytes& b) {
    // Eight hex digits and the closing zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", test_support::reference_crc32(b));
    return std::string(text);
  }(game);
  const std::string for_game = "fdsinfo: Patch game.bps is for an image of CRC-32 " + crc +
                               " and ffdc (65500) bytes, not for ";
  // Status 2 goes with a wrong command line, and the usage text follows the message; status 1 goes
  // with files that are refused, and the message stands alone.
  struct {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"--patch game.fds grown.fds p.txt", 2,
       "fdsinfo: --patch writes a .bps, an .ips or a .ups patch: p.txt ends in none of them\n" +
           usage},
      {"--patch game.fds grown.fds", 2,
       "fdsinfo: --patch needs an original, a copy and a patch\n" + usage},
      {"--apply game.bps game.fds", 2,
       "fdsinfo: --apply needs a patch, an original and a copy\n" + usage},
      {"--apply game.bps game.fds a.fds b.fds", 2, "fdsinfo: too many names\n" + usage},
      {"--patch game.fds grown.fds notes.bps", 1,
       "fdsinfo: PATCH notes.bps exists and is no patch: not replacing it\n"},
      {"--apply game.bps game.fds notes.txt", 1,
       "fdsinfo: COPY notes.txt exists and is no disk image: not replacing it\n"},
      {"--apply game.bps game.fds game.fds", 1,
       "fdsinfo: Can't write the copy over the original: game.fds is the original itself\n"},
      {"--apply game.bps game.fds game.bps", 1,
       "fdsinfo: Can't write the copy over the patch: game.bps is the patch itself\n"},
      {"--apply game.bps game.fds folder.fds", 1,
       "fdsinfo: Can't open file folder.fds: the copy: Is a directory\n"},
      {"--patch missing.fds grown.fds p.bps", 1,
       "fdsinfo: Can't open file missing.fds: the original: No such file or directory\n"},
      {"--apply game.bps folder.fds out.fds", 1,
       "fdsinfo: Can't open file folder.fds: the original: Is a directory\n"},
      {"--apply notes.txt game.fds out.fds", 1,
       "fdsinfo: Not a patch: notes.txt starts neither with BPS1 (a BPS patch), PATCH (an IPS "
       "patch) nor UPS1 (a UPS patch)\n"},
      {"--patch game.fds huge.fds p.ips", 1,
       "fdsinfo: An IPS patch reaches 16 MiB at most, and huge.fds is 1000001 (16777217) bytes "
       "long: make a .bps patch\n"},
      {"--patch huge.fds game.fds p.ips", 1,
       "fdsinfo: An IPS patch cannot make an image shorter: game.fds is ff0025 (16711717) bytes "
       "shorter than the original: make a .bps patch\n"},
      {"--apply game.bps other.fds out.fds", 1,
       for_game + "other.fds, of CRC-32 " +
           [](const bytes& b) {
             char text[9];
             std::snprintf(text, sizeof text, "%08x", test_support::reference_crc32(b));
             return std::string(text);
           }(other) +
           " and ffdc (65500) bytes\n"},
      // An IPS patch holds no checksums: one for the other kind of dump
      // shows by the sides it breaks.
      {"--apply bare.ips headered.fds out.fds", 1,
       "fdsinfo: Patch bare.ips breaks side 1 (at its file-count block), which headered.fds holds "
       "whole: an IPS patch holds "
       "no checksums, and this one was not made for headered.fds as it is: the patch is for "
       "headered.fds without its 16-byte image header; make that image with expander "
       "--no-header headered.fds FIXED and apply the patch to FIXED\n"},
      {"--apply headered.ips game.fds out.fds", 1,
       "fdsinfo: Patch headered.ips breaks side 1 (at file 1's data block), which game.fds holds "
       "whole: an IPS patch holds "
       "no checksums, and this one was not made for game.fds as it is: the patch is for game.fds "
       "with a 16-byte image header; make that image with expander --header game.fds FIXED and "
       "apply the patch to FIXED\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // Compared after each case, so a leftover file is reported under the command that made it.
    EXPECT_EQ(test_support::names_in(dir_), before);
  }
  // The set holds names only, so a notes.bps overwritten in place would show only in its contents.
  EXPECT_EQ(read_file(dir_ / "notes.bps"), bytes_of("my notes"));

  // The same image with a header: the sentence says so, and names the
  // command that makes the image the patch wants.
  const outcome r = fdsinfo("--apply game.bps headered.fds out.fds");
  EXPECT_EQ(r.status, 1);
  // Only the start and the end are compared; the checksum and length of headered.fds stand between
  // them.
  EXPECT_TRUE(r.err.starts_with(for_game + "headered.fds")) << r.err;
  EXPECT_TRUE(r.err.ends_with(
      ": the patch is for headered.fds without its 16-byte image header; make that image with "
      "expander --no-header headered.fds FIXED and apply the patch to FIXED\n"))
      << r.err;
  EXPECT_EQ(test_support::names_in(dir_), before);
}

}  // namespace
