// The expander's console program: the real streams and files around one run,
// then the pause.
#include <iostream>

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

}  // namespace

int main() {
  keep_standard_streams();
  fds::interrupts::install();
  std::ios::sync_with_stdio(false);  // the tool's own buffer; flushed before every read
  int status;
  {
    fds::disk_files files;  // a copy left unfinished is removed here
    status = fds::run(std::cin, std::cout, files);
  }
  fds::pause(std::cout);
  if (!(std::cout << std::flush)) {
    std::cerr << "expander: " << fds::console_failed().what() << "\n";
    return 1;
  }
  return status;
}
