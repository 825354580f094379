/*
 * Keeps the one path a signal handler removes, in a fixed buffer beside a flag, and changes it
 * only under a hold.
 */
#include "disk_edge/interrupts.h"

#include <iterator>
#include <string>

#include "disk_edge/interrupts_platform.h"
#include "disk_edge/temporary_record.h"

namespace fds::interrupts {

namespace platform {
path_char temporary[8192];
volatile std::sig_atomic_t have_temporary = 0;
}  // namespace platform

void install() {
  watch_temporaries({&platform::hold_signals, &platform::release_signals, &set_temporary});
  platform::install_handlers();
}

void set_temporary(const path_char* path) {
  const hold held;
  // Cleared before the buffer changes and set after the copy, so a handler that finds it set reads
  // a whole name.
  platform::have_temporary = 0;
  if (path == nullptr) return;
  const std::size_t length = std::char_traits<path_char>::length(path);
  if (length >= std::size(platform::temporary)) return;
  std::char_traits<path_char>::copy(platform::temporary, path, length + 1);
  platform::have_temporary = 1;
}

hold::hold() { platform::hold_signals(); }
hold::~hold() { platform::release_signals(); }

}  // namespace fds::interrupts
