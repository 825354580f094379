// Where a program that removes its temporary files when a signal ends it
// learns their names. A committed file records the name of its temporary file
// before the file exists and clears it once the file is gone or renamed, each
// step under a hold, while which the program's signals wait, so that a file
// and its record are made or removed together. Without a watcher nothing is
// recorded.
#ifndef DISK_EDGE_TEMPORARY_RECORD_H_
#define DISK_EDGE_TEMPORARY_RECORD_H_

#include <filesystem>

namespace fds {

// A character of a path as the system takes it (wide on Windows).
using path_char = std::filesystem::path::value_type;

// What the program does for each step; any member may be null.
struct temporary_watcher {
  void (*hold)() = nullptr;     // holds its signals back; holds nest
  void (*release)() = nullptr;  // ends the latest hold
  // The temporary file a signal removes; nullptr for none. The name is copied.
  void (*record)(const path_char* path) = nullptr;
};

// Sets the watcher for the rest of the run.
void watch_temporaries(temporary_watcher watcher);

// Records `path` as the temporary file a signal removes; nullptr for none.
void record_temporary(const path_char* path);

// Holds the watcher's signals back while it lives.
class temporary_hold {
 public:
  temporary_hold();
  ~temporary_hold();
  temporary_hold(const temporary_hold&) = delete;
  temporary_hold& operator=(const temporary_hold&) = delete;
};

}  // namespace fds

#endif  // DISK_EDGE_TEMPORARY_RECORD_H_
