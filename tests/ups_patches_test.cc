// UPS patches through fdsinfo --patch and --apply: made on every real image
// and applied byte-exact, forwards and backwards; written by hand (a target
// longer and shorter than its source); and every refusal, leaving nothing
// behind.
#include <gtest/gtest.h>

#include <cstdio>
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

std::string crc_of(const bytes& data) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", test_support::reference_crc32(data));
  return text;
}

// Every real image, one file of it changed, and the image a list expands:
// each UPS patch gives the copy, and applied to the copy gives the image
// back, said as a warning.
TEST_F(PatchFiles, UpsPatchesOnRealImagesGoBothWays) {
  SHARED_IMAGES_OR_SKIP(images);
  for (const fs::path& image : disk_images_in(images)) {
    SCOPED_TRACE(image.filename().string());
    take_real_image(image);
    const bytes game = read_file(dir_ / "game.fds");
    bytes edited = game;
    for (std::size_t at = 0x100; at < 0x180 && at < edited.size(); ++at) edited[at] ^= 0x41;
    write_file(dir_ / "edited.fds", edited);
    write_file(dir_ / "expand.txt", ";1\r\n0,4096\r\n;9\r\n");
    ASSERT_EQ(expand_command("game.fds listed.fds expand.txt").status, 0);
    for (const std::string copy : {"edited.fds", "listed.fds"}) {
      SCOPED_TRACE(copy);
      const bytes copy_bytes = read_file(dir_ / copy);
      ASSERT_EQ(fdsinfo("--patch game.fds " + copy + " fix.ups").status, 0);
      const bytes patch = read_file(dir_ / "fix.ups");
      EXPECT_EQ(test_support::reference_apply_ups(patch, game), copy_bytes);
      const outcome forwards = fdsinfo("--apply fix.ups game.fds out.fds");
      ASSERT_EQ(forwards.status, 0) << forwards.err;
      EXPECT_EQ(forwards.err, "");
      EXPECT_TRUE(read_file(dir_ / "out.fds") == copy_bytes);
      const outcome backwards = fdsinfo("--apply fix.ups " + copy + " back.fds");
      ASSERT_EQ(backwards.status, 0) << backwards.err;
      EXPECT_EQ(backwards.out, "Wrote back.fds, " + fds_bytes(game.size()) +
                                   ": fix.ups applied to " + copy + "\n");
      EXPECT_EQ(backwards.err, "fdsinfo: warning: Patch fix.ups is applied backwards: " + copy +
                                   " is the image it makes, so the copy is the image it is made "
                                   "from\n");
      EXPECT_TRUE(read_file(dir_ / "back.fds") == game);
      fs::remove(dir_ / "out.fds");
      fs::remove(dir_ / "back.fds");
    }
  }
}

// Patches written by hand as other tools write them: a target longer than
// its source (its tail XORed with zero bytes), one shorter (hunks past its
// end, which only the way back reads), and a hunk that ends at the last
// byte, its zero past both ends.
TEST_F(PatchFiles, HandWrittenUpsPatchesApplyBothWays) {
  // Its last two bytes, in free space, are not zero: the way back from the
  // shorter target makes them anew.
  bytes game = test_support::build_image({test_support::small_three_files()}, true);
  game[game.size() - 2] = 0xDD;
  game.back() = 0xEE;
  bytes longer = game;
  longer.insert(longer.end(), {1, 2, 3});
  bytes shorter(game.begin(), game.end() - 2);
  shorter[20] ^= 0x11;
  bytes last_changed = game;
  last_changed.back() ^= 0x77;
  const std::uint8_t tail_a = game[game.size() - 2];
  const std::uint8_t tail_b = game[game.size() - 1];
  struct hand_case {
    const char* what;
    const bytes& target;
    bytes hunks;
  };
  const hand_case cases[] = {
      {"longer", longer,
       [&] {
         bytes h = test_support::bps_number(game.size());
         h.insert(h.end(), {1, 2, 3, 0});
         return h;
       }()},
      {"shorter", shorter,
       [&] {
         bytes h = test_support::bps_number(20);
         h.insert(h.end(), {0x11, 0});
         const bytes pass = test_support::bps_number(game.size() - 2 - 22);
         h.insert(h.end(), pass.begin(), pass.end());
         h.insert(h.end(), {tail_a, tail_b, 0});
         return h;
       }()},
      {"last byte", last_changed,
       [&] {
         bytes h = test_support::bps_number(game.size() - 1);
         h.insert(h.end(), {0x77, 0});
         return h;
       }()},
  };
  write_file(dir_ / "game.fds", game);
  for (const hand_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir_ / "target.fds", c.target);
    write_file(dir_ / "p.ups",
               test_support::ups_patch(game.size(), c.target.size(), c.hunks, game, c.target));
    const outcome forwards = fdsinfo("--apply p.ups game.fds out.fds");
    ASSERT_EQ(forwards.status, 0) << forwards.err;
    EXPECT_TRUE(read_file(dir_ / "out.fds") == c.target);
    const outcome backwards = fdsinfo("--apply p.ups target.fds back.fds");
    ASSERT_EQ(backwards.status, 0) << backwards.err;
    EXPECT_TRUE(read_file(dir_ / "back.fds") == game);
    // The tool's own patch, made between the same two, is one a reader
    // written apart from it takes.
    ASSERT_EQ(fdsinfo("--patch game.fds target.fds made.ups").status, 0);
    EXPECT_EQ(test_support::reference_apply_ups(read_file(dir_ / "made.ups"), game), c.target);
    for (const char* name : {"out.fds", "back.fds", "made.ups"}) fs::remove(dir_ / name);
  }
}

