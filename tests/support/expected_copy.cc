#include "tests/support/expected_copy.h"

namespace test_support {

std::vector<std::uint8_t> expected_copy(std::vector<side_fixture> sides, bool header,
                                        const listed_sizes& sizes) {
  for (std::size_t s = 0; s < sides.size(); ++s) {
    side_fixture& side = sides[s];
    // Files the count leaves out are carried as they are, right behind the
    // counted files; whatever lies behind them is zero bytes in the copy.
    const std::size_t counted = side.file_count.value_or(side.files.size());
    side.after_files.clear();
    for (std::size_t i = 0; i < counted; ++i) {
      file_fixture& file = side.files[i];
      const std::size_t stored = file.size_field.value_or(file.data.size());
      file.data.resize(stored);
      file.size_field.reset();
      file.data_block_code = 0x04;
      const auto listed = sizes.find({static_cast<int>(s + 1), static_cast<int>(i)});
      if (listed != sizes.end() && listed->second != 0x7FFF) file.data.resize(listed->second, 0);
    }
  }
  return build_image(sides, header);
}

}  // namespace test_support
