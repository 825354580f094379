// Hostile patches through fdsinfo --apply and --patch: huge targets, damaged
// checksums, copies of copies chained deep, and an original changed while the
// patch is applied.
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

// What the tests build hostile patches from: a BPS patch whose header
// declares `target_size` and `target_crc`, whatever its actions make.
bytes declared_patch(const bytes& source, std::uint64_t target_size, std::uint32_t target_crc,
                     const bytes& actions) {
  bytes out = bytes_of("BPS1");
  for (const std::uint64_t n : {std::uint64_t{source.size()}, target_size, std::uint64_t{0}}) {
    const bytes number = test_support::bps_number(n);
    out.insert(out.end(), number.begin(), number.end());
  }
  out.insert(out.end(), actions.begin(), actions.end());
  const auto put_le32 = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put_le32(test_support::reference_crc32(source));
  put_le32(target_crc);
  put_le32(test_support::reference_crc32(out));
  return out;
}

// A 256-byte source copied whole, one byte of the patch, then the whole
// target copied after itself until it is `target_size` long, each copy
// twice the one before: a patch of a few dozen bytes for an image of any
// size. Gives the target too, in `target`.
bytes doubling_patch(const bytes& source, std::uint64_t target_size, bytes& target) {
  using test_support::bps_action;
  using test_support::bps_move;
  bytes actions;
  const auto add = [&actions](const bytes& part) {
    actions.insert(actions.end(), part.begin(), part.end());
  };
  add(bps_action(2, source.size()));
  add(bps_move(0));
  add(bps_action(1, 1));
  add(bytes_of("X"));
  target = source;
  target.push_back('X');
  std::int64_t relative = 0;
  while (target.size() < target_size) {
    const std::size_t length =
        std::min<std::size_t>(target.size(), static_cast<std::size_t>(target_size) - target.size());
    add(bps_action(3, length));
    add(bps_move(-relative));
    relative = static_cast<std::int64_t>(length);
    target.insert(target.end(), target.begin(),
                  target.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return declared_patch(source, target.size(), test_support::reference_crc32(target), actions);
}

bytes counting_bytes(std::size_t length) {
  bytes b(length);
  for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// Patches of a few bytes that ask for a huge target, or that copy their own
// target's bytes over and over: refused from their header before anything
// is made, or written as they are made, a pipe or a file alike, in the
// memory of a small image; each refusal leaves nothing behind.
TEST_F(PatchFiles, HostilePatchesAreRefusedOrWrittenAsTheyAreMade) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "pipes and sparse files are Unix's";
  const bytes source = counting_bytes(256);
  write_file(dir_ / "source.bin", source);
  using test_support::bps_action;
  using test_support::bps_move;
  const std::uint64_t over = (std::uint64_t{1} << 30) + 1;
  bytes one_run = bps_action(1, 1);
  for (const bytes& part : {bytes_of("Y"), bps_action(3, over - 1), bps_move(0)}) {
    one_run.insert(one_run.end(), part.begin(), part.end());
  }
  write_file(dir_ / "huge.bps", declared_patch(source, over, 0x12345678, one_run));
  write_file(dir_ / "most.bps", declared_patch(source, UINT64_MAX, 0x12345678, one_run));
  // A copy just over 1 GiB, sparse: it takes no room on the disk.
  write_file(dir_ / "game.fds",
             test_support::build_image({test_support::small_three_files()}, false));
  write_file(dir_ / "huge.fds", bytes());
  fs::resize_file(dir_ / "huge.fds", over);
  bytes target;
  bytes damaged = doubling_patch(source, std::size_t{3} << 20, target);
  damaged[damaged.size() - 8] ^= 1;  // the target's CRC-32
  damaged[damaged.size() - 4] = 0;   // and the patch's own, made again
  {
    const bytes body(damaged.begin(), damaged.end() - 4);
    const std::uint32_t crc = test_support::reference_crc32(body);
    for (int i = 0; i < 4; ++i)
      damaged[damaged.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
  write_file(dir_ / "damaged.bps", damaged);
  char made_crc[9];
  std::snprintf(made_crc, sizeof made_crc, "%08x", test_support::reference_crc32(target));
  char said_crc[9];
  std::snprintf(said_crc, sizeof said_crc, "%08x", test_support::reference_crc32(target) ^ 1);
  const std::string beyond =
      "a BPS patch makes 1 GiB at most, far past any disk image (255 sides with a header are "
      "16 MiB)\n";
  const std::string wrong = "fdsinfo: Patch damaged.bps made an image of CRC-32 " +
                            std::string(made_crc) + ", not the " + said_crc +
                            " it records for its target: the patch is damaged";
  const std::set<std::string> before = test_support::names_in(dir_);
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"--apply huge.bps source.bin out.fds",
       "fdsinfo: Patch huge.bps is for a target of 40000001 (1073741825) bytes: " + beyond},
      {"--apply most.bps source.bin out.fds",
       "fdsinfo: Patch most.bps is for a target of ffffffffffffffff (18446744073709551615) "
       "bytes: " +
           beyond},
      {"--apply huge.bps source.bin /dev/stdout | cat",
       "fdsinfo: Patch huge.bps is for a target of 40000001 (1073741825) bytes: " + beyond},
      {"--patch game.fds huge.fds p.bps",
       "fdsinfo: Can't make a BPS patch to huge.fds: it is 40000001 (1073741825) bytes long, and " +
           beyond},
      {"--apply damaged.bps source.bin out.fds", wrong + "\n"},
      // A pipe has had the bytes before the CRC-32 can be checked.
      {"--apply damaged.bps source.bin /dev/stdout | wc -c",
       wrong + "; the bytes already written to /dev/stdout, 300000 (3145728) bytes, are not the "
               "image\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // A pipe's reader in braces, which take the run's own redirections.
    const outcome r = run("{ '" FDSINFO_PATH "' " + c.args + "; }", "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test_support::names_in(dir_), before);
    if (c.args.ends_with("| cat")) {
      EXPECT_EQ(r.out, "");
    } else if (c.args.ends_with("| wc -c")) {
      EXPECT_EQ(r.out, "3145728\n");
    }
  }

  // 64 MiB from a patch of a few dozen bytes, through a pipe.
  write_file(dir_ / "double.bps", doubling_patch(source, std::size_t{64} << 20, target));
  outcome r = run("{ '" FDSINFO_PATH "' --apply double.bps source.bin /dev/stdout | cat; }", "");
  EXPECT_EQ(r.err,
            "Wrote /dev/stdout, 4000000 (67108864) bytes: double.bps applied to source.bin\n");
  EXPECT_TRUE(r.out == std::string(target.begin(), target.end()));

  // Bytes that copy bytes that copy others, chained so deep that following
  // them back from past what the writer holds would take more steps than the
  // image has bytes.
  // Three bytes from three places, then each two a copy of two that
  // straddle the last two pieces, from two or three bytes before in turn,
  // so that no copy leads to bytes in one piece nor joins the one before.
  bytes chain;
  const auto add = [&chain](const bytes& part) {
    chain.insert(chain.end(), part.begin(), part.end());
  };
  for (const bytes& part : {bps_action(1, 1), bytes_of("A"), bps_action(2, 1), bps_move(5),
                            bps_action(1, 1), bytes_of("C")}) {
    add(part);
  }
  bytes made = {'A', source[5], 'C'};
  std::int64_t relative = 0;
  const auto copy = [&](std::uint64_t from, std::uint64_t length) {
    add(bps_action(3, length));
    add(bps_move(static_cast<std::int64_t>(from) - relative));
    relative = static_cast<std::int64_t>(from + length);
    for (std::uint64_t i = 0; i < length; ++i) made.push_back(made[from + i]);
  };
  for (int i = 1; i < 4000; ++i) copy(made.size() - (i % 2 == 0 ? 2 : 3), 2);
  copy(made.size() - 1, std::size_t{4} << 20);
  for (int i = 0; i < 4; ++i) copy(0, 8000);
  write_file(dir_ / "chain.bps", test_support::bps_patch(source, made, chain));
  r = fdsinfo("--apply chain.bps source.bin out.fds");
  EXPECT_EQ(
      r.err,
      "fdsinfo: Patch chain.bps copies bytes of its target from copies of copies, chained too "
      "deep to follow in time: more steps than its target has bytes\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

// An original written to while the patch is applied, towards a pipe that
// holds the run back until then: the change is what is said, not a verdict on
// the patch its changed bytes would bring.
TEST_F(PatchFiles, AnOriginalChangedWhileAppliedIsNamedAsChanged) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "pipes and fork are Unix's";
  const bytes original = counting_bytes(4096);
  write_file(dir_ / "orig.bin", original);
  // 16 MiB of one byte, far more than the pipe holds, then the original.
  using test_support::bps_action;
  using test_support::bps_move;
  bytes actions;
  for (const bytes& part : {bps_action(1, 1), bytes_of("Z"), bps_action(3, std::size_t{16} << 20),
                            bps_move(0), bps_action(2, original.size()), bps_move(0)}) {
    actions.insert(actions.end(), part.begin(), part.end());
  }
  bytes target((std::size_t{16} << 20) + 1, 'Z');
  target.insert(target.end(), original.begin(), original.end());
  write_file(dir_ / "p.bps", test_support::bps_patch(original, target, actions));

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int err = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    execl(FDSINFO_PATH, FDSINFO_PATH, "--apply", "p.bps", "orig.bin", "/dev/stdout",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  // Its first bytes: the original is held, and the run waits on the pipe
  // long before it reaches the original's bytes.
  pollfd ready{pipe_ends[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 20000), 1);
  {
    const int fd = open((dir_ / "orig.bin").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char changed[] = "changed";
    EXPECT_EQ(pwrite(fd, changed, sizeof changed, 0), static_cast<ssize_t>(sizeof changed));
    EXPECT_EQ(pwrite(fd, changed, 1, static_cast<off_t>(original.size())), 1);
    close(fd);
  }
  std::uint64_t read_bytes = 0;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    read_bytes += static_cast<std::uint64_t>(n);
  }
  close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(read_bytes, target.size());
  const bytes err = read_file(root_ / "stderr");
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "fdsinfo: File orig.bin changed while it was read (its size or modification time); "
            "the bytes already written to /dev/stdout, " +
                fds_bytes(target.size()) + ", are not the image\n");
}

}  // namespace
