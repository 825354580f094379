// The expander's console program: the real streams and files around one run,
// then the pause.
#include <iostream>
#include <string_view>

#include "common/error.h"
#include "common/file_name.h"
#include "expander/disk_files.h"
#include "expander/interrupts.h"
#include "expander/pause.h"
#include "expander/run.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A standard stream that was closed is reopened on /dev/null, so that no file
// the run opens takes its number: a closed standard output stays one that
// fails to write.
void keep_standard_streams() {
#ifndef _WIN32
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
#endif
}

constexpr char kUsage[] =
    "usage: expander\n"
    "\n"
    "Writes an enlarged copy of an .fds disk image. It takes no arguments and asks\n"
    "four questions: the source image, the name of the copy, the expansion list\n"
    "naming the files to grow and their new sizes, and whether to add an image\n"
    "header (1 for yes). Answers can be piped in, one word each.\n"
    "\n"
    "  fdsinfo IMAGE              shows each file's index and size\n"
    "  fdsinfo --list IMAGE       writes a list to start from\n"
    "  fdsinfo --check LIST IMAGE says what the expander will do with a list\n"
    "\n"
    "More in the manual page: man expander.\n";

}  // namespace

int main(int argc, char** argv) {
  fds::use_utf8_console();
  // Only these two are understood; any other argument is ignored.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      std::cout << (arg == "--version" ? "expander " FDS_VERSION "\n" : kUsage) << std::flush;
      if (std::cout) return 0;
      std::cerr << "expander: " << fds::console_failed().what() << "\n";
      return 1;
    }
  }
  keep_standard_streams();
  fds::interrupts::install();
  std::ios::sync_with_stdio(false);  // the tool's own buffer; flushed before every read
  int status;
  {
    fds::disk_files files;  // a copy left unfinished is removed here
    status = fds::run(std::cin, std::cout, std::cerr, files);
  }
  fds::pause(std::cout);
  if (!(std::cout << std::flush)) {
    std::cerr << "expander: " << fds::console_failed().what() << "\n";
    return 1;
  }
  return status;
}
