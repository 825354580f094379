// The image file's windows over a file that someone cuts short while they
// are mapped: neither the program's own reads of a window nor the kernel's
// writes from one may end the program, and the file must say it changed.
#include "common/image_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/piece_writes.h"
#include "tests/support/files.h"

namespace fds {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class ImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "image-file-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ / "game.fds";
    bytes_.resize(3 * kMiB);
    for (std::size_t i = 0; i < bytes_.size(); ++i)
      bytes_[i] = static_cast<std::uint8_t>(i % 251 + 1);
    ASSERT_TRUE(test_support::write_file(path_, bytes_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path path_;
  std::vector<std::uint8_t> bytes_;
};

TEST_F(ImageFile, ReadsWhatTheFileHoldsAcrossWindows) {
  image_file file(path_.string(), kLargestHeldImage);
  ASSERT_EQ(file.size(), bytes_.size());
  // Pieces that start inside one window and reach past it, and the last byte.
  for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{kMiB - 3}, std::uint64_t{70000},
                                 std::uint64_t{2 * kMiB + 12345}, std::uint64_t{3 * kMiB - 1}}) {
    const auto got = file.read(at, 100000);
    const std::size_t expected = std::min<std::size_t>(100000, bytes_.size() - at);
    ASSERT_EQ(got.size(), expected) << at;
    EXPECT_TRUE(
        std::equal(got.begin(), got.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at)))
        << at;
    EXPECT_TRUE(file.holds(got));
  }
  EXPECT_FALSE(file.changed());
}

// Cut short to one page while a window of 1 MiB is out: the program's own
// read of the lost pages gives zero bytes instead of a bus error, the file
// says it changed, and its next read says it shrank.
TEST_F(ImageFile, ProgramReadingPagesACutFileLostGoesOn) {
  image_file file(path_.string(), kLargestHeldImage);
  const auto window = file.read(0, kMiB);
  ASSERT_EQ(window.size(), kMiB);
  ASSERT_EQ(truncate(path_.c_str(), 4096), 0);
  const auto sum = std::accumulate(window.begin(), window.end(), std::uint64_t{0});
  const auto kept = std::accumulate(bytes_.begin(), bytes_.begin() + 4096, std::uint64_t{0});
  EXPECT_EQ(sum, kept);
  EXPECT_TRUE(file.changed());
  try {
    file.read(2 * kMiB, 10);
    ADD_FAILURE() << "read on";
  } catch (const error& failure) {
    EXPECT_NE(std::string(failure.what()).find("shrank while it was read"), std::string::npos)
        << failure.what();
  }
}

// The same, but the window goes to a write untouched: the kernel fails the
// write (EFAULT) rather than the program ending.
TEST_F(ImageFile, WriteFromPagesACutFileLostFails) {
  image_file file(path_.string(), kLargestHeldImage);
  const auto window = file.read(0, kMiB);
  ASSERT_EQ(truncate(path_.c_str(), 4096), 0);
  std::FILE* out = std::fopen((dir_ / "copy.fds").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IONBF, 0);
  const std::span<const std::uint8_t> pieces[] = {window};
  errno = 0;
  EXPECT_FALSE(write_pieces(out, pieces));
  EXPECT_EQ(errno, EFAULT);
  std::fclose(out);
  EXPECT_TRUE(file.changed());
}

}  // namespace
}  // namespace fds
