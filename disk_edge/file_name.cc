/*
 * Converts names to paths and back through char8_t strings, which std::filesystem takes as UTF-8
 * whatever the code page, and opens files by such paths.
 */
#include "disk_edge/file_name.h"

namespace fds {

std::filesystem::path file_path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string utf8_name(const std::filesystem::path& path) {
  const std::u8string bytes = path.u8string();
  return std::string(bytes.begin(), bytes.end());
}

std::FILE* open_file(const std::string& name, const char* mode) {
  return open_file(file_path(name), mode);
}

}  // namespace fds
