// fdsinfo --to-qd and --from-qd through the built programs: every block with
// its CRC and back, the round trip, zero CRCs, the refusals and a failed
// write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "tests/qd_test.h"
#include "tests/support/command_test.h"
#include "tests/support/drive_crc.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using qd_tests::kQdSide;
using qd_tests::Qd;
using test_support::bytes;
using test_support::make_file;
using test_support::outcome;
using test_support::read_file;
using test_support::side_fixture;
using test_support::write_file;

// Each block with its CRC, the header dropped, each side 10000 bytes; and
// back, the sides padded to ffdc, with a header only when asked.
TEST_F(Qd, WritesEveryBlockWithItsCrcAndReadsItBack) {
  const side_fixture first = test_support::small_three_files();
  const side_fixture second = test_support::large_three_files();
  const bytes image = test_support::build_image({first, second}, true);
  write_file(dir_ / "game.fds", image);
  const outcome to = fdsinfo("--to-qd game.fds game.qd");
  EXPECT_EQ(to.status, 0) << to.err;
  EXPECT_EQ(to.out,
            "Wrote game.qd: 2 sides of 10000 (65536) bytes, each block followed by its CRC\n");
  EXPECT_EQ(to.err, "");
  bytes expected = expected_qd_side(first);
  const bytes second_qd = expected_qd_side(second);
  expected.insert(expected.end(), second_qd.begin(), second_qd.end());
  EXPECT_TRUE(read_file(dir_ / "game.qd") == expected);

  const outcome with = fdsinfo("--from-qd game.qd --header with.fds");
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.out, "Wrote with.fds: 2 sides of ffdc (65500) bytes, behind an image header\n");
  EXPECT_TRUE(read_file(dir_ / "with.fds") == image);
  const outcome without = fdsinfo("--from-qd game.qd without.fds");
  EXPECT_EQ(without.out, "Wrote without.fds: 2 sides of ffdc (65500) bytes, no image header\n");
  EXPECT_TRUE(read_file(dir_ / "without.fds") == bytes(image.begin() + 16, image.end()));
}

// The round trip gives the copy an empty list gives: block code 04 on every
// data block, the files behind the counted ones kept, other data in the free
// space dropped, a short last side padded. A full side of 8 files fits a .qd
// side exactly.
TEST_F(Qd, TheRoundTripGivesTheCopyOfAnEmptyList) {
  side_fixture odd = test_support::small_three_files();
  odd.files[1].data_block_code = 0x00;
  const bytes behind = {0x03, 0, 0,    'S', 'O', 'N', 'G',  '0',  ' ', ' ',
                        ' ',  0, 0x70, 2,   0,   0,   0x04, 0xAA, 0xBB};
  odd.after_files = behind;
  odd.after_files.insert(odd.after_files.end(), {0, 0, 0x55});  // other data
  side_fixture full;                                            // 58 + 8 x 17 + data = 65500
  for (std::uint8_t i = 0; i < 8; ++i) full.files.push_back(make_file(i, i < 7 ? 8000 : 9306));
  bytes image = test_support::build_image({odd, full, test_support::small_three_files()}, false);
  image.resize(image.size() - 65500 + 500);  // a last side cut short behind its files
  write_file(dir_ / "odd.fds", image);
  expect_round_trip((dir_ / "odd.fds").string());
}

// Every real image fits a .qd and comes back as its empty list's copy.
TEST_F(Qd, EveryRealImageRoundTrips) {
  SHARED_IMAGES_OR_SKIP(images);
  for (const auto& entry : fs::directory_iterator(images)) {
    if (entry.path().extension() != ".fds") continue;
    SCOPED_TRACE(entry.path().filename().string());
    expect_round_trip(entry.path().string());
  }
}

// CRCs stored as zero, as some re-releases store them, are taken with a note.
TEST_F(Qd, ZeroCrcsAreTakenWithANote) {
  const side_fixture side = test_support::small_three_files();
  bytes qd = expected_qd_side(side);
  // Zero the CRCs of the disk information block and of file 2's data block.
  qd[56] = qd[57] = 0;
  const std::size_t end =
      62 + (16 + 2 + 1 + 0x40 + 2) + (16 + 2 + 1 + 0x100 + 2) + (16 + 2 + 1 + 0x20);
  qd[end] = qd[end + 1] = 0;
  write_file(dir_ / "zeros.qd", qd);
  const outcome r = fdsinfo("--from-qd zeros.qd zeros.fds");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Side 1: 2 of 8 blocks have their CRC stored as zero, as some re-releases store them; "
            "taken unchecked\n"
            "Wrote zeros.fds: 1 side of ffdc (65500) bytes, no image header\n");
  EXPECT_TRUE(read_file(dir_ / "zeros.fds") == test_support::build_side(side));
}

