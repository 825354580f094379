// The copy on disk over a source someone cuts short while the run reads it:
// whether the program itself reads the lost bytes or only the kernel does (a
// write straight from the source's window), the run is refused as one over a
// changed source, and nothing is left beside the source.
#include "expander/disk_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "common/error.h"
#include "tests/support/files.h"

namespace fds {
namespace {

namespace fs = std::filesystem;

TEST(DiskFiles, ASourceCutShortUnderItsWindowGivesNoCopy) {
  constexpr std::size_t kLength = std::size_t{3} << 20;
  const struct {
    const char* comment;
    bool program_reads;  // the run reads the lost bytes itself before the write
  } cases[] = {{"written from the window alone", false}, {"read by the run too", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    std::string pattern = (fs::temp_directory_path() / "disk-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::string source = (dir / "game.fds").string();
    ASSERT_TRUE(test_support::write_file(source, std::vector<std::uint8_t>(kLength, 0x5A)));
    std::string said;
    {
      disk_files files;
      ASSERT_EQ(files.open_source(source), kLength);
      files.open_copy((dir / "copy.fds").string(), source, (dir / "list.txt").string());
      try {
        for (std::uint64_t at = 0; at < kLength; at += 65500) {
          const auto piece = files.read_source(at, 65500);
          if (at == 0) {
            ASSERT_EQ(truncate(source.c_str(), 8192), 0);
          }
          if (c.program_reads) {
            static_cast<void>(std::accumulate(piece.begin(), piece.end(), 0u));
          }
          files.write_copy(piece);
        }
        files.finish_copy();
        files.name_copy();
      } catch (const error& failure) {
        said = failure.what();
      }
    }
    const bool refused = said.find("changed during the run") != std::string::npos ||
                         said.find("shrank while it was read") != std::string::npos;
    EXPECT_TRUE(refused) << said;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"game.fds"});
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace fds
