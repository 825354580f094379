// A .qd given to either program where an .fds belongs: named for what it is,
// with the command that converts it, and never replaced by an .fds output.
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

// Given a .qd where an .fds belongs, each program says what it is and the
// command that converts it: fdsinfo in every mode that reads an image (and
// --apply, when the patch is for another image), the expander right after
// "Disks left:", in the dialogue too; status 1 and no copy.
TEST_F(Qd, BothProgramsNameAQdForWhatItIs) {
  const side_fixture side = test_support::small_three_files();
  bytes qd = expected_qd_side(side);
  write_file(dir_ / "game.qd", qd);
  qd[56] = qd[57] = 0;  // a disk information block's CRC stored as zero
  write_file(dir_ / "zero.qd", qd);
  write_file(dir_ / "expand.txt", ";1\r\n0,80\r\n;9\r\n");
  write_file(dir_ / "game.fds", test_support::build_image({side}, false));
  const auto line = [](const std::string& name) {
    return name +
           " is a .qd image, not an .fds one (sides of 10000 (65536) bytes, a CRC behind "
           "every block): convert it with fdsinfo --from-qd " +
           name + " COPY.fds\n";
  };
  for (const char* name : {"game.qd", "zero.qd"}) {
    SCOPED_TRACE(name);
    const std::string qd_name = name;
    for (const std::string& args :
         {qd_name, "--list " + qd_name, "--check expand.txt " + qd_name,
          "--extract " + qd_name + " files", "--verify " + qd_name + " game.fds"}) {
      SCOPED_TRACE(args);
      const outcome r = fdsinfo(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "fdsinfo: " + line(qd_name));
    }
    EXPECT_FALSE(fs::exists(dir_ / "files"));
    const std::string lines = "10000\nHeader found.\nDisks left:1\n" + line(qd_name);
    const outcome plain = expand_command(qd_name + " copy.fds expand.txt");
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, lines);
    const outcome asked = expand(qd_name + "\ncopy.fds\nexpand.txt\n0\n");
    EXPECT_EQ(asked.status, 1);
    EXPECT_NE(test_support::crlf_to_lf(asked.out).find("?" + lines), std::string::npos)
        << asked.out;
    EXPECT_FALSE(fs::exists(dir_ / "copy.fds"));
    // A patch for the .fds, applied to the .qd: the sentence that names the
    // other image ends so.
    ASSERT_EQ(fdsinfo("--patch game.fds game.fds game.bps").status, 0);
    const outcome applied = fdsinfo("--apply game.bps " + qd_name + " out.fds");
    EXPECT_EQ(applied.status, 1);
    EXPECT_TRUE(applied.err.ends_with("; " + line(qd_name))) << applied.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  }
}

// A .qd where an .fds output goes is a disk image of the other form: every
// command line that writes an .fds leaves it as it is, and writes nothing,
// as a .qd output leaves an .fds (RefusesWhatItCannotConvert). So does one
// whose CRCs are stored as zero. A patched copy that is a .qd itself
// replaces one.
TEST_F(Qd, AnFdsOutputNeverReplacesAQd) {
  const side_fixture side = test_support::small_three_files();
  write_file(dir_ / "game.fds", test_support::build_image({side}, true));
  write_file(dir_ / "expand.txt", ";1\r\n0,80\r\n;9\r\n");
  ASSERT_EQ(expand_command("game.fds game_exp.fds expand.txt").status, 0);
  ASSERT_EQ(fdsinfo("--patch game.fds game_exp.fds p.bps").status, 0);
  ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  bytes zero_crcs = expected_qd_side(side);
  zero_crcs[56] = zero_crcs[57] = 0;
  const std::string refusal = " exists and is a .qd image, not an .fds one: not replacing it\n";
  const struct {
    bool expander;
    const char* args;
    std::string out;
    std::string err;
  } cases[] = {
      {false, "--apply p.bps game.fds keep.qd", "", "fdsinfo: COPY keep.qd" + refusal},
      {false, "--from-qd game.qd keep.qd", "", "fdsinfo: OUT.fds keep.qd" + refusal},
      {true, "game.fds keep.qd expand.txt", "COPY keep.qd" + refusal, ""},
      {true, "--files files game.fds keep.qd", "COPY keep.qd" + refusal, ""},
      {true, "--header game.fds keep.qd", "COPY keep.qd" + refusal, ""},
      {true, "--no-header game.fds keep.qd", "COPY keep.qd" + refusal, ""},
  };
  for (const bytes& older : {expected_qd_side(side), zero_crcs}) {
    write_file(dir_ / "game.qd", older);
    write_file(dir_ / "keep.qd", older);
    const std::set<std::string> before = test_support::names_in(dir_);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args);
      const outcome r = c.expander ? expand_command(c.args) : fdsinfo(c.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      EXPECT_TRUE(read_file(dir_ / "keep.qd") == older);
      EXPECT_EQ(test_support::names_in(dir_), before);
    }
  }
  // A patch made between two .qd files makes a .qd, which replaces one.
  bytes edited = expected_qd_side(side);
  edited[200] ^= 0x55;
  write_file(dir_ / "edited.qd", edited);
  ASSERT_EQ(fdsinfo("--patch game.qd edited.qd qd.bps").status, 0);
  const outcome applied = fdsinfo("--apply qd.bps game.qd keep.qd");
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_TRUE(read_file(dir_ / "keep.qd") == edited);
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

}  // namespace