// Each refusal is one line with status 1, and nothing is written: a file
// already under the output's name stays as it was.
TEST_F(Qd, RefusesWhatItCannotConvert) {
  side_fixture nine;  // a full side: 58 + 9 x 17 + data = 65500
  for (std::uint8_t i = 0; i < 9; ++i) nine.files.push_back(make_file(i, i < 8 ? 7000 : 9289));
  write_file(dir_ / "nine.fds", test_support::build_image({nine}, false));
  const side_fixture side = test_support::small_three_files();
  bytes mixed = test_support::build_image({side}, false);
  mixed.resize(2 * 65500, 0);  // a second side of zero bytes
  write_file(dir_ / "mixed.fds", mixed);
  bytes cut = test_support::build_image({side}, false);
  cut.resize(58 + 17 + 0x40 + 17 + 0x10);  // inside file 1's data
  write_file(dir_ / "cut.fds", cut);
  write_file(dir_ / "game.fds", test_support::build_image({side}, false));
  const bytes qd = expected_qd_side(side);
  write_file(dir_ / "game.qd", qd);
  bytes long_qd = qd;
  long_qd.push_back(0);
  write_file(dir_ / "long.qd", long_qd);
  bytes bad_crc = qd;
  const std::size_t file1_data_crc = 62 + (16 + 2 + 1 + 0x40 + 2) + (16 + 2 + 1 + 0x100);
  bad_crc[file1_data_crc] ^= 0x01;
  write_file(dir_ / "bad-crc.qd", bad_crc);
  bytes two_sides = qd;
  two_sides.resize(2 * kQdSide, 0);
  write_file(dir_ / "two-sides.qd", two_sides);
  // One file whose size field says ffff: its data block runs past the side.
  bytes past = qd;
  past[59] = 1;
  past[60] = past[61] = 0;  // the file-count block's CRC left as zero
  past[62 + 13] = past[62 + 14] = 0xFF;
  const std::uint16_t header_crc =
      test_support::drive_register_crc(std::span<const std::uint8_t>(past).subspan(62, 16));
  past[62 + 16] = static_cast<std::uint8_t>(header_crc & 0xFF);
  past[62 + 17] = static_cast<std::uint8_t>(header_crc >> 8);
  write_file(dir_ / "past.qd", past);
  const std::uint16_t stored =
      static_cast<std::uint16_t>(bad_crc[file1_data_crc] | bad_crc[file1_data_crc + 1] << 8);
  const std::uint16_t right =
      static_cast<std::uint16_t>(qd[file1_data_crc] | qd[file1_data_crc + 1] << 8);
  const auto four = [](std::uint16_t crc) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", crc);
    return std::string(text);
  };
  struct {
    const char* args;
    std::string message;
  } cases[] = {
      {"--to-qd nine.fds keep.qd",
       "Side 1 does not fit a .qd side: its blocks and their CRCs need 4 (4) bytes more than the "
       "10000 (65536) bytes a .qd side holds"},
      {"--to-qd mixed.fds keep.qd",
       "Side 2 does not look like a disk side: it does not start with a disk information block "
       "(block code 01 and *NINTENDO-HVC*); a .qd holds a side's blocks, each with its CRC, so "
       "the image is not converted"},
      {"--to-qd cut.fds keep.qd",
       "Side 1 runs past the end of the source image: file 1's data block at byte 9b (155) needs "
       "101 (257) bytes, the image ends at byte ac (172)"},
      {"--to-qd game.qd keep.qd",
       "game.qd is a .qd image, not an .fds one (sides of 10000 (65536) bytes, a CRC behind every "
       "block): convert it with fdsinfo --from-qd game.qd COPY.fds"},
      {"--from-qd long.qd keep.fds",
       "Not a .qd image: long.qd is 10001 (65537) bytes long, not a whole number of 10000 "
       "(65536)-byte sides"},
      {"--from-qd bad-crc.qd keep.fds",
       "Side 1 of the .qd: file 1's data block at side offset a5 (165) has the CRC " +
           four(stored) + " stored behind it, but its bytes give " + four(right) +
           ": the image is damaged; nothing is converted"},
      {"--from-qd two-sides.qd keep.fds",
       "Side 2 of the .qd does not start with a disk information block (block code 01 and "
       "*NINTENDO-HVC*)"},
      {"--from-qd past.qd keep.fds",
       "Side 1 of the .qd: file 0's data block at side offset 50 (80) runs past the side's end: "
       "with its CRC it needs 10002 (65538) bytes, the side ends at 10000 (65536)"},
      {"--to-qd game.fds game.fds",
       "Can't write the converted image over the image: game.fds is the image itself"},
      {"--from-qd game.qd ./game.qd",
       "Can't write the converted image over the .qd: ./game.qd is the .qd itself"},
      // Names in the wrong order replace nothing: only a file of the
      // output's kind (or an empty one) is replaced.
      {"--to-qd game.fds notes.txt", "OUT.qd notes.txt exists and is no .qd: not replacing it"},
      {"--from-qd game.qd keep.qd",
       "OUT.fds keep.qd exists and is a .qd image, not an .fds one: not replacing it"},
      {"--to-qd game.fds keep.fds", "OUT.qd keep.fds exists and is no .qd: not replacing it"},
  };
  // Older files of the outputs' kinds, which a refusal leaves as they are.
  const bytes older_qd = expected_qd_side(side);
  const bytes older_fds = test_support::build_image({side, side}, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    write_file(dir_ / "keep.qd", older_qd);
    write_file(dir_ / "keep.fds", older_fds);
    write_file(dir_ / "notes.txt", "notes");
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fdsinfo: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(read_file(dir_ / "keep.qd") == older_qd);
    EXPECT_TRUE(read_file(dir_ / "keep.fds") == older_fds);
    EXPECT_EQ(read_file(dir_ / "notes.txt"), test_support::bytes_of("notes"));
    EXPECT_FALSE(test_support::holds_temporary(dir_));
  }
  EXPECT_TRUE(read_file(dir_ / "game.qd") == qd);
  // A full side of 8 files fits, with not a byte to spare.
  nine.files.pop_back();
  nine.files.back().data.resize(7000 + 9289 + 17);
  write_file(dir_ / "eight.fds", test_support::build_image({nine}, false));
  EXPECT_EQ(fdsinfo("--to-qd eight.fds eight.qd").status, 0);
  EXPECT_EQ(read_file(dir_ / "eight.qd").size(), kQdSide);

  const std::string usage = test_support::kFdsinfoUsage;
  fs::create_directory(dir_ / "folder");
  struct {
    const char* args;
    int status;
    std::string err;
  } mistakes[] = {
      {"--to-qd game.fds", 2, "fdsinfo: --to-qd needs an image and a .qd to write\n" + usage},
      {"--from-qd game.qd", 2, "fdsinfo: --from-qd needs a .qd and an image to write\n" + usage},
      {"--header game.fds", 2, "fdsinfo: --header goes with --from-qd\n" + usage},
      {"--to-qd game.fds --header x.qd", 2, "fdsinfo: --header goes with --from-qd\n" + usage},
      {"--to-qd game.fds ''", 2, "fdsinfo: the output needs a name, not an empty one\n" + usage},
      {"--to-qd game.fds folder", 1,
       "fdsinfo: Can't open file folder: the converted image: Is a directory\n"},
      {"--to-qd game.fds missing/x.qd", 1,
       "fdsinfo: Can't open file missing/x.qd: the converted image: No such file or directory\n"},
  };
  for (const auto& c : mistakes) {
    SCOPED_TRACE(c.args);
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

// A conversion whose writing fails leaves nothing at the output's name, and an
// older file there as it was.
TEST_F(Qd, AFailedWriteLeavesNothingBehind) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "ulimit and strace are for the Linux build";
  const side_fixture side = test_support::small_three_files();
  write_file(dir_ / "game.fds", test_support::build_image({side, side}, false));
  write_file(dir_ / "game.qd", expected_qd_side(side));
  struct {
    const char* prefix;
    const char* args;
    const char* message;
  } cases[] = {
      // 64 KiB: the second side's bytes fail.
      {"ulimit -f 128 && ", "--to-qd game.fds keep.qd", "Can't write file keep.qd: File too large"},
      {"strace -o /dev/null -e inject=writev:error=ENOSPC ", "--from-qd game.qd keep.fds",
       "Can't write file keep.fds: No space left on device"},
  };
  const bytes older_qd = expected_qd_side(side);
  const bytes older_fds = test_support::build_image({side}, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
#if defined(__SANITIZE_ADDRESS__)
    if (std::string(c.prefix).starts_with("strace")) continue;  // no ptrace under the sanitizers
#endif
    write_file(dir_ / "keep.qd", older_qd);
    write_file(dir_ / "keep.fds", older_fds);
    const outcome r = run(std::string(c.prefix) + "'" FDSINFO_PATH "' " + c.args, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("fdsinfo: ") + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(read_file(dir_ / "keep.qd") == older_qd);
    EXPECT_TRUE(read_file(dir_ / "keep.fds") == older_fds);
    EXPECT_FALSE(test_support::holds_temporary(dir_));
  }
}

}  // namespace
