/*
 * Keeps one temporary file's name and one terminal mode in static storage, where a signal handler
 * can use them without allocating. install() sets the handler and gives the temporary-file watcher
 * the functions that hold, release and record, so code that makes files reaches this state through
 * the watcher. Changes to that state are made under a hold, which on POSIX systems blocks the
 * handled signals until the outermost hold ends. When a signal comes, the handler cleans up and
 * then raises the same signal again under its default action.
 */
#include "common/interrupts.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "common/temporary_record.h"

#ifdef _WIN32
#include <wchar.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace fds::interrupts {
namespace {

// Long enough for any path a file can be opened by.
path_char temporary[8192];
volatile std::sig_atomic_t have_temporary = 0;

constexpr int kSignals[] = {
    SIGINT,
    SIGTERM,
#ifndef _WIN32
    SIGHUP,
    SIGQUIT,
#endif
};

#ifndef _WIN32
termios saved_mode;
volatile std::sig_atomic_t have_mode = 0;
#endif

// Only async-signal-safe calls from here on.
extern "C" void on_signal(int signal) {
  if (have_temporary) {
#ifdef _WIN32
    _wremove(temporary);  // the file was opened so that it can be
#else
    unlink(temporary);
#endif
  }
#ifndef _WIN32
  if (have_mode) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  // A signal is blocked while its handler runs, so raise() alone would leave it pending. The
  // default action goes in first, then the signal is unblocked, and raise() ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  raise(signal);
#else
  std::signal(signal, SIG_DFL);
  std::raise(signal);
#endif
}

}  // namespace

namespace {
// The committed file's temporary names reach the handler through these.
void hold_signals();
void release_signals();
}  // namespace

void install() {
  watch_temporaries({&hold_signals, &release_signals, &set_temporary});
#ifdef _WIN32
  for (int signal : kSignals) std::signal(signal, on_signal);
#else
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Each handled signal blocks the others too, so a second one cannot break into the cleanup.
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}

void set_temporary(const path_char* path) {
  const hold held;
  // The flag is down while the name changes, and stays down for nullptr or a name that does not
  // fit: 8191 characters fit with their terminating null, 8192 do not.
  have_temporary = 0;
  if (path == nullptr) return;
  const std::size_t length = std::char_traits<path_char>::length(path);
  if (length >= std::size(temporary)) return;
  std::char_traits<path_char>::copy(temporary, path, length + 1);
  have_temporary = 1;
}

void save_terminal() {
#ifndef _WIN32
  const hold held;
  if (tcgetattr(STDIN_FILENO, &saved_mode) == 0) have_mode = 1;
#endif
}

void restore_terminal() {
#ifndef _WIN32
  const hold held;
  if (have_mode) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  have_mode = 0;
#endif
}

hold::hold() { hold_signals(); }
hold::~hold() { release_signals(); }

#ifdef _WIN32
namespace {
void hold_signals() {}
void release_signals() {}
}  // namespace
#else
namespace {
sigset_t held_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}
sigset_t before_hold;
int holds = 0;

void hold_signals() {
  const sigset_t set = held_signals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &set, &before);
  // Only the outermost hold saves the mask; a nested one would save a mask with the signals
  // already blocked.
  if (holds++ == 0) before_hold = before;
}
void release_signals() {
  // A signal that came during the hold is delivered once this mask is back.
  if (--holds == 0) sigprocmask(SIG_SETMASK, &before_hold, nullptr);
}
}  // namespace
#endif

}  // namespace fds::interrupts
