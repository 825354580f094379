// The wait on POSIX systems: one key press at a terminal, read raw.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

#include "disk_edge/interrupts.h"
#include "expander/pause.h"

namespace fds {

void pause(std::ostream& out) {
  if (!isatty(STDIN_FILENO)) return;

  // A signal while it waits gives the terminal its mode back.
  interrupts::save_terminal();
  termios saved;
  const bool have_mode = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_mode) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  tcflush(STDIN_FILENO, TCIFLUSH);  // what was typed before the prompt
  // The prompt shows once a key counts.
  out << "Press any key to continue . . . " << std::flush;
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  // A key that sends several bytes (an arrow, a function key) and whatever
  // else was typed is discarded with it, so that none of it reaches the shell.
  tcflush(STDIN_FILENO, TCIFLUSH);
  interrupts::restore_terminal();
  out << "\n" << std::flush;
}

}  // namespace fds
