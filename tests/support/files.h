// Whole files read and written, for tests and the fixture makers.
#ifndef TESTS_SUPPORT_FILES_H_
#define TESTS_SUPPORT_FILES_H_

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace test_support {

using bytes = std::vector<std::uint8_t>;

// The whole file, or nothing when it cannot be read.
bytes read_file(const std::filesystem::path& path);

// Writes `data` as the whole file at `path`; returns false when that fails.
bool write_file(const std::filesystem::path& path, std::string_view data);
bool write_file(const std::filesystem::path& path, const bytes& data);

inline bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace test_support

#endif  // TESTS_SUPPORT_FILES_H_
