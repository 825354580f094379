// Signals on POSIX systems: SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the
// temporary file and put the terminal's mode back, then end the process as
// the signal does; SIGPIPE and SIGXFSZ are ignored, so that such writes fail.
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "disk_edge/interrupts.h"
#include "disk_edge/interrupts_platform.h"

namespace fds::interrupts {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

termios saved_mode;
volatile std::sig_atomic_t have_mode = 0;

// Only async-signal-safe calls from here on.
extern "C" void on_signal(int signal) {
  if (platform::have_temporary) unlink(platform::temporary);
  if (have_mode) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  raise(signal);
}

sigset_t held_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}
sigset_t before_hold;
int holds = 0;

}  // namespace

namespace platform {

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_mask = held_signals();
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void hold_signals() {
  const sigset_t set = held_signals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &set, &before);
  if (holds++ == 0) before_hold = before;
}

void release_signals() {
  if (--holds == 0) sigprocmask(SIG_SETMASK, &before_hold, nullptr);
}

}  // namespace platform

void save_terminal() {
  const hold held;
  if (tcgetattr(STDIN_FILENO, &saved_mode) == 0) have_mode = 1;
}

void restore_terminal() {
  const hold held;
  if (have_mode) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  have_mode = 0;
}

}  // namespace fds::interrupts
