// File names on POSIX systems: bytes, as the arguments and the console
// already are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disk_edge/file_name.h"

namespace fds {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool is_standard_output(const std::string& name) {
  struct stat named {};
  struct stat out {};
  // Device and inode together identify a file under any name or link. A name that doesn't exist
  // yet, or a closed standard output, gives false.
  return stat(name.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
         named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

void use_utf8_console() {}

void utf8_arguments(int&, char**&) {}

void keep_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // Read-only for standard output too, which is what makes writes to it fail.
    const int opened = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    // open takes the lowest free number, usually fd itself; closing it then would undo the work.
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void binary_standard_output() {}

}  // namespace fds
