/*
 * Forwards each hold, release and record to one watcher shared by the whole program, skipping the
 * steps whose function pointer is null.
 */
#include "disk_edge/temporary_record.h"

namespace fds {
namespace {

temporary_watcher watcher;

}  // namespace

void watch_temporaries(temporary_watcher given) { watcher = given; }

void record_temporary(const path_char* path) {
  if (watcher.record) watcher.record(path);
}

temporary_hold::temporary_hold() {
  if (watcher.hold) watcher.hold();
}

temporary_hold::~temporary_hold() {
  if (watcher.release) watcher.release();
}

}  // namespace fds
