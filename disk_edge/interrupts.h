// How a program that writes a copy ends when it is interrupted. A run that a
// signal ends (Ctrl-C, Ctrl-\, a hang-up, a kill) removes its temporary copy
// and gives the terminal back the mode it had (where it saved one), then ends
// the way that signal ends a process, so the shell sees the signal. A reader
// of standard output that goes away is a failed write, not a signal.
#ifndef DISK_EDGE_INTERRUPTS_H_
#define DISK_EDGE_INTERRUPTS_H_

#include "disk_edge/temporary_record.h"

namespace fds::interrupts {

using fds::path_char;  // a character of a path as the system takes it

// Installs the handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT and ignores
// SIGPIPE and SIGXFSZ, so that writes past a closed pipe or a file-size limit
// fail like any other.
void install();

// The temporary file a signal removes; nullptr for none. The name is copied.
void set_temporary(const path_char* path);

// The terminal mode a signal restores, saved by the caller from standard
// input, until restore_terminal() puts it back.
void save_terminal();
void restore_terminal();

// Holds the signals back while it lives, so that a file and its record are
// made or removed together.
class hold {
 public:
  hold();
  ~hold();
  hold(const hold&) = delete;
  hold& operator=(const hold&) = delete;
};

}  // namespace fds::interrupts

#endif  // DISK_EDGE_INTERRUPTS_H_
