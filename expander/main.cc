// The expander's console program: the real streams and files around one run,
// then the pause.
#include <csignal>
#include <iostream>

#include "expander/disk_files.h"
#include "expander/pause.h"
#include "expander/run.h"

int main() {
#ifdef SIGXFSZ
  // Past a file-size limit, a write fails and is reported like any other.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::ios::sync_with_stdio(false);  // the tool's own buffer; flushed before every read
  int status;
  {
    fds::disk_files files;  // a copy left unfinished is removed here
    status = fds::run(std::cin, std::cout, files);
  }
  fds::pause(std::cout);
  std::cout << std::flush;
  return status;
}
