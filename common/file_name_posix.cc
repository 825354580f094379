// File names on POSIX systems: bytes, as the arguments and the console
// already are.
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_name.h"

namespace fds {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool is_standard_output(const std::string& name) {
  struct stat named {};
  struct stat out {};
  return stat(name.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
         named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

void use_utf8_console() {}

void utf8_arguments(int&, char**&) {}

}  // namespace fds
