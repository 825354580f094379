#include "disk_edge/image_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fds {
namespace {

namespace fs = std::filesystem;

std::uint8_t byte_at(std::uint64_t offset) {
  return static_cast<std::uint8_t>((offset * 131 + (offset >> 11)) & 0xff);
}

// Reads an image of several mebibytes the ways the programs do, side after
// side, in pieces that cross the windows' ends, as the windows grow from a
// side's length to a mebibyte, with a step back and a piece longer than any
// window: every byte must be the file's.
TEST(ImageFile, ReadsEveryPieceRightAsItsWindowsGrow) {
  const fs::path path =
      fs::temp_directory_path() /
      ("image-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".fds");
  constexpr std::uint64_t kLength = 6 * 1024 * 1024 + 12345;
  {
    std::vector<char> bytes(kLength);
    for (std::uint64_t i = 0; i < kLength; ++i) bytes[i] = static_cast<char>(byte_at(i));
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  }
  struct piece {
    std::uint64_t offset;
    std::size_t length;
  };
  std::vector<piece> pieces;
  for (std::uint64_t at = 16; at + 65500 <= kLength; at += 65500) {
    pieces.push_back({at, 56});            // a side's head
    pieces.push_back({at, 65500});         // the side
    pieces.push_back({at + 65000, 2000});  // past the side's end
  }
  pieces.push_back({100, 3000});               // back to the start
  pieces.push_back({70000, 3 * 1024 * 1024});  // longer than a window
  pieces.push_back({kLength - 10, 100});       // past the end: what is there
  {
    image_file image(path.string(), {std::uint64_t{1} << 30, "1 GiB"});
    ASSERT_EQ(image.size(), kLength);
    for (const piece& one : pieces) {
      const std::span<const std::uint8_t> got = image.read(one.offset, one.length);
      const std::size_t expected_length =
          static_cast<std::size_t>(std::min<std::uint64_t>(one.length, kLength - one.offset));
      ASSERT_EQ(got.size(), expected_length) << "at " << one.offset;
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], byte_at(one.offset + i)) << "at " << one.offset << " + " << i;
      }
    }
  }
  fs::remove(path);
}

}  // namespace
}  // namespace fds