// A patch applied to the wrong image, to the image with its header added
// or removed (the advice names the command), a damaged or cut patch, a
// huge size, hunks past both ends: each refused, nothing written.
TEST_F(PatchFiles, UpsRefusalsSayWhatIsWrongAndLeaveNothingBehind) {
  const bytes game = test_support::build_image({test_support::small_three_files()}, true);
  const bytes bare(game.begin() + 16, game.end());
  const bytes other = test_support::build_image({test_support::large_three_files()}, true);
  bytes edited = game;
  edited[300] ^= 0x5A;
  write_file(dir_ / "game.fds", game);
  write_file(dir_ / "bare.fds", bare);
  write_file(dir_ / "other.fds", other);
  write_file(dir_ / "edited.fds", edited);
  ASSERT_EQ(fdsinfo("--patch game.fds edited.fds fix.ups").status, 0);
  const bytes patch = read_file(dir_ / "fix.ups");
  bytes bad_crc = patch;
  bad_crc[6] ^= 1;
  write_file(dir_ / "bad_crc.ups", bad_crc);
  write_file(dir_ / "cut.ups", bytes(patch.begin(), patch.begin() + 10));
  bytes pass_beyond = test_support::bps_number(game.size() + 1);
  pass_beyond.insert(pass_beyond.end(), {1, 0});
  write_file(dir_ / "beyond.ups",
             test_support::ups_patch(game.size(), game.size(), pass_beyond, game, game));
  bytes run_beyond = test_support::bps_number(game.size() - 1);
  run_beyond.insert(run_beyond.end(), {1, 2, 0});
  write_file(dir_ / "run.ups",
             test_support::ups_patch(game.size(), game.size(), run_beyond, game, game));
  write_file(dir_ / "open.ups",
             test_support::ups_patch(game.size(), game.size(), {0x80, 1, 2}, game, game));
  write_file(dir_ / "huge.ups",
             test_support::ups_patch(game.size(), (std::uint64_t{1} << 30) + 1, {}, game, game));
  // The largest size a number holds: ff fe fe fe fe fe fe fe fe 80.
  write_file(dir_ / "most.ups", test_support::ups_patch(game.size(), UINT64_MAX, {}, game, game));
  bytes wrong_target = test_support::bps_number(300);
  wrong_target.insert(wrong_target.end(), {0x5A, 0});
  write_file(dir_ / "wrong.ups",
             test_support::ups_patch(game.size(), game.size(), wrong_target, game, game));
  const std::set<std::string> before = test_support::names_in(dir_);
  const std::string for_game = "fdsinfo: Patch fix.ups is for an image of CRC-32 " + crc_of(game) +
                               " and ffec (65516) bytes, or backwards for one of CRC-32 " +
                               crc_of(edited) + " and ffec (65516) bytes, not for ";
  const struct {
    const char* args;
    std::string err;
  } cases[] = {
      {"--apply fix.ups other.fds out.fds",
       for_game + "other.fds, of CRC-32 " + crc_of(other) + " and ffec (65516) bytes\n"},
      {"--apply fix.ups bare.fds out.fds",
       for_game + "bare.fds, of CRC-32 " + crc_of(bare) +
           " and ffdc (65500) bytes: the patch is for bare.fds with a 16-byte image header; make "
           "that image with expander --header bare.fds FIXED and apply the patch to FIXED\n"},
      {"--apply bad_crc.ups game.fds out.fds",
       "fdsinfo: Patch bad_crc.ups is damaged: its bytes give the CRC-32 " +
           crc_of(bytes(bad_crc.end() - static_cast<std::ptrdiff_t>(bad_crc.size()),
                        bad_crc.end() - 4)) +
           ", not the " + crc_of(bytes(patch.begin(), patch.end() - 4)) + " it records\n"},
      {"--apply cut.ups game.fds out.fds",
       "fdsinfo: Patch cut.ups is damaged: it is a (10) bytes long, too short for its sizes and "
       "checksums\n"},
      {"--apply huge.ups game.fds out.fds",
       "fdsinfo: Patch huge.ups is for an image of 40000001 (1073741825) bytes: a UPS patch "
       "makes 1 GiB at most, far past any disk image (255 sides with a header are 16 MiB)\n"},
      {"--apply most.ups game.fds out.fds",
       "fdsinfo: Patch most.ups is for an image of ffffffffffffffff (18446744073709551615) "
       "bytes: a UPS patch makes 1 GiB at most, far past any disk image (255 sides with a "
       "header are 16 MiB)\n"},
      {"--apply beyond.ups game.fds out.fds",
       "fdsinfo: Patch beyond.ups is damaged: a hunk starts past the end of both its source and "
       "its target\n"},
      {"--apply run.ups game.fds out.fds",
       "fdsinfo: Patch run.ups is damaged: a hunk reaches past the end of both its source and "
       "its target\n"},
      {"--apply open.ups game.fds out.fds",
       "fdsinfo: Patch open.ups is damaged: a hunk runs into its checksums\n"},
      {"--apply wrong.ups game.fds out.fds",
       "fdsinfo: Patch wrong.ups made an image of CRC-32 " + crc_of(edited) + ", not the " +
           crc_of(game) + " it records for its target: the patch is damaged\n"},
      {"--apply fix.ups game.fds fix.ups",
       "fdsinfo: Can't write the copy over the patch: fix.ups is the patch itself\n"},
      // Backwards, over a file: the names swapped, most likely.
      {"--apply fix.ups edited.fds game.fds",
       "fdsinfo: Patch fix.ups is already applied to ORIGINAL edited.fds (its CRC-32 " +
           crc_of(edited) +
           " and size ffec (65516) bytes are the patch's target's): COPY game.fds "
           "is not replaced\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test_support::names_in(dir_), before);
  }
}

}  // namespace
