/*
 * Checks held_file against a 1 MiB file of known bytes, written before each test and removed after
 * it: once left alone, once cut short while held.
 */
#include "disk_edge/held_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/error.h"

namespace fds {
namespace {

namespace fs = std::filesystem;

class HeldFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() /
            ("held-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin");
    std::vector<char> bytes(kLength);
    // Each byte is its index times 7 plus 1, cut to 8 bits: index 12345 gives 86416, stored as
    // 144. As 7 is odd, every run of 256 bytes holds each value once.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  }
  void TearDown() override { fs::remove(path_); }

  static constexpr std::size_t kLength = 1 << 20;
  fs::path path_;
};

TEST_F(HeldFile, HoldsTheWholeFile) {
  const held_file held(path_.string(), "the original");
  ASSERT_EQ(held.bytes().size(), kLength);
  EXPECT_EQ(held.bytes()[12345], static_cast<std::uint8_t>(12345 * 7 + 1));
  EXPECT_NO_THROW(held.check_unchanged());
}

// A file cut short while it is held is a file that changed, refused by name,
// never a crash: the bytes it lost read as zero bytes meanwhile.
TEST_F(HeldFile, AFileCutShortWhileHeldIsRefusedNotACrash) {
  const held_file held(path_.string(), "the original");
  fs::resize_file(path_, 4096);
  std::uint64_t sum = 0;
  // Touches every byte, including those past the cut at 4096, before check_unchanged() is asked.
  // The sum stays above 0 because the first 4096 bytes are still in the file.
  for (std::uint8_t byte : held.bytes()) sum += byte;
  EXPECT_GT(sum, 0u);
  try {
    held.check_unchanged();
    FAIL() << "a file cut short was taken";
  } catch (const error& e) {
    EXPECT_NE(std::string(e.what()).find("changed while it was read"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace fds
