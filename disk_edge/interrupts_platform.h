// What the signal handling shares with its platform file: the temporary
// file a signal removes, and the platform's handlers, holds and terminal
// mode. Only disk_edge/interrupts*.cc include it.
#ifndef DISK_EDGE_INTERRUPTS_PLATFORM_H_
#define DISK_EDGE_INTERRUPTS_PLATFORM_H_

#include <csignal>

#include "disk_edge/temporary_record.h"

namespace fds::interrupts::platform {

// Long enough for any path a file can be opened by; valid while
// have_temporary is set.
extern path_char temporary[8192];
extern volatile std::sig_atomic_t have_temporary;

// Installs the handlers: the platform's half of install().
void install_handlers();

// Hold the program's signals back, and let them through again; holds nest.
void hold_signals();
void release_signals();

}  // namespace fds::interrupts::platform

#endif  // DISK_EDGE_INTERRUPTS_PLATFORM_H_
