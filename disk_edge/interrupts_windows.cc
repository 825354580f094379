// Signals on Windows: Ctrl-C and a termination request remove the temporary
// file, then end the process as the signal does. The console keeps its own
// mode, so there is none to save.
#include <wchar.h>

#include <csignal>

#include "disk_edge/interrupts.h"
#include "disk_edge/interrupts_platform.h"

namespace fds::interrupts {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

extern "C" void on_signal(int signal) {
  if (platform::have_temporary) _wremove(platform::temporary);  // opened so that it can be
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

namespace platform {

void install_handlers() {
  for (int signal : kSignals) std::signal(signal, on_signal);
}
void hold_signals() {}
void release_signals() {}

}  // namespace platform

void save_terminal() {}
void restore_terminal() {}

}  // namespace fds::interrupts
