// A regular file whose size reads 0 though it holds bytes (/proc, some
// network file systems), given to every input of both programs: it is read
// to its end, as a pipe is, and gives what the same bytes in a plain file
// give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

constexpr char kProcFile[] = "/proc/version";

class SizeReadsZero : public test_support::program_test {
 protected:
  void SetUp() override {
    program_test::SetUp();
    if (std::getenv("FDSINFO_COMMAND") || std::getenv("EXPANDER_COMMAND")) {
      GTEST_SKIP() << "a Linux /proc file";
    }
    std::error_code ec;
    if (!fs::is_regular_file(kProcFile, ec) || fs::file_size(kProcFile, ec) != 0 || ec) {
      GTEST_SKIP() << "no " << kProcFile << " whose size reads 0";
    }
    held_ = read_file(kProcFile);
    ASSERT_FALSE(held_.empty());
    // The same bytes in a plain file, to compare with.
    write_file(dir_ / "version.txt", held_);
    write_file(dir_ / "game.fds",
               test_support::build_image({test_support::small_three_files()}, true));
    write_file(dir_ / "expand.txt", ";1\r\n1,200\r\n;9\r\n");
  }

  // `args` with NAME replaced by `name`.
  static std::string with_name(std::string args, const std::string& name) {
    return args.replace(args.find("NAME"), 4, name);
  }

  // `text` with every "version.txt" replaced by the /proc file's name.
  static std::string as_proc(std::string text) {
    const std::string plain = "version.txt";
    for (std::size_t at; (at = text.find(plain)) != std::string::npos;) {
      text.replace(at, plain.size(), kProcFile);
    }
    return text;
  }

  bytes held_;
};

// Every mode that reads an image, a patch or an input of --patch gives, for
// the /proc file, the console bytes, status and output file that the same
// bytes give from a plain file.
TEST_F(SizeReadsZero, EveryInputGivesWhatTheSameBytesInAPlainFileGive) {
  const struct {
    bool expander;
    const char* args;
    const char* output;  // the file the mode writes, or nullptr
  } cases[] = {
      {false, "--hash NAME", nullptr},
      {false, "NAME", nullptr},
      {false, "--list NAME", nullptr},
      {false, "--verify game.fds NAME", nullptr},
      {false, "--to-qd NAME out.qd", "out.qd"},
      {false, "--from-qd NAME out.fds", "out.fds"},
      {false, "--extract NAME files", "files"},
      {false, "--patch game.fds NAME p.bps", "p.bps"},
      {false, "--patch NAME game.fds p.ips", "p.ips"},
      {false, "--apply NAME game.fds out.fds", "out.fds"},
      {false, "--apply p.bps NAME out.fds", "out.fds"},
      {true, "NAME out.fds expand.txt", "out.fds"},
      {true, "--no-header NAME out.fds", "out.fds"},
  };
  // A patch of game.fds for the case that applies one to the /proc file.
  ASSERT_EQ(fdsinfo("--patch game.fds game.fds p.bps").status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto run_with = [&](const std::string& name) {
      const std::string args = with_name(c.args, name);
      return c.expander ? expand_command(args) : fdsinfo(args);
    };
    const outcome plain = run_with("version.txt");
    bytes plain_output;
    if (c.output && fs::is_regular_file(dir_ / c.output)) {
      plain_output = read_file(dir_ / c.output);
      fs::remove(dir_ / c.output);
    }
    fs::remove_all(dir_ / "files");
    const std::set<std::string> before = test_support::names_in(dir_);
    const outcome proc = run_with(kProcFile);
    EXPECT_EQ(proc.status, plain.status);
    EXPECT_EQ(proc.out, as_proc(plain.out));
    EXPECT_EQ(proc.err, as_proc(plain.err));
    if (c.output && fs::is_regular_file(dir_ / c.output)) {
      EXPECT_EQ(read_file(dir_ / c.output), plain_output);
      fs::remove(dir_ / c.output);
    }
    EXPECT_EQ(test_support::names_in(dir_), before);
  }
}

// A patch made to the file gives its bytes back when applied.
TEST_F(SizeReadsZero, APatchMadeToItGivesItsBytes) {
  ASSERT_EQ(fdsinfo(std::string("--patch game.fds ") + kProcFile + " p.bps").status, 0);
  const outcome applied = fdsinfo("--apply p.bps game.fds out.txt");
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(read_file(dir_ / "out.txt"), held_);
}

}  // namespace
